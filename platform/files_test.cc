/*
 * Exercises the file operations of platform/files.h on real files: opening, creating, writing,
 * measuring, comparing and deleting. The fixture's tests work in a temporary folder that SetUp
 * makes and TearDown removes, so they build their names with path(). The usual course is to
 * prepare a file with write_file, run an operation through a FileHandle, close it with reset() and
 * then read the file back by name. That order matters, because bytes still buffered in the stream
 * need not be visible to a second opening. Cases that rest on permission bits, symbolic links or
 * FIFOs are built on POSIX systems only.
 */
#include "platform/files.h"
#include "platform/file_system.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

namespace {

// GoogleTest builds a new fixture object for each test, so dir_ is set afresh before the test body
// and its folder removed after it, also when an ASSERT_ leaves the body early.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_files_");
  }
  void TearDown() override { test_support::remove_temp_folder(dir_); }
  // The leaf is appended without normalizing, so "sub/../a" keeps its dots and reaches the
  // operation under test as written.
  std::string path(const std::string& leaf) const {
    return (dir_ / leaf).string();
  }

  fs::path dir_;
};

#ifndef _WIN32
unsigned permissions_of(const std::string& name) {
  struct stat info {};
  // 0xFFFF lies above anything the mask 0777 lets through, so a failed stat can never pass for an
  // expected mode.
  if (::stat(name.c_str(), &info) != 0) return 0xFFFF;
  return static_cast<unsigned>(info.st_mode & 0777);
}
#endif

TEST_F(FilesTest, OpenForReadingLeavesMissingFileMissing) {
  EXPECT_EQ(open_for_reading(path("none")), nullptr);
  EXPECT_FALSE(fs::exists(path("none")));
}

TEST_F(FilesTest, OpenForReadingCreatingMakesEmptyFileAndKeepsExisting) {
  FileHandle file(open_for_reading_creating(path("book")));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_EQ(file_length(file.get()), 0);
  file.reset();
  EXPECT_TRUE(fs::is_regular_file(path("book")));

  write_file(path("old"), "abc");
  file.reset(open_for_reading_creating(path("old")));
  ASSERT_NE(file.get(), nullptr);
  char bytes[8] = {};
  // The buffer holds 8 bytes and the file 3: reading stops at the end of the file and returns the
  // count reached.
  EXPECT_EQ(read_fully(file.get(), bytes, sizeof bytes), 3u);
  file.reset();
  EXPECT_EQ(read_file(path("old")), "abc");
}

TEST_F(FilesTest, OpenForWritingCreatesOrEmpties) {
  write_file(path("a"), "0123456789");
  FileHandle file(open_for_writing(path("a")));
  ASSERT_NE(file.get(), nullptr);
  // Two bytes over an old content of ten show the emptying: without it the file would read
  // "xy23456789".
  EXPECT_TRUE(write_fully(file.get(), "xy", 2));
  file.reset();
  EXPECT_EQ(read_file(path("a")), "xy");

  file.reset(open_for_writing(path("new")));
  ASSERT_NE(file.get(), nullptr);
  file.reset();
  EXPECT_EQ(fs::file_size(path("new")), 0u);
}

TEST_F(FilesTest, OpenExistingForWritingNeverCreates) {
  EXPECT_EQ(open_existing_for_writing(path("none")), nullptr);
  EXPECT_FALSE(fs::exists(path("none")));

  write_file(path("a"), "0123456789");
  FileHandle file(open_existing_for_writing(path("a")));
  ASSERT_NE(file.get(), nullptr);
  // Measured before anything is written, so the length 0 comes from the opening itself.
  EXPECT_EQ(file_length(file.get()), 0);
  EXPECT_TRUE(write_fully(file.get(), "k", 1));
  file.reset();
  EXPECT_EQ(read_file(path("a")), "k");
}

TEST_F(FilesTest, OpenExistingForUpdateKeepsContent) {
  EXPECT_EQ(open_existing_for_update(path("none")), nullptr);
  write_file(path("a"), "0123456789");
  FileHandle file(open_existing_for_update(path("a")));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_TRUE(write_fully(file.get(), "AB", 2));
  file.reset();
  // The stream starts at offset 0 and nothing is cut off: "AB" takes the place of "01" and the
  // other eight bytes stay.
  EXPECT_EQ(read_file(path("a")), "AB23456789");
}

