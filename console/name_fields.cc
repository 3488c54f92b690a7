// The length check of names read as words.
#include "console/name_fields.h"

namespace tarvosen {

bool name_fits(Console& console, const std::string& name,
               std::string_view refusal) {
  if (name.size() <= kFileNameLength) return true;
  write_own_line(console, refusal);
  return false;
}

}  // namespace tarvosen
