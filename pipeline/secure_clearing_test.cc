// Secure clearing of sparse files, and of files whose writes stop part of
// the way (a write limit on the process stands in for a disk that refuses
// to grow a file).
#include <gtest/gtest.h>

#ifdef __linux__

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "console/console.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/secure_clearing.h"
#include "pipeline/work_files.h"
#include "platform/files.h"
#include "platform/memory_file_system.h"
#include "platform/test_support.h"
#include "platform/unprivileged_test_support.h"

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::read_file;

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// Writes block at each offset into name, then sets its length: a sparse
// file whose data lies only at those offsets. False when the file system
// keeps no holes (the file takes the space of its whole length).
bool make_sparse(const std::string& name, std::int64_t length,
                 std::initializer_list<std::int64_t> offsets,
                 const std::string& block) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
  for (const std::int64_t offset : offsets) {
    ok = ok &&
         ::pwrite(fd, block.data(), block.size(), static_cast<off_t>(offset)) ==
             static_cast<ssize_t>(block.size());
  }
  ok = ::close(fd) == 0 && ok;
  struct stat info {};
  return ok && ::stat(name.c_str(), &info) == 0 && info.st_size == length &&
         info.st_blocks * 512 < length / 2;
}

std::string bytes_at(const std::string& name, std::int64_t offset,
                     std::size_t count) {
  std::string bytes(count, '\0');
  const int fd = ::open(name.c_str(), O_RDONLY);
  if (fd < 0) return "";
  const ssize_t got =
      ::pread(fd, bytes.data(), count, static_cast<off_t>(offset));
  ::close(fd);
  bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return bytes;
}

struct ChildRun {
  bool result = false;
  std::string output;
};

// Runs action in a child process in which no write may reach limit bytes
// into any file (RLIMIT_FSIZE; the signal it raises is ignored, so such a
// write just fails), and hands back its result and console output.
ChildRun with_write_limit(std::int64_t limit,
                          const std::function<bool(Console&)>& action) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit bound {};
    ::getrlimit(RLIMIT_FSIZE, &bound);
    const rlim_t before = bound.rlim_cur;
    bound.rlim_cur = static_cast<rlim_t>(limit);
    ::setrlimit(RLIMIT_FSIZE, &bound);
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    const bool result = action(console);
    bound.rlim_cur = before;
    ::setrlimit(RLIMIT_FSIZE, &bound);
    const std::string report = (result ? "1" : "0") + out.str();
    const ssize_t ignored = ::write(channel[1], report.data(), report.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0) {
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ChildRun run;
  if (!report.empty()) {
    run.result = report[0] == '1';
    run.output = report.substr(1);
  }
  return run;
}

class SecureClearingTest : public ::testing::Test {
 protected:
  std::string path(const std::string& leaf) const { return folder_.file(leaf); }
  test_support::TempFolder folder_{"tarvosen_clearing_"};
};

// A file the user may not write is refused in the clearing's usual words
// (" no Existe"), and the line after it says what was found; the file keeps
// its bytes.
TEST_F(SecureClearingTest, AFileThatMayNotBeWrittenIsRefusedWithItsReason) {
  const std::string name = path("solo_lectura.txt");
  test_support::write_file(name, "guardar");
  fs::permissions(name, fs::perms::owner_read | fs::perms::group_read |
                            fs::perms::others_read);
  fs::permissions(folder_.path, fs::perms::all);
  const std::optional<std::string> said = test_support::run_unprivileged([&] {
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    const bool cleared = secure_clear(console, name);
    return std::to_string(cleared) + out.str();
  });
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(*said, "0 el Archivo " + name +
                       " no Existe\n Error no se ha abierto el archivo\n"
                       " Motivo: permiso denegado\n");
  EXPECT_EQ(read_file(name), "guardar");
}

// Data at 0 and at 1 MiB of a 64 MiB file, writes limited to 2 MiB: all
// the data can be overwritten, the holes past the limit need no write.
TEST_F(SecureClearingTest, OnlyTheDataOfASparseFileIsWritten) {
  const std::string name = path("disperso");
  if (!make_sparse(name, 64 * kMiB, {0, kMiB}, std::string(4096, 'K'))) {
    GTEST_SKIP() << "this file system keeps no holes";
  }
  const ChildRun run = with_write_limit(
      2 * kMiB, [&](Console& console) { return secure_clear(console, name); });
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(read_file(name), "0");
}

