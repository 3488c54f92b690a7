// What a run leaves in the blocks of a real file system: the built program
// encodes a file of marked plain-text blocks on a freshly made ext4 disk
// image, which is then unmounted and read block by block. Needs root (a
// loop mount) and mkfs.ext4; skipped otherwise.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/test_support.h"
#include "tests/process/program_under_test.h"

namespace tarvosen {

namespace fs = std::filesystem;

namespace {

std::string shell_word(const fs::path& path) {
  return "'" + path.string() + "'";
}

bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

constexpr std::size_t kBlock = 4096;
constexpr int kBlocks = 512;  // 2 MiB of text
constexpr std::string_view kMark = "MARCA-BLOQUE-";

// Block i of the source: its mark and number, then plain text.
std::string marked_block(int i) {
  char head[32];
  std::snprintf(head, sizeof head, "%s%06d ", kMark.data(), i);
  std::string block = head;
  while (block.size() < kBlock) block += "texto plano que nadie debe leer ";
  block.resize(kBlock);
  return block;
}

// A loop-mounted ext4 image, unmounted when the scope ends.
struct Ext4Disk {
  fs::path image;
  fs::path mount_point;
  bool mounted = false;
  bool unmount() {
    if (mounted && run("umount " + shell_word(mount_point))) mounted = false;
    return !mounted;
  }
  ~Ext4Disk() { unmount(); }
};

}  // namespace

// A key whose every stage copies (ten empty user keys, fattening 123,
// disorder 3.14) and no confirmation file: each stage writes the plain text
// again. Each work file is rewritten over its own blocks and cleared at the
// end, so the disk holds each marked block only in the source and the
// destination.
TEST(WorkFileTraces, AnAllCopyingRunLeavesOnlySourceAndDestinationOnExt4) {
  if (geteuid() != 0) GTEST_SKIP() << "a loop mount needs root";
  if (!run("command -v mkfs.ext4") || !run("command -v mount") ||
      !run("command -v losetup")) {
    GTEST_SKIP() << "mkfs.ext4, mount or losetup is not installed";
  }
  const test_support::TempFolder folder("tarvosen_traces_");
  Ext4Disk disk;
  disk.image = folder.path / "disco.img";
  disk.mount_point = folder.path / "disco";
  fs::create_directories(disk.mount_point);
  {
    std::ofstream image(disk.image, std::ios::binary);
    image.seekp(48 << 20);
    image.put('\0');
  }
  ASSERT_TRUE(run("mkfs.ext4 -q -F -b 4096 " + shell_word(disk.image)));
  if (!run("mount -o loop " + shell_word(disk.image) + " " +
           shell_word(disk.mount_point))) {
    GTEST_SKIP() << "a loop mount is not permitted here";
  }
  disk.mounted = true;

  const fs::path& work = disk.mount_point;
  std::ofstream(folder.path / "libro.in")
      << "A\n1\nvacia\n\n\n\n\n\n\n\n\n\n\n123\n3.14\nS\n";
  {
    std::ofstream source(work / "s.txt", std::ios::binary);
    for (int i = 0; i < kBlocks; ++i) source << marked_block(i);
  }
  const std::string program = program_under_test();
  const std::string in_work =
      "cd " + shell_word(work) + " && " + shell_word(program);
  // The key book through the secondary key menu (exit code 6).
  EXPECT_EQ(std::system((in_work + " b.lib < " +
                         shell_word(folder.path / "libro.in") + " > " +
                         shell_word(folder.path / "libro.out"))
                            .c_str()),
            6 << 8);
  ASSERT_EQ(fs::file_size(work / "b.lib"), 705u);
  // Every byte of the source reaches the device before the run.
  ASSERT_TRUE(run("sync"));
  EXPECT_EQ(std::system((in_work + " b.lib 1 c s.txt d.txt 0 > " +
                         shell_word(folder.path / "run.out"))
                            .c_str()),
            4 << 8);
  const std::string source = test_support::read_file(work / "s.txt");
  ASSERT_EQ(test_support::read_file(work / "d.txt"), source)
      << test_support::read_file(folder.path / "run.out");
  ASSERT_TRUE(disk.unmount());

  // Every block of the image that holds a marked block whole.
  std::map<int, int> copies;
  std::ifstream image(disk.image, std::ios::binary);
  std::string block(kBlock, '\0');
  while (image.read(block.data(), static_cast<std::streamsize>(kBlock))) {
    if (block.compare(0, kMark.size(), kMark) != 0) continue;
    const int i = std::atoi(block.c_str() + kMark.size());
    if (i >= 0 && i < kBlocks && block == marked_block(i)) ++copies[i];
  }
  int over = 0;
  for (int i = 0; i < kBlocks; ++i) {
    EXPECT_GE(copies[i], 1) << "block " << i << " is not on the disk";
    if (copies[i] > 2) ++over;
  }
  EXPECT_EQ(over, 0) << "blocks with copies beyond the source and the "
                        "destination (block 0: "
                     << copies[0] << ")";
}

}  // namespace tarvosen
