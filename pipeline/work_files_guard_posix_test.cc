// The interrupt guard names only the work files the run holds: a name is
// guarded once the run created that file, and no longer once it deleted it;
// an interrupt during the creation waits for the guard.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "console/console.h"
#include "pipeline/work_files.h"
#include "platform/file_system.h"
#include "platform/files_replacement.h"
#include "platform/interrupt_cleanup.h"
#include "platform/interrupt_cleanup_os.h"
#include "platform/memory_file_system.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

namespace {

// The platform's file system, except that it interrupts the process
// (SIGINT) right after each file it creates new: a Ctrl-C between the
// creation of a file and its guarding.
std::FILE* open_then_interrupt(const std::string& name, FileOpen how) {
  std::FILE* file = platform_file_system().open(name, how);
  if (file != nullptr &&
      (how == FileOpen::exclusive || how == FileOpen::own_creation ||
       how == FileOpen::temporary)) {
    ::raise(SIGINT);
  }
  return file;
}

class WorkFileGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_guard_");
  }
  void TearDown() override { test_support::remove_temp_folder(dir_); }
  std::string path(const std::string& leaf) const {
    return (dir_ / leaf).string();
  }

  // Runs step in a child process, then, once the parent did between (with
  // the child waiting), interrupts the child with SIGINT. The wait status.
  int interrupt_after(const std::function<void()>& step,
                      const std::function<void()>& between) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
      ::close(ready[0]);
      step();
      const char byte = 'r';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(90);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool got = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (got) between();
    ::kill(child, got ? SIGINT : SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

  fs::path dir_;
};

TEST_F(WorkFileGuardTest, AUsersFileOfTheOtherNameIsNeverGuarded) {
  // The user's own file has the second work file's name; the run has only
  // claimed the first one when the interrupt comes.
  write_file(path("qvt02.qvt"), "the user's file");
  WorkFiles files{path("qvt01.qvt"), path("qvt02.qvt")};
  const int status = interrupt_after(
      [&] {
        std::istringstream in;
        std::ostringstream out;
        Console console = make_console(in, out);
        if (!claim_work_file(console, files.first, files.second)) ::_exit(91);
      },
      [] {});
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_FALSE(fs::exists(path("qvt01.qvt")));
  EXPECT_EQ(read_file(path("qvt02.qvt")), "the user's file");
}

TEST_F(WorkFileGuardTest, ADiscardedWorkFileIsNoLongerGuarded) {
  // Both claimed, the first discarded; then another run creates a file of
  // the first name. The interrupt removes only what this run still holds.
  const int status = interrupt_after(
      [&] {
        std::istringstream in;
        std::ostringstream out;
        Console console = make_console(in, out);
        WorkFiles files{path("qvt01.qvt"), path("qvt02.qvt")};
        if (!claim_work_files(console, files)) ::_exit(91);
        write_file(files.second, "work data");
        discard_work_file(console, files.first, 1);
        if (fs::exists(files.first)) ::_exit(92);
      },
      [&] { write_file(path("qvt01.qvt"), "another run's work file"); });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(read_file(path("qvt01.qvt")), "another run's work file");
  EXPECT_FALSE(fs::exists(path("qvt02.qvt")));
}

TEST_F(WorkFileGuardTest, TakenNamesAreSkippedAndOnlyTheClaimedOnesRemoved) {
  // Both names taken by the user: the run claims the "_1" names, and an
  // interrupt removes exactly those.
  write_file(path("qvt01.qvt"), "one");
  write_file(path("qvt02.qvt"), "two");
  const int status = interrupt_after(
      [&] {
        std::istringstream in;
        std::ostringstream out;
        Console console = make_console(in, out);
        WorkFiles files{path("qvt01.qvt"), path("qvt02.qvt")};
        if (!claim_work_files(console, files)) ::_exit(91);
        if (files.first != path("qvt01.qvt_1") ||
            files.second != path("qvt02.qvt_1")) {
          ::_exit(92);
        }
      },
      [] {});
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(read_file(path("qvt01.qvt")), "one");
  EXPECT_EQ(read_file(path("qvt02.qvt")), "two");
  EXPECT_FALSE(fs::exists(path("qvt01.qvt_1")));
  EXPECT_FALSE(fs::exists(path("qvt02.qvt_1")));
}

