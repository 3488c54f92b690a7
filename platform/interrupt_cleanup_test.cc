#include "platform/interrupt_cleanup.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

namespace {

class InterruptCleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_interrupt_");
  }
  void TearDown() override {
    test_support::remove_temp_folder(dir_);
  }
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
      guard_file(first);
      guard_file(second);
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
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    const std::string first = path("w1");
    const std::string second = path("w2");
    write_file(first, std::string(3 * 100 * 1000 + 17, 'S'));
    write_file(second, "secret key data");
    // A second link to the first file's content shows what the cleanup
    // left in it after the name was deleted.
    fs::create_hard_link(first, path("witness"));

    const int status = run_child_and_signal(first, second, false, signal_number);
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
    guard_file(first);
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

}  // namespace
#endif
