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

// Has no byte of the open file in [from, length) ever been handed to the
// device? True only where the file system tells of every data range there
// that it waits for delayed allocation: no block is chosen for it yet, so
// no write of it can have started, and whatever it holds dies with the
// page cache when the range is cut. False whenever it cannot tell (another
// system, a stream without a descriptor, a map with no range where data
// was written). Asked after the range was last written, it stays true for
// what was written up to then. The caller has flushed the stream and seen
// that flush work: a failed one would not show in a later flush.
[[nodiscard]] bool never_reached_device(std::FILE* file, std::int64_t from,
                                        std::int64_t length);

}  // namespace tarvosen