// A positioned write lands at its offset, over the bytes there or past the
// end (the gap then reads as zero bytes), and leaves the stream where it
// was: the next read through the stream goes on from there.
TEST_F(FilesTest, AWriteAtAnOffsetLeavesTheStreamWhereItWas) {
  const std::string name = path("libro.bin");
  write_file(name, "0123456789");
  FileHandle file(open_existing_for_update(name));
  ASSERT_NE(file.get(), nullptr);
  char two[2] = {};
  // Moves the stream to offset 2, the position that tell must still give after both positioned
  // writes.
  ASSERT_EQ(read_fully(file.get(), two, 2), 2u);
  EXPECT_TRUE(write_whole_at(file.get(), 4, "abc", 3));
  EXPECT_TRUE(write_whole_at(file.get(), 12, "xy", 2));
  EXPECT_FALSE(write_whole_at(file.get(), -1, "z", 1));
  EXPECT_TRUE(sync_to_device(file.get()));
  EXPECT_EQ(current_file_system().tell(file.get()), 2);
  EXPECT_TRUE(close_handle(file));
  // "abc" covers offsets 4 to 6, the old content ends at 10, offsets 10 and 11 are the gap and
  // "xy" fills 12 and 13, 14 bytes in all. The length is passed because a string built from the
  // literal alone would end at the first zero byte.
  EXPECT_EQ(read_file(name), std::string("0123abc789\0\0xy", 14));
}

TEST_F(FilesTest, CreateExclusiveRefusesTakenNameAndLeavesItAlone) {
  write_file(path("taken"), "precious");
  EXPECT_EQ(create_exclusive(path("taken")), nullptr);
  EXPECT_EQ(read_file(path("taken")), "precious");

  FileHandle file(create_exclusive(path("fresh")));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_TRUE(write_fully(file.get(), "w", 1));
  file.reset();
  EXPECT_EQ(read_file(path("fresh")), "w");
  // The name made just above now counts as taken too, although its handle is closed.
  EXPECT_EQ(create_exclusive(path("fresh")), nullptr);
}

#ifndef _WIN32
TEST_F(FilesTest, CreatedFilesAreOwnerOnlyAndExistingKeepTheirMode) {
  FileHandle file(create_exclusive(path("work")));
  ASSERT_NE(file.get(), nullptr);
  file.reset();
  EXPECT_EQ(permissions_of(path("work")), 0600u);

  // A plain fopen asks for mode 0666, which the common umask 022 turns into 0644; the expected
  // 0600 therefore has to come from the opening function.
  file.reset(open_for_writing(path("print")));
  ASSERT_NE(file.get(), nullptr);
  file.reset();
  EXPECT_EQ(permissions_of(path("print")), 0600u);

  ASSERT_TRUE(touch_file(path("book")));
  EXPECT_EQ(permissions_of(path("book")), 0600u);

  // The mode is set by hand because the one a new file gets depends on the umask of whoever runs
  // the test.
  write_file(path("shared"), "x");
  ::chmod(path("shared").c_str(), 0644);
  file.reset(open_for_writing(path("shared")));
  ASSERT_NE(file.get(), nullptr);
  file.reset();
  EXPECT_EQ(permissions_of(path("shared")), 0644u);
  ASSERT_TRUE(touch_file(path("shared")));
  EXPECT_EQ(permissions_of(path("shared")), 0644u);
}

TEST_F(FilesTest, SymbolicLinksAreNotRegularFiles) {
  write_file(path("target"), "data");
  fs::create_symlink(path("target"), path("link"));
  fs::create_symlink(path("nowhere"), path("dangling"));
  EXPECT_TRUE(is_regular_file(path("target")));
  EXPECT_FALSE(is_regular_file(path("link")));
  // Existence is asked of the name itself: a link counts even when its target is missing, while
  // is_regular_file refuses a link even when its target is a regular file.
  EXPECT_TRUE(file_exists(path("link")));
  EXPECT_TRUE(file_exists(path("dangling")));
  EXPECT_EQ(open_regular_for_update(path("link")), nullptr);
  EXPECT_EQ(open_regular_for_update(path("dangling")), nullptr);
  EXPECT_EQ(read_file(path("target")), "data");
}

