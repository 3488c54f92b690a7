// The parts of a file that hold data. A sparse file has holes: ranges that
// read as zero bytes and occupy no space on the device. Overwriting a file's
// content needs only its data ranges; writing into a hole would allocate
// new space and leave the old data where it was.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tarvosen {

struct FileExtent {
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

// Finds the first range of data at or after from and before length (the
// file's length as measured by the caller). False when no data lies in
// [from, length). Where the platform cannot tell data from holes, the
// whole rest [from, length) is one range. Flushes the stream first; the
// stream's position is left undefined (seek before the next write).
[[nodiscard]] bool next_data_extent(std::FILE* file, std::int64_t from,
                                    std::int64_t length, FileExtent& extent);

}  // namespace tarvosen
