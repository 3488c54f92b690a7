// Test support: running a piece of a test as an unprivileged user, so that
// permission bits (a read-only file, a read-only folder) take effect also
// when the tests run as root, where they stop no write. Used only by tests.
#pragma once

#include <functional>
#include <optional>
#include <string>

#ifndef _WIN32
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace test_support {

// The user and group the work runs as when the tests run as root.
inline constexpr unsigned kUnprivilegedId = 65534;

// Runs work and returns its result. As root the work runs in a child
// process that first gives up root for kUnprivilegedId (the folders it uses
// must let that user in); the result comes back through a pipe. Otherwise
// the work runs here. Absent when the child could not drop its rights or
// did not finish.
inline std::optional<std::string> run_unprivileged(
    const std::function<std::string()>& work) {
#ifdef _WIN32
  return work();
#else
  if (::geteuid() != 0) return work();
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(channel[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
        ::setuid(kUnprivilegedId) != 0 || ::geteuid() == 0) {
      ::_exit(2);
    }
    const std::string result = work();
    std::size_t done = 0;
    while (done < result.size()) {
      const ssize_t written =
          ::write(channel[1], result.data() + done, result.size() - done);
      if (written <= 0) ::_exit(3);
      done += static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return result;
#endif
}

}  // namespace test_support
