// A replacement asked to clear the file it replaces overwrites that file's
// content once the rename has taken its last name, through the stream it
// held across the rename; while another name (a hard link) still leads to
// the file, its content is left whole and the replacement says so. On the
// memory file system the replaced content stays reachable after the rename
// (the test keeps its own hold on it), so what the clearing left is seen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/files_replacement.h"
#include "platform/memory_file_system.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace {

constexpr const char* kPlain = "texto sin cifrar que no debe quedar";
constexpr const char* kEncoded = "cifrado";

class ReplacedFileClearingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    put_file(memory_, "datos.txt", kPlain);
    replaced_ = memory_.entries.at("datos.txt").content;
  }
  // Replaces datos.txt with kEncoded; clear as the replacement is told.
  bool replace(bool clear, Replacement& replacement) {
    std::FILE* file = begin_replacement("datos.txt", replacement);
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return false;
    EXPECT_TRUE(write_fully(file, kEncoded, std::string(kEncoded).size()));
    EXPECT_EQ(std::fflush(file), 0);
    if (fail_from_next_write_) memory_.failing_write = memory_.writes + 1;
    replacement.clear_replaced = clear;
    return finish_replacement(replacement);
  }

  MemoryFileSystem memory_;
  ScopedFileSystem in_place_{memory_};
  std::shared_ptr<std::string> replaced_;  // the content datos.txt had
  bool fail_from_next_write_ = false;
};

// Asked or not, with and without a second name: what stays of the replaced
// content, what the other name holds and what the replacement tells.
TEST_F(ReplacedFileClearingTest, ClearsOnlyWhenAskedAndNoNameIsLeft) {
  const std::string plain = kPlain;
  const std::string zeros(plain.size(), '0');
  struct Case {
    bool clear;
    bool second_name;
    std::string left;  // the replaced content afterwards
    ReplacementNote note;
  };
  const Case cases[] = {
      {true, false, zeros, ReplacementNote::none},
      {true, true, plain, ReplacementNote::other_names},
      {false, false, plain, ReplacementNote::none},
      {false, true, plain, ReplacementNote::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "clear " << c.clear << ", second name " << c.second_name);
    clear_memory_file_system(memory_);
    SetUp();
    if (c.second_name)
      memory_.entries["enlace.txt"] = memory_.entries.at("datos.txt");
    Replacement replacement;
    ASSERT_TRUE(replace(c.clear, replacement));
    EXPECT_EQ(file_content(memory_, "datos.txt"), std::string(kEncoded));
    EXPECT_EQ(*replaced_, c.left);
    EXPECT_EQ(replacement.note, c.note);
    if (c.second_name) {
      EXPECT_EQ(file_content(memory_, "enlace.txt"), plain);
    }
    EXPECT_EQ(memory_.entries.size(), c.second_name ? 2u : 1u);
  }
}

// A clearing whose writes fail still leaves the new content in place (the
// rename is done), and the replacement says the old content stayed.
TEST_F(ReplacedFileClearingTest, AClearingThatCannotWriteIsTold) {
  fail_from_next_write_ = true;
  Replacement replacement;
  ASSERT_TRUE(replace(true, replacement));
  EXPECT_EQ(file_content(memory_, "datos.txt"), std::string(kEncoded));
  EXPECT_EQ(replacement.note, ReplacementNote::not_cleared);
}

// A replacement whose rename is refused clears nothing, though it held the
// file it would have replaced: that file is the destination, whole.
TEST_F(ReplacedFileClearingTest, AFailedRenameClearsNothing) {
  put_folder(memory_, "carpeta");
  put_file(memory_, "carpeta/datos.txt", kPlain);
  const std::shared_ptr<std::string> replaced =
      memory_.entries.at("carpeta/datos.txt").content;
  Replacement replacement;
  std::FILE* file = begin_replacement("carpeta/datos.txt", replacement);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(write_fully(file, kEncoded, std::string(kEncoded).size()));
  // No name may be changed in the folder any more: the rename fails, the
  // file itself may still be written.
  memory_.entries.at("carpeta").writable = false;
  replacement.clear_replaced = true;
  EXPECT_FALSE(finish_replacement(replacement));
  EXPECT_EQ(file_content(memory_, "carpeta/datos.txt"), std::string(kPlain));
  EXPECT_EQ(*replaced, kPlain);
  EXPECT_EQ(replacement.note, ReplacementNote::none);
}

// The platform's count of an open file's names follows links made and
// removed, down to none.
TEST(OpenFileNames, CountsTheNamesOfAnOpenFile) {
  test_support::TempFolder folder;
  const std::string name = folder.file("uno");
  const std::string other = folder.file("dos");
  test_support::write_file(name, "x");
  const FileSystem& disk = platform_file_system();
  const FileHandle file(disk.open(name, FileOpen::regular_update));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_EQ(disk.names_of(file.get()), 1);
  ASSERT_EQ(::link(name.c_str(), other.c_str()), 0);
  EXPECT_EQ(disk.names_of(file.get()), 2);
  ASSERT_EQ(::unlink(name.c_str()), 0);
  EXPECT_EQ(disk.names_of(file.get()), 1);
  ASSERT_EQ(::unlink(other.c_str()), 0);
  EXPECT_EQ(disk.names_of(file.get()), 0);
}

// A temporary name swapped for another file while the content was written
// (someone else's file renamed over it, or a hard link to it) is neither
// renamed over the destination nor cleared nor deleted: the destination
// stays as it was, and so does the file swapped in.
TEST(SwappedTemporaryTest, IsNeverRenamedClearedOrDeleted) {
  for (const bool hard_link : {false, true}) {
    SCOPED_TRACE(hard_link ? "hard link" : "another file");
    MemoryFileSystem memory;
    const ScopedFileSystem in_place{memory};
    put_file(memory, "datos.txt", kPlain);
    put_file(memory, "ajeno.txt", "datos de otro");
    Replacement replacement;
    std::FILE* file = begin_replacement("datos.txt", replacement);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(write_fully(file, kEncoded, std::string(kEncoded).size()));
    const std::string temporary = replacement.temporary;
    memory.entries[temporary] = memory.entries.at("ajeno.txt");
    if (!hard_link) memory.entries.erase("ajeno.txt");
    EXPECT_FALSE(finish_replacement(replacement));
    EXPECT_EQ(file_content(memory, "datos.txt"), std::string(kPlain));
    EXPECT_EQ(file_content(memory, temporary), std::string("datos de otro"));
  }
}

}  // namespace

}  // namespace tarvosen
