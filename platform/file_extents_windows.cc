// Data ranges of a file on Windows: the whole rest of the file is one range
// (a sparse file's holes are overwritten too, which is slower but safe).
#include "platform/file_extents.h"

namespace tarvosen {

bool next_data_extent(std::FILE* file, std::int64_t from, std::int64_t length,
                      FileExtent& extent) {
  if (file == nullptr || from < 0 || from >= length) return false;
  std::fflush(file);
  extent = FileExtent{from, length - from};
  return true;
}

// Windows tells nothing of delayed allocation: every range may be on the
// device.
bool never_reached_device(std::FILE*, std::int64_t, std::int64_t) {
  return false;
}

}  // namespace tarvosen
