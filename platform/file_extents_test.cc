// The data ranges of sparse and ordinary files.
#include "platform/file_extents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvosen {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// Every data range from the start, in order.
std::vector<FileExtent> walk(std::FILE* file, std::int64_t length) {
  std::vector<FileExtent> extents;
  FileExtent extent;
  std::int64_t from = 0;
  while (next_data_extent(file, from, length, extent)) {
    EXPECT_GE(extent.offset, from);
    EXPECT_GT(extent.length, 0);
    EXPECT_LE(extent.offset + extent.length, length);
    extents.push_back(extent);
    from = extent.offset + extent.length;
    if (extents.size() > 1000) break;
  }
  return extents;
}

bool covered(const std::vector<FileExtent>& extents, std::int64_t offset,
             std::int64_t length) {
  for (const FileExtent& e : extents) {
    if (e.offset <= offset && offset + length <= e.offset + e.length) {
      return true;
    }
  }
  return false;
}

std::int64_t total(const std::vector<FileExtent>& extents) {
  std::int64_t sum = 0;
  for (const FileExtent& e : extents) sum += e.length;
  return sum;
}

TEST(FileExtents, OrdinaryAndEmptyFiles) {
  test_support::TempFolder folder;
  const std::string name = folder.file("lleno");
  test_support::write_file(name, std::string(100000, 'x'));
  const FileHandle full(open_regular_for_update(name));
  ASSERT_NE(full.get(), nullptr);
  const std::vector<FileExtent> extents = walk(full.get(), 100000);
  EXPECT_TRUE(covered(extents, 0, 100000));
  EXPECT_EQ(total(extents), 100000);

  test_support::write_file(folder.file("vacio"), "");
  const FileHandle empty(open_regular_for_update(folder.file("vacio")));
  ASSERT_NE(empty.get(), nullptr);
  FileExtent extent;
  EXPECT_FALSE(next_data_extent(empty.get(), 0, 0, extent));
  // Past the measured length there is nothing, whatever the file holds.
  EXPECT_FALSE(next_data_extent(full.get(), 100000, 100000, extent));
  EXPECT_FALSE(next_data_extent(nullptr, 0, 10, extent));
}

#ifndef _WIN32
// Data at the start, in the middle and at the very end of a 64 MiB file;
// the rest is holes. Bytes still in the stream's buffer count as data.
TEST(FileExtents, SparseFileGivesItsDataAndSkipsTheHoles) {
  test_support::TempFolder folder;
  const std::string name = folder.file("disperso");
  const std::int64_t length = 64 * kMiB;
  const FileHandle file(open_for_writing(name));
  ASSERT_NE(file.get(), nullptr);
  const std::string block(4096, 'K');
  ASSERT_TRUE(write_fully(file.get(), block.data(), block.size()));
  ASSERT_TRUE(seek_file(file.get(), 20 * kMiB + 100));
  ASSERT_TRUE(write_fully(file.get(), block.data(), block.size()));
  ASSERT_TRUE(seek_file(file.get(), length - 10));
  ASSERT_TRUE(write_fully(file.get(), block.data(), 10));  // still buffered

  const std::vector<FileExtent> extents = walk(file.get(), length);
  EXPECT_TRUE(covered(extents, 0, 4096));
  EXPECT_TRUE(covered(extents, 20 * kMiB + 100, 4096));
  EXPECT_TRUE(covered(extents, length - 10, 10));

  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  ASSERT_EQ(info.st_size, length);
  if (info.st_blocks * 512 >= length) {
    GTEST_SKIP() << "this file system keeps no holes";
  }
  // Where the file system keeps holes, they are not given as data.
  EXPECT_LT(total(extents), 4 * kMiB) << extents.size();

  // A file of holes only has no data at all.
  const std::string holes = folder.file("huecos");
  test_support::write_file(holes, "");
  fs::resize_file(holes, length);
  const FileHandle empty(open_regular_for_update(holes));
  ASSERT_NE(empty.get(), nullptr);
  EXPECT_TRUE(walk(empty.get(), length).empty());
}
#endif

}  // namespace

}  // namespace tarvosen
