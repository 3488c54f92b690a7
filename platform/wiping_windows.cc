// Wiping on Windows: SecureZeroMemory, which the compiler may not drop.
#include <windows.h>

#include "platform/wiping.h"

namespace tarvosen {

void wipe_memory(void* data, std::size_t size) {
  if (data != nullptr && size > 0) SecureZeroMemory(data, size);
}

bool forbid_core_dumps() {
  // Windows writes no dump of a crashed process unless the machine is set
  // up to (Windows Error Reporting's local dumps): nothing to turn off
  // here.
  return true;
}

}  // namespace tarvosen
