#include "platform/interrupt_cleanup.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/ending_signals_test_support.h"
#include "platform/files.h"

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::kEndingSignals;
using test_support::read_file;
using test_support::write_file;

namespace {

// The identity of the file a name leads to (links followed), as the run
// would have it from the stream that made that file; unknown for no file.
FileIdentity identity_of(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return {};
  return {true, static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino)};
}

class InterruptCleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_interrupt_");
  }
  void TearDown() override { test_support::remove_temp_folder(dir_); }
  std::string path(const std::string& leaf) const {
    return (dir_ / leaf).string();
  }

  // Runs a child that guards (and, with release, releases again) the two
  // files, tells it is ready, and waits to be signalled. The wait status.
  int run_child_and_signal(const std::string& first, const std::string& second,
                           bool release, int signal_number) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
      ::close(ready[0]);
      // As the program starts; a child the signal never reaches ends by
      // its alarm instead of hanging the test.
      ignore_failed_write_signals();
      ::alarm(60);
      if (!guard_file(first, identity_of(first)) ||
          !guard_file(second, identity_of(second)))
        ::_exit(89);
      if (release) unguard_all_files();
      const char byte = 'r';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(90);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool got = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!got) {
      ::kill(child, SIGKILL);
    } else {
      ::kill(child, signal_number);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return got ? status : -1;
  }

  fs::path dir_;
};

TEST_F(InterruptCleanupTest, InterruptClearsAndDeletesBothFiles) {
  for (int signal_number : kEndingSignals) {
    const std::string first = path("w1");
    const std::string second = path("w2");
    write_file(first, std::string(3 * 100 * 1000 + 17, 'S'));
    write_file(second, "secret key data");
    // A second link to the first file's content shows what the cleanup
    // left in it after the name was deleted.
    fs::create_hard_link(first, path("witness"));

    const int status =
        run_child_and_signal(first, second, false, signal_number);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_FALSE(fs::exists(first)) << signal_number;
    EXPECT_FALSE(fs::exists(second)) << signal_number;
    EXPECT_EQ(read_file(path("witness")), "0") << signal_number;
    fs::remove(path("witness"));
  }
}

TEST_F(InterruptCleanupTest, EmptyAndMissingFilesAreHandled) {
  const std::string first = path("w1");
  write_file(first, "");
  fs::create_hard_link(first, path("witness"));
  const int status = run_child_and_signal(first, path("never"), false, SIGINT);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(path("never")));
  EXPECT_EQ(read_file(path("witness")), "0");
}

TEST_F(InterruptCleanupTest, ReleasedGuardLeavesFilesAlone) {
  const std::string first = path("w1");
  const std::string second = path("w2");
  write_file(first, "one");
  write_file(second, "two");
  const int status = run_child_and_signal(first, second, true, SIGTERM);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(read_file(first), "one");
  EXPECT_EQ(read_file(second), "two");
}

TEST_F(InterruptCleanupTest, DirectoriesAndLinksAreNeverTouched) {
  fs::create_directory(path("dir"));
  write_file(path("dir/inside"), "keep");
  write_file(path("target"), "target data");
  fs::create_symlink(path("target"), path("link"));
  const int status =
      run_child_and_signal(path("dir"), path("link"), false, SIGINT);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(read_file(path("dir/inside")), "keep");
  EXPECT_EQ(read_file(path("target")), "target data");
}

// A signal the process already handles itself (as a fuzzer times its
// inputs with SIGALRM) stays with that handler: the guarded file stays and
// the process goes on.
TEST_F(InterruptCleanupTest, ASignalTheProcessHandlesItselfIsLeftToIt) {
  const std::string first = path("w1");
  write_file(first, "work");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);
    static volatile std::sig_atomic_t handled = 0;
    struct sigaction own {};
    own.sa_handler = [](int) { handled = 1; };
    sigemptyset(&own.sa_mask);
    if (::sigaction(SIGUSR1, &own, nullptr) != 0) ::_exit(90);
    if (!guard_file(first, identity_of(first))) ::_exit(89);
    ::raise(SIGUSR1);
    ::_exit(handled ? 0 : 91);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(first), "work");
}

