// The program holds keys and plain text in memory, so it never leaves a
// core dump: started with core files allowed, its core limit is 0, it is
// not dumpable (its /proc files then belong to root, and no other process
// of its user may read its memory), and a signal that dumps core leaves
// none.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/test_support.h"
#include "platform/unprivileged_test_support.h"
#include "tests/process/program_under_test.h"

namespace tarvosen {

namespace fs = std::filesystem;

namespace {

// The "Max core file size" line of a process's limits.
std::string core_limit_line(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line)) {
    if (line.rfind("Max core file size", 0) == 0) return line;
  }
  return "";
}

}  // namespace

TEST(CoreDumps, TheProgramLeavesNone) {
  const test_support::TempFolder folder("tarvosen_core_");
  fs::permissions(folder.path, fs::perms::all);
  const bool as_root = ::geteuid() == 0;
  int input[2];
  int output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Core files allowed, as far as the hard limit lets; run by an
    // unprivileged user when the tests run as root, so that the owner of
    // its /proc files tells whether it is dumpable.
    struct rlimit core {};
    if (::getrlimit(RLIMIT_CORE, &core) != 0) ::_exit(80);
    core.rlim_cur = core.rlim_max;
    if (::setrlimit(RLIMIT_CORE, &core) != 0) ::_exit(81);
    if (::chdir(folder.path.c_str()) != 0) ::_exit(82);
    if (::dup2(input[0], 0) < 0 || ::dup2(output[1], 1) < 0) ::_exit(83);
    for (int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
    if (as_root && (::setgid(test_support::kUnprivilegedId) != 0 ||
                    ::setuid(test_support::kUnprivilegedId) != 0)) {
      ::_exit(84);
    }
    const std::string program = program_under_test();
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(85);
  }
  ::close(input[0]);
  ::close(output[1]);
  // The main menu on its output: the program has started and waits for
  // the answer that never comes.
  char menu[256];
  const bool started = ::read(output[0], menu, sizeof menu) > 0;
  EXPECT_TRUE(started);
  if (started) {
    const std::string limit = core_limit_line(child);
    EXPECT_NE(limit.find(" 0 "), std::string::npos) << limit;
    if (as_root) {
      struct stat entry {};
      const std::string status = "/proc/" + std::to_string(child) + "/status";
      ASSERT_EQ(::stat(status.c_str(), &entry), 0);
      EXPECT_EQ(entry.st_uid, 0u) << "dumpable: /proc files of its user";
    }
  }
  ::kill(child, SIGQUIT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(input[1]);
  ::close(output[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGQUIT);
  EXPECT_FALSE(WCOREDUMP(status));
  for (const auto& entry : fs::directory_iterator(folder.path)) {
    ADD_FAILURE() << "left: " << entry.path();
  }
}

}  // namespace tarvosen
