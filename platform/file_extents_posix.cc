// Data ranges of a file through lseek's SEEK_DATA and SEEK_HOLE, where the
// system has them; elsewhere (and on file systems that refuse them) the
// whole rest of the file is one range. Delayed allocation through Linux's
// extent map (FIEMAP).
#include "platform/file_extents.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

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

bool never_reached_device(std::FILE* file, std::int64_t from,
                          std::int64_t length) {
  if (file == nullptr || from < 0) return false;
#ifdef __linux__
  const int fd = ::fileno(file);
  if (fd < 0) return false;
  constexpr unsigned kExtents = 32;
  // The map's head and its extents after it, as the call fills them.
  alignas(struct fiemap) unsigned char
      buffer[sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent)];
  auto* const map = reinterpret_cast<struct fiemap*>(buffer);
  std::uint64_t at = static_cast<std::uint64_t>(from);
  const std::uint64_t end = static_cast<std::uint64_t>(length);
  while (at < end) {
    std::memset(buffer, 0, sizeof buffer);
    // No FIEMAP_FLAG_SYNC: the map as it stands, nothing pushed out.
    map->fm_start = at;
    map->fm_length = end - at;
    map->fm_extent_count = kExtents;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return false;
    const unsigned mapped = map->fm_mapped_extents;
    // No range at all where data was written: a map that does not tell.
    if (mapped == 0) return false;
    const std::uint64_t asked = at;
    for (unsigned i = 0; i < mapped && i < kExtents; ++i) {
      const struct fiemap_extent& extent = map->fm_extents[i];
      if ((extent.fe_flags & FIEMAP_EXTENT_DELALLOC) == 0) return false;
      if (extent.fe_flags & FIEMAP_EXTENT_LAST) return true;
      at = extent.fe_logical + extent.fe_length;
    }
    if (mapped < kExtents) return true;
    if (at <= asked) return false;  // a map that does not move on
  }
  return true;
#else
  (void)length;
  return false;
#endif
}

}  // namespace tarvosen