// A file swapped in under a guarded name (renamed over it, or a hard link
// to someone else's file) is not the run's: the cleanup neither clears nor
// deletes it.
TEST_F(InterruptCleanupTest, AFileSwappedInUnderTheNameIsLeftAlone) {
  const std::string first = path("w1");
  const std::string second = path("w2");
  write_file(path("other"), "someone else's data");
  write_file(path("linked"), "linked data");
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);
    write_file(first, "run's own one");
    write_file(second, "run's own two");
    if (!guard_file(first, identity_of(first)) ||
        !guard_file(second, identity_of(second)))
      ::_exit(89);
    const char byte = 'r';
    char answer = 0;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(90);
    if (::read(go[0], &answer, 1) != 1) ::_exit(91);
    ::raise(SIGTERM);
    ::_exit(92);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  fs::rename(path("other"), first);
  fs::remove(second);
  fs::create_hard_link(path("linked"), second);
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(read_file(first), "someone else's data");
  EXPECT_EQ(read_file(second), "linked data");
  EXPECT_EQ(read_file(path("linked")), "linked data");
}

// A co-user swaps the name for a hard link to another file in the instant
// between the exclusive creation and the guard taking the file: the guard
// knows the file by the stream that made it, so the interrupt clears and
// deletes neither the other file nor the link to it.
TEST_F(InterruptCleanupTest, ANameSwappedRightAfterTheCreationIsLeftAlone) {
  const std::string made = path("w1");
  const std::string victim = path("victim");
  write_file(victim, "someone else's data");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);
    std::FILE* file = create_exclusive(made);
    if (file == nullptr) ::_exit(90);
    const FileIdentity identity = file_identity(file);
    if (std::fputs("run's own data", file) < 0 || std::fclose(file) != 0) {
      ::_exit(91);
    }
    // The swap, in that instant.
    if (::rename(made.c_str(), path("moved").c_str()) != 0 ||
        ::link(victim.c_str(), made.c_str()) != 0) {
      ::_exit(92);
    }
    if (!guard_file(made, identity)) ::_exit(94);
    ::raise(SIGTERM);
    ::_exit(93);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(read_file(victim), "someone else's data");
  EXPECT_EQ(read_file(made), "someone else's data");
  EXPECT_EQ(read_file(path("moved")), "run's own data");
}

// A file the run holds open, guarded with its stream, is cleared through
// that stream's descriptor wherever its name went: moved away, with a hard
// link to someone else's file put in its place, it keeps only the single
// '0', and the name, now standing for the other file, is left alone with
// it. Once the stream is released (before the run closes it) the cleanup
// goes by the name again, which no longer stands for the run's file.
TEST_F(InterruptCleanupTest, AHeldFileIsClearedThroughItsDescriptor) {
  const std::string made = path("w1");
  const std::string victim = path("victim");
  for (const bool released : {false, true}) {
    write_file(victim, "someone else's data");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(60);
      std::FILE* file = create_own(made);
      if (file == nullptr) ::_exit(90);
      const FileIdentity identity = file_identity(file);
      if (std::fputs("run's own data", file) < 0 || std::fflush(file) != 0) {
        ::_exit(91);
      }
      if (!guard_file(made, identity, file)) ::_exit(94);
      if (released) release_held_stream(made);
      if (::rename(made.c_str(), path("moved").c_str()) != 0 ||
          ::link(victim.c_str(), made.c_str()) != 0) {
        ::_exit(92);
      }
      ::raise(SIGTERM);
      ::_exit(93);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(read_file(victim), "someone else's data") << released;
    EXPECT_EQ(read_file(made), "someone else's data") << released;
    EXPECT_EQ(read_file(path("moved")), released ? "run's own data" : "0")
        << released;
    fs::remove(made);
    fs::remove(path("moved"));
  }
}

// The SIGXFSZ of a write past the file-size limit and the SIGPIPE of a write
// into a pipe without a reader, raised by the process's own writes, end
// nothing while files are guarded: the writes fail with EFBIG and EPIPE, as
// a stage sees them, and the guarded file stays.
TEST_F(InterruptCleanupTest, OwnFailedWritesEndNothing) {
  const std::string guarded = path("w1");
  write_file(guarded, "work");
  const std::string limited = path("limited");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ignore_failed_write_signals();
    ::alarm(60);
    if (!guard_file(guarded, identity_of(guarded))) ::_exit(79);
    const struct rlimit small { 1000, 1000 };
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(80);
    const int fd = ::open(limited.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) ::_exit(81);
    const std::string block(4096, 'x');
    // Up to the limit, then nothing more: EFBIG.
    if (::write(fd, block.data(), block.size()) != 1000) ::_exit(82);
    errno = 0;
    if (::write(fd, block.data(), block.size()) != -1 || errno != EFBIG) {
      ::_exit(83);
    }
    ::close(fd);
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(84);
    ::close(ends[0]);
    errno = 0;
    if (::write(ends[1], block.data(), 1) != -1 || errno != EPIPE) ::_exit(85);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(guarded), "work");
  EXPECT_EQ(fs::file_size(limited), 1000u);
}