TEST_F(FilesTest, OpenRegularForUpdateRefusesFifoWithoutWaiting) {
  // Nothing has this FIFO open for reading, so a blocking open for writing would wait for a reader
  // and the test would hang instead of failing.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(open_regular_for_update(path("fifo")), nullptr);
  EXPECT_FALSE(is_regular_file(path("fifo")));
  EXPECT_FALSE(exists_writable(path("fifo")));
}
#endif

TEST_F(FilesTest, OpenRegularForUpdateTakesOnlyRegularFiles) {
  EXPECT_EQ(open_regular_for_update(path("none")), nullptr);
  EXPECT_FALSE(fs::exists(path("none")));
  fs::create_directory(path("dir"));
  EXPECT_EQ(open_regular_for_update(path("dir")), nullptr);
  write_file(path("a"), "0123");
  FileHandle file(open_regular_for_update(path("a")));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_EQ(file_length(file.get()), 4);
  EXPECT_TRUE(write_fully(file.get(), "Z", 1));
  file.reset();
  EXPECT_EQ(read_file(path("a")), "Z123");
}

TEST_F(FilesTest, ExistsWritableNeverCreatesAndRefusesDirectories) {
  EXPECT_FALSE(exists_writable(path("none")));
  EXPECT_FALSE(fs::exists(path("none")));
  fs::create_directory(path("dir"));
  EXPECT_FALSE(exists_writable(path("dir")));
  write_file(path("a"), "abc");
  EXPECT_TRUE(exists_writable(path("a")));
  // The check has to open nothing in a way that empties the file, so the content is compared after
  // it.
  EXPECT_EQ(read_file(path("a")), "abc");
}

TEST_F(FilesTest, TouchFileCreatesEmptyAndKeepsContent) {
  EXPECT_TRUE(touch_file(path("t")));
  EXPECT_EQ(fs::file_size(path("t")), 0u);
  write_file(path("t"), "abc");
  EXPECT_TRUE(touch_file(path("t")));
  EXPECT_EQ(read_file(path("t")), "abc");
  // A missing folder on the way is not made; the call fails instead.
  EXPECT_FALSE(touch_file(path("missing_dir/t")));
}

TEST_F(FilesTest, ExistenceAndRegularity) {
  EXPECT_FALSE(file_exists(path("none")));
  EXPECT_FALSE(file_exists(""));
  EXPECT_FALSE(is_regular_file(""));
  fs::create_directory(path("dir"));
  EXPECT_TRUE(file_exists(path("dir")));
  EXPECT_FALSE(is_regular_file(path("dir")));
  write_file(path("a"), "");
  EXPECT_TRUE(file_exists(path("a")));
  EXPECT_TRUE(is_regular_file(path("a")));
}

TEST_F(FilesTest, LengthTruncateAndSync) {
  write_file(path("a"), std::string(3000, 'q'));
  FileHandle file(open_existing_for_update(path("a")));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_EQ(file_length(file.get()), 3000);
  // Measuring must not move the stream, or the "abc" written next would not land at the start.
  EXPECT_EQ(std::ftell(file.get()), 0);
  EXPECT_TRUE(write_fully(file.get(), "abc", 3));
  // The handle stays open here, so the read by name below sees "abc" only if the sync also pushed
  // out the stream's own buffer.
  EXPECT_TRUE(sync_to_device(file.get()));
  EXPECT_EQ(read_file(path("a")).substr(0, 4), "abcq");
  // The stream stands at 3 after "abc". Emptying must also take it back to 0, otherwise "z" would
  // land at offset 3 behind three zero bytes and the final comparison would fail.
  EXPECT_TRUE(truncate_open_file(file.get()));
  EXPECT_EQ(file_length(file.get()), 0);
  EXPECT_TRUE(write_fully(file.get(), "z", 1));
  file.reset();
  EXPECT_EQ(read_file(path("a")), "z");
}

TEST_F(FilesTest, DeleteFileRemovesFilesButNeverDirectories) {
  write_file(path("a"), "x");
  EXPECT_TRUE(delete_file(path("a")));
  EXPECT_FALSE(fs::exists(path("a")));
  EXPECT_FALSE(delete_file(path("a")));
  // The folder is empty on purpose: the C library's remove() on POSIX deletes an empty folder,
  // while one with entries would be refused anyway.
  fs::create_directory(path("empty_dir"));
  EXPECT_FALSE(delete_file(path("empty_dir")));
  EXPECT_TRUE(fs::is_directory(path("empty_dir")));
}