TEST_F(WorkFileGuardTest, AnInterruptDuringACreationRemovesTheNewFile) {
  // A work file (made to be held open by the run, or closed once made),
  // and the temporary file a destination is written under: the interrupt
  // comes the moment the file exists, before the guard was told. It is
  // held until the guard names the file, which it then removes.
  enum class Made { work_file, held_work_file, destination };
  for (const Made made :
       {Made::work_file, Made::held_work_file, Made::destination}) {
    const bool destination = made == Made::destination;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      static FileSystem interrupting = platform_file_system();
      interrupting.open = open_then_interrupt;
      use_file_system(&interrupting);
      std::istringstream in;
      std::ostringstream out;
      Console console = make_console(in, out);
      std::string first = path("qvt01.qvt");
      Replacement replacement;
      FileHandle held;
      if (destination) {
        (void)begin_replacement(path("salida.bin"), replacement);
      } else {
        (void)claim_work_file(console, first, path("qvt02.qvt"),
                              ClaimFailure::cancels_run, nullptr, nullptr,
                              made == Made::held_work_file ? &held : nullptr);
      }
      ::_exit(0);  // not interrupted: the test fails below
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const int which = static_cast<int>(made);
    ASSERT_TRUE(WIFSIGNALED(status)) << which << " " << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT) << which;
    EXPECT_TRUE(fs::is_empty(dir_))
        << which << ": " << fs::directory_iterator(dir_)->path();
  }
}

// A co-user swaps the name for a hard link to another file in the instant
// after the exclusive creation of a work file, and of the temporary file a
// destination is written under; then the interrupt cleanup runs. The guard
// knows each file by the stream that made it: the other file and the link
// to it are neither cleared nor deleted. A work file the run holds open is
// cleared through its stream, under the name it was moved to.
TEST(SwappedAfterCreationTest, TheCleanupLeavesTheFileSwappedInAlone) {
  const std::string victim_text = "los datos de otro usuario";
  enum class Made { work_file, held_work_file, destination };
  for (const Made kind :
       {Made::work_file, Made::held_work_file, Made::destination}) {
    const bool destination = kind == Made::destination;
    SCOPED_TRACE(destination                    ? "destination"
                 : kind == Made::held_work_file ? "held work file"
                                                : "work file");
    MemoryFileSystem memory;
    const ScopedFileSystem in_place{memory};
    put_folder(memory, "comun");
    put_file(memory, "comun/ajeno.txt", victim_text);
    const std::string made =
        destination ? "comun/salida.bin.1.tmp" : "comun/qvt01.qvt";
    bool swapped = false;
    memory.after_call = [&](MemoryFileSystem& disk, std::string_view call,
                            const std::string& name) {
      if (swapped || call != "open" || name != made ||
          disk.entries.count(name) == 0) {
        return;
      }
      disk.entries["comun/movido"] = disk.entries.at(name);
      swapped = put_hard_link(disk, name, "comun/ajeno.txt");
    };
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    std::string first = "comun/qvt01.qvt";
    Replacement replacement;
    FileHandle held;
    if (destination) {
      ASSERT_NE(begin_replacement("comun/salida.bin", replacement), nullptr);
      ASSERT_EQ(replacement.temporary, made);
    } else {
      ASSERT_TRUE(claim_work_file(
          console, first, "comun/qvt02.qvt", ClaimFailure::cancels_run, nullptr,
          nullptr, kind == Made::held_work_file ? &held : nullptr));
      ASSERT_EQ(first, made);
    }
    ASSERT_TRUE(swapped);
    memory.after_call = nullptr;
    if (kind == Made::held_work_file) {
      ASSERT_TRUE(write_fully(held.get(), "del programa", 12));
      ASSERT_EQ(std::fflush(held.get()), 0);
    }
    // What an interrupt now does.
    EXPECT_TRUE(interrupt_os::clean_up_guarded_files());
    EXPECT_EQ(file_content(memory, "comun/ajeno.txt"), victim_text);
    EXPECT_EQ(file_content(memory, made), victim_text);
    if (kind == Made::held_work_file) {
      EXPECT_EQ(file_content(memory, "comun/movido"), "");
    }
    unguard_all_files();
    abandon_replacement(replacement);
    EXPECT_EQ(file_content(memory, "comun/ajeno.txt"), victim_text);
  }
}

}  // namespace

}  // namespace tarvosen