// The handlers stay once a run set them; with no file guarded any more a
// signal does what it did before: SIGPIPE, which the program ignores, sent
// by another process is still ignored (and a read it arrives in goes on),
// and SIGTERM still ends the process by itself.
TEST_F(InterruptCleanupTest, AfterTheGuardSignalsDoWhatTheyDidBefore) {
  const std::string first = path("w1");
  write_file(first, "one");
  for (const int signal_number : {SIGPIPE, SIGTERM}) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(60);
      ignore_failed_write_signals();
      if (!guard_file(first, identity_of(first))) ::_exit(71);
      unguard_file(first);
      ::close(ends[1]);
      char byte = 0;
      // Waits in the read until the parent's signal and then its byte.
      ::_exit(::read(ends[0], &byte, 1) == 1 && byte == 'g' ? 0 : 70);
    }
    ::close(ends[0]);
    ::usleep(100000);  // the child waits in its read
    ::kill(child, signal_number);
    ::usleep(100000);
    // A child the signal ended has no reader for the byte.
    int status = 0;
    pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == 0) {
      const char byte = 'g';
      EXPECT_EQ(::write(ends[1], &byte, 1), 1);
    }
    ::close(ends[1]);
    if (ended == 0) ended = ::waitpid(child, &status, 0);
    ASSERT_EQ(ended, child);
    if (signal_number == SIGPIPE) {
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
    }
  }
  EXPECT_EQ(read_file(first), "one");
}

// An interrupt that arrives while holds are in scope waits: past the end of
// an inner hold, until the outermost one ends, and then cleans up as always.
TEST_F(InterruptCleanupTest, InterruptWaitsForTheOutermostHold) {
  const std::string first = path("w1");
  write_file(first, "secret");
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    if (!guard_file(first, identity_of(first))) ::_exit(89);
    char byte = 'r';
    {
      const InterruptHold outer;
      {
        const InterruptHold inner;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(90);
        // The signal is sent before this read returns.
        if (::read(go[0], &byte, 1) != 1) ::_exit(91);
      }
      // Still alive past the inner hold: say so.
      byte = 'i';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(92);
    }
    ::_exit(93);  // never reached: the interrupt acts as the hold ends
  }
  ::close(ready[1]);
  ::close(go[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::kill(child, SIGTERM);
  byte = 'g';
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  byte = 0;
  const bool after_inner = ::read(ready[0], &byte, 1) == 1 && byte == 'i';
  ::close(ready[0]);
  ::close(go[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(after_inner);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(fs::exists(first));
}

// A run that finishes notes every ending interrupt until its end: also one
// that arrives in the last instant, while the end of the finishing itself
// holds interrupts, and a second one right after it. The run ends with its
// own status and is told one of them; none ends the process once the
// handlers are gone. (Of two that wait together, which is told is the
// system's order, not their order of arrival.)
TEST_F(InterruptCleanupTest, AnInterruptAsTheFinishingEndsIsNoted) {
  const int pairs[][2] = {{SIGTERM, 0}, {SIGINT, SIGHUP}, {SIGHUP, SIGTERM}};
  for (const auto& pair : pairs) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ignore_failed_write_signals();
      ::alarm(60);
      begin_finishing();
      int told = -1;
      {
        // The signals arrive while interrupts are held, as they would in
        // the hold of end_finishing: they wait for it to end.
        const InterruptHold as_it_ends;
        for (const int signal_number : pair) {
          if (signal_number != 0) ::kill(::getpid(), signal_number);
        }
        told = end_finishing();
      }
      const bool one_of_them =
          told != 0 && (told == pair[0] || told == pair[1]);
      ::_exit(one_of_them ? 0 : 70);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status))
        << strsignal(pair[0]) << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(pair[0]);
  }
}

}  // namespace
#endif

}  // namespace tarvosen