TEST_F(FilesTest, ReadAndWriteFullyOverLargeBuffers) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // 3 MiB and 11 bytes, 3145739 in all, is an odd number, so copying in blocks of any even size
  // ends with a short one.
  std::string data(3 * 1024 * 1024 + 11, '\0');
  for (char& byte : data) byte = static_cast<char>(random());
  FileHandle file(open_for_writing(path("big")));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_TRUE(write_fully(file.get(), data.data(), data.size()));
  file.reset();
  file.reset(open_for_reading(path("big")));
  ASSERT_NE(file.get(), nullptr);
  // The 100 bytes of extra room make the read run into the end of the file; the count must be the
  // file's size, not the buffer's.
  std::string back(data.size() + 100, '\0');
  EXPECT_EQ(read_fully(file.get(), back.data(), back.size()), data.size());
  file.reset();
  back.resize(data.size());
  EXPECT_EQ(back, data);
}

#ifndef _WIN32
TEST_F(FilesTest, WriteFullyReportsAFullDevice) {
  // On Linux this device refuses written data as if the disk were full.
  FileHandle file(std::fopen("/dev/full", "wb"));
  if (file == nullptr) GTEST_SKIP() << "no /dev/full";
  std::string data(2 * 1024 * 1024, 'x');
  const bool written = write_fully(file.get(), data.data(), data.size());
  // The stream may hold back the last bytes and meet the error only when flushed, so the test
  // accepts the failure from either step, and flushes before reset() closes the stream.
  const bool flushed = std::fflush(file.get()) == 0;
  file.reset();
  EXPECT_FALSE(written && flushed);
}
#endif

TEST_F(FilesTest, DescribeEntryGivesSizeKindAndLocalDate) {
  EntryInfo info;
  EXPECT_FALSE(describe_entry(path("none"), info));

  write_file(path("five"), "12345");
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and the text expected is
  // "2021-03-04 05:06"; the 30 seconds are dropped, not rounded up.
  local.tm_year = 2021 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 5;
  local.tm_min = 6;
  local.tm_sec = 30;
  // A negative value lets mktime find out whether daylight saving time applies; a fixed one could
  // move the hour in some time zones.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
#ifndef _WIN32
  // The first entry is the access time, the second the modification time that describe_entry
  // reports.
  struct timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimes(path("five").c_str(), times), 0);
#else
  fs::last_write_time(path("five"),
                      std::chrono::clock_cast<std::chrono::file_clock>(
                          std::chrono::system_clock::from_time_t(when)));
#endif
  ASSERT_TRUE(describe_entry(path("five"), info));
  EXPECT_EQ(info.name, path("five"));
  EXPECT_EQ(info.size, 5);
  EXPECT_TRUE(info.regular);
  EXPECT_FALSE(info.directory);
  EXPECT_EQ(info.modified, "2021-03-04 05:06");

  fs::create_directory(path("dir"));
  ASSERT_TRUE(describe_entry(path("dir"), info));
  EXPECT_TRUE(info.directory);
  EXPECT_FALSE(info.regular);
  // A folder is reported with size 0, whatever size the file system itself gives it.
  EXPECT_EQ(info.size, 0);
  // The folder was made just now, so its date is not known beforehand and only the length is
  // checked: 10 for the date, a space and 5 for the time.
  EXPECT_EQ(info.modified.size(), 16u);
}

#ifndef _WIN32
TEST_F(FilesTest, DescribeEntryDoesNotFollowLinks) {
  write_file(path("target"), "1234567");
  fs::create_symlink(path("target"), path("link"));
  EntryInfo info;
  ASSERT_TRUE(describe_entry(path("link"), info));
  EXPECT_FALSE(info.regular);
  EXPECT_FALSE(info.directory);
  // Neither the target's 7 bytes nor the length of the link's own text is reported.
  EXPECT_EQ(info.size, 0);
}
#endif