// Writes limited to 512 KiB: the first data range is overwritten with '0',
// the second cannot be, and the clearing says so and leaves the file.
TEST_F(SecureClearingTest, DataIsOverwrittenInPlaceUpToAFailedWrite) {
  const std::string name = path("disperso");
  if (!make_sparse(name, 64 * kMiB, {0, kMiB}, std::string(4096, 'K'))) {
    GTEST_SKIP() << "this file system keeps no holes";
  }
  const ChildRun run = with_write_limit(512 * 1024, [&](Console& console) {
    return secure_clear(console, name);
  });
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.output,
            " Error de escritura en el Archivo " + name +
                " no se ha podido sobrescribir\n"
                " Motivo: se ha pasado el limite de tamano de fichero\n");
  EXPECT_EQ(fs::file_size(name), static_cast<std::uintmax_t>(64 * kMiB));
  EXPECT_EQ(bytes_at(name, 0, 4096), std::string(4096, '0'));
  EXPECT_EQ(bytes_at(name, kMiB, 4096), std::string(4096, 'K'));
}

// A work file whose overwrite fails is still emptied and deleted, with the
// trace line and the note that its old content may remain on the disk.
TEST_F(SecureClearingTest, WorkFileThatCannotBeOverwrittenIsEmptiedAndDeleted) {
  const std::string name = path("qvt01.qvt");
  test_support::write_file(name, std::string(300000, 'K'));
  const ChildRun run = with_write_limit(100000, [&](Console& console) {
    discard_work_file(console, name, 1);
    return true;
  });
  EXPECT_EQ(run.output,
            " Error de escritura en el Archivo " + name +
                " no se ha podido sobrescribir\n"
                " Motivo: se ha pasado el limite de tamano de fichero\n"
                "\nError no se ha borrado el fichero qvt01.qvt, !Queda Un "
                "Rastro!\n"
                "\n" +
                std::string(pipeline_texts::kDiscardEmptiedAndDeleted) + "\n");
  EXPECT_FALSE(fs::exists(name));
}

// 8 GiB of apparent size, 4 KiB of data in the middle: cleared at once.
TEST_F(SecureClearingTest, LargeSparseFileIsClearedQuickly) {
  const std::string name = path("grande");
  if (!make_sparse(name, 8 * kGiB, {4 * kGiB}, std::string(4096, 'K'))) {
    GTEST_SKIP() << "this file system keeps no holes";
  }
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(secure_clear(console, name));
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(read_file(name), "0");
  // Writing the 8 GiB would take several seconds; a loaded machine may
  // take a little over one for the data and the syncs.
  EXPECT_LT(took.count(), 3.0);
  RecordProperty("seconds", std::to_string(took.count()));
  std::printf("clearing 8 GiB sparse with 4 KiB of data: %.3f s\n",
              took.count());
}

// Over the memory file system, which keeps what the device holds: the
// blocks the clearing's cut frees hold only the '0' overwrite, whether the
// content had reached the device (a file put there) or was still in the
// cache (written since).
TEST(SecureClearingDeviceTest, TheBlocksACutFreesHoldOnlyZeros) {
  for (const bool written_since : {false, true}) {
    MemoryFileSystem memory;
    const ScopedFileSystem in_place(memory);
    put_file(memory, "secreto.bin", "texto que no debe quedar");
    if (written_since) {
      FileHandle file(open_existing_for_update("secreto.bin"));
      ASSERT_TRUE(write_fully(file.get(), "otro texto secreto", 18));
      ASSERT_TRUE(close_handle(file));
    }
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    EXPECT_TRUE(secure_clear(console, "secreto.bin"));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(file_content(memory, "secreto.bin"), "0");
    EXPECT_FALSE(memory.cut_away.empty());
    EXPECT_EQ(memory.cut_away.find_first_not_of('0'), std::string::npos)
        << written_since << ": " << memory.cut_away;
  }
}

}  // namespace

#endif  // __linux__

}  // namespace tarvosen
