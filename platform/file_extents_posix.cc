// Data ranges of a file through lseek's SEEK_DATA and SEEK_HOLE, where the
// system has them; elsewhere (and on file systems that refuse them) the
// whole rest of the file is one range.
#include "platform/file_extents.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace tarvosen {

namespace {

bool whole_rest(std::int64_t from, std::int64_t length, FileExtent& extent) {
  if (from >= length) return false;
  extent = FileExtent{from, length - from};
  return true;
}

}  // namespace

bool next_data_extent(std::FILE* file, std::int64_t from, std::int64_t length,
                      FileExtent& extent) {
  if (file == nullptr || from < 0 || from >= length) return false;
  // Buffered bytes must reach the descriptor before its offset is moved.
  if (std::fflush(file) != 0) return whole_rest(from, length, extent);
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
  const int fd = ::fileno(file);
  const off_t data = ::lseek(fd, static_cast<off_t>(from), SEEK_DATA);
  if (data < 0) {
    // ENXIO: only holes from here to the end of the file.
    if (errno == ENXIO) return false;
    return whole_rest(from, length, extent);
  }
  if (data >= length) return false;
  off_t hole = ::lseek(fd, data, SEEK_HOLE);
  if (hole < 0 || hole > length) hole = static_cast<off_t>(length);
  if (hole <= data) return whole_rest(data, length, extent);
  extent = FileExtent{static_cast<std::int64_t>(data),
                      static_cast<std::int64_t>(hole - data)};
  return true;
#else
  return whole_rest(from, length, extent);
#endif
}

}  // namespace tarvosen