// A translation installed for typed names: the operations open the name it
// gives, so a name typed as Windows-1252 reaches the file of its UTF-8 name.
std::string upper_last_letter(const std::string& name) {
  std::string on_disk = name;
  // Changes the last letter alone, so the folder part of a path stays valid; back() on an empty
  // string would be undefined, hence the test before it.
  if (!on_disk.empty() && on_disk.back() == 'x') on_disk.back() = 'X';
  return on_disk;
}

TEST_F(FilesTest, InstalledNameTranslationIsWhatEveryOperationOpens) {
  write_file(path("datoX"), "abc");
  const std::string typed = path("datox");
  {
    const ScopedNameTranslation translated(upper_last_letter);
    EXPECT_EQ(disk_name(typed), path("datoX"));
    {
      // A null translation leaves names as typed. The inner scope must end before the outer one,
      // since its end puts the earlier translation back.
      const ScopedNameTranslation none(nullptr);
      EXPECT_EQ(disk_name(typed), typed);
    }
    EXPECT_EQ(disk_name(typed), path("datoX"));  // the earlier one is back
    EXPECT_TRUE(file_exists(typed));
    EXPECT_TRUE(is_regular_file(typed));
    EXPECT_TRUE(exists_writable(typed));
    FileHandle file(open_for_reading(typed));
    ASSERT_NE(file.get(), nullptr);
    EXPECT_EQ(file_length(file.get()), 3);
    // Closed before the deletion below, because an open file can refuse to be deleted on Windows.
    file.reset();
    EntryInfo info;
    EXPECT_TRUE(describe_entry(typed, info));
    EXPECT_EQ(info.name, typed);  // shown as typed
    EXPECT_EQ(info.size, 3);
    EXPECT_TRUE(delete_file(typed));
  }
  EXPECT_FALSE(fs::exists(path("datoX")));
  EXPECT_EQ(disk_name(typed), typed);
}

// Existing files compare as files, whatever names lead to them; names of
// files not there yet compare as normalized paths.
TEST_F(FilesTest, SameFileComparesFilesAndNamesOfFilesToBe) {
  write_file(path("a"), "a");
  write_file(path("b"), "b");
  fs::create_hard_link(path("a"), path("a_hard"));
  // The folder has to exist for "sub/../a" to lead to a file, as the system walks through "sub" on
  // the way.
  fs::create_directory(path("sub"));
  struct Case {
    std::string first;
    std::string second;
    bool same;
  };
  const Case cases[] = {
      {path("a"), path("a"), true},
      {path("a"), path("sub/../a"), true},
      {path("a"), path("a_hard"), true},
      {path("a"), path("b"), false},
      {path("a"), path("missing"), false},
      {path("missing"), path("a"), false},
      {path("missing"), path("missing"), true},
      {path("missing"), path("sub/../missing"), true},
      {path("missing"), path("sub/missing"), false},
      {path("missing"), path("other"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_file(c.first, c.second), c.same)
        << c.first << " / " << c.second;
  }
#ifndef _WIN32
  fs::create_symlink(path("a"), path("a_link"));
  EXPECT_TRUE(same_file(path("a_link"), path("a")));
  // Case matters on POSIX file systems.
  EXPECT_FALSE(same_file(path("missing"), path("MISSING")));
#else
  EXPECT_TRUE(same_file(path("missing"), path("MISSING")));
#endif
}

// Positioned seeks take 64-bit offsets: a position past 4 GiB in a sparse
// file is reached exactly, and a negative one is refused.
TEST_F(FilesTest, SeekFileReachesPositionsPastFourGibibytes) {
  // 5368709127, beyond 4294967296 and so too large for a 32-bit offset.
  const std::int64_t far = (std::int64_t{5} << 30) + 7;
  {
    FileHandle file(open_for_writing(path("sparse")));
    ASSERT_NE(file.get(), nullptr);
    file.reset();
  }
  std::error_code error;
  // Extends the file without writing its bytes. Where that fails, for want of room or of support
  // for such sizes, the test is skipped.
  fs::resize_file(path("sparse"), static_cast<std::uintmax_t>(far), error);
  if (error) GTEST_SKIP() << "no 5 GiB sparse file here: " << error.message();
  FileHandle file(open_existing_for_update(path("sparse")));
  ASSERT_NE(file.get(), nullptr);
  // Three bytes from far - 3 end exactly at far, so the length checked below stays unchanged.
  ASSERT_TRUE(seek_file(file.get(), far - 3));
  ASSERT_TRUE(write_fully(file.get(), "end", 3));
  ASSERT_TRUE(seek_file(file.get(), 0));
  ASSERT_TRUE(write_fully(file.get(), "top", 3));
  EXPECT_EQ(file_length(file.get()), far);
  char got[3] = {};
  // C asks for a flush or a repositioning between writing and reading on one update stream; this
  // seek stands at that change.
  ASSERT_TRUE(seek_file(file.get(), far - 3));
  EXPECT_EQ(read_fully(file.get(), got, 3), 3u);
  EXPECT_EQ(std::string(got, 3), "end");
  ASSERT_TRUE(seek_file(file.get(), 0));
  EXPECT_EQ(read_fully(file.get(), got, 3), 3u);
  EXPECT_EQ(std::string(got, 3), "top");
  EXPECT_FALSE(seek_file(file.get(), -1));
  EXPECT_FALSE(seek_file(nullptr, 0));
  file.reset();
}

#ifndef _WIN32
// A file the program made, opened again by its name: only the file itself,
// never through a symbolic link (even to that very file), and never another
// file that took its name (a hard link to another file, a new file).
TEST_F(FilesTest, OwnFileOpensOnlyAsTheFileThatWasMade) {
  FileHandle made(create_exclusive(path("propio")));
  ASSERT_TRUE(made);
  // Taken from the open handle, not from the name, so it belongs to the file just made whatever
  // the name stands for later.
  const FileIdentity own = file_identity(made.get());
  ASSERT_TRUE(own.known);
  ASSERT_TRUE(write_fully(made.get(), "datos", 5));
  ASSERT_TRUE(close_handle(made));
  write_file(path("ajeno"), "de otro");

  using Open =
      std::FILE* (*)(const std::string&, const FileIdentity&, std::int64_t*);
  // Both openers go through the same steps, so each round must end with the made file back under
  // "propio" and the helper names gone.
  for (const Open open :
       {Open{open_own_for_reading}, Open{open_own_for_update}}) {
    // The size at the opening comes with the identity's own call.
    std::int64_t size = -1;
    FileHandle again(open(path("propio"), own, &size));
    ASSERT_TRUE(again);
    EXPECT_TRUE(same_identity(file_identity(again.get()), own));
    EXPECT_EQ(size, 5);
    again.reset();

    fs::create_symlink(path("propio"), path("enlace"));
    EXPECT_EQ(open(path("enlace"), own, nullptr), nullptr);
    fs::remove(path("enlace"));

    // The made file is set aside, not deleted: while it exists its file number stays in use, so
    // the new "propio" written below cannot be given the same one and pass for it.
    fs::rename(path("propio"), path("aparte"));
    fs::create_hard_link(path("ajeno"), path("propio"));
    EXPECT_EQ(open(path("propio"), own, nullptr), nullptr);
    // Removes just the second name of "ajeno"; its content stays, as the last comparison confirms.
    fs::remove(path("propio"));
    write_file(path("propio"), "nuevo");
    EXPECT_EQ(open(path("propio"), own, nullptr), nullptr);
    fs::remove(path("propio"));
    fs::rename(path("aparte"), path("propio"));
  }
  EXPECT_EQ(read_file(path("propio")), "datos");
  EXPECT_EQ(read_file(path("ajeno")), "de otro");

  // Only a regular file has an identity, so an own file's name that came to
  // stand for a FIFO is never taken, even where the FIFO had been given the
  // made file's number: the opening asks for no kind of its own.
  ASSERT_EQ(::mkfifo(path("tubo").c_str(), 0600), 0);
  // Opened for reading and writing at once, which on Linux returns immediately; opening one end
  // alone would wait for the other.
  FileHandle fifo(std::fopen(path("tubo").c_str(), "r+b"));
  ASSERT_TRUE(fifo);
  EXPECT_FALSE(file_identity(fifo.get()).known);
}
#endif

// Needs no files, so it stands outside the fixture and no folder is made for it.
TEST(TextFiles, LineEndIsTheSystems) {
#ifdef _WIN32
  EXPECT_EQ(text_line_end(), "\r\n");
#else
  EXPECT_EQ(text_line_end(), "\n");
#endif
}

}  // namespace

}  // namespace tarvosen
