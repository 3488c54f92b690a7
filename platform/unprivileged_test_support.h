// Test support: running a piece of a test in a child process, and running it
// as an unprivileged user, so that permission bits (a read-only file, a
// read-only folder) take effect also when the tests run as root, where they
// stop no write. Used only by tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#ifndef _WIN32
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tarvosen {

namespace test_support {

// The user and group the work runs as when the tests run as root.
inline constexpr unsigned kUnprivilegedId = 65534;

#ifndef _WIN32
// What a child process handed back.
struct ChildRun {
  std::string text;
  bool finished = false;  // ended normally within the time limit
};

// Runs work in a child process and returns the text it produced. With
// unprivileged, a child of root first becomes kUnprivilegedId without
// supplementary groups, so that a file of mode 0444, or a root-owned file,
// really cannot be written (root writes any file); the folders it uses must
// let that user in. With seconds, the child is killed after that time: a
// test of something that must never wait fails instead of hanging.
inline ChildRun run_in_child(const std::function<std::string()>& work,
                             bool unprivileged, unsigned seconds = 0) {
  ChildRun run;
  int channel[2];
  if (::pipe(channel) != 0) return run;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return run;
  }
  if (child == 0) {
    ::close(channel[0]);
    ::alarm(seconds);
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
         ::setuid(kUnprivilegedId) != 0 || ::geteuid() == 0)) {
      ::_exit(2);
    }
    const std::string text = work();
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t written =
          ::write(channel[1], text.data() + done, text.size() - done);
      if (written <= 0) ::_exit(3);
      done += static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  run.finished = ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                 WEXITSTATUS(status) == 0;
  return run;
}

// Runs work in a child process as kUnprivilegedId with group as its one
// supplementary group (a member of a shared folder's group); its text, or
// nothing when the rights could not be changed or the child did not finish
// in time. Only root can give the child those rights.
inline std::optional<std::string> run_as_member(
    unsigned group, const std::function<std::string()>& work) {
  ChildRun run = run_in_child(
      [&]() -> std::string {
        const gid_t groups[] = {static_cast<gid_t>(group)};
        if (::setgroups(1, groups) != 0 || ::setgid(kUnprivilegedId) != 0 ||
            ::setuid(kUnprivilegedId) != 0) {
          ::_exit(2);
        }
        return work();
      },
      false, 60);
  if (!run.finished) return std::nullopt;
  return std::move(run.text);
}
#endif

// Runs work and returns its result. As root the work runs in a child
// process that first gives up root for kUnprivilegedId (see run_in_child);
// otherwise it runs here. Absent when the child could not drop its rights
// or did not finish.
inline std::optional<std::string> run_unprivileged(
    const std::function<std::string()>& work) {
#ifdef _WIN32
  return work();
#else
  if (::geteuid() != 0) return work();
  ChildRun run = run_in_child(work, true);
  if (!run.finished) return std::nullopt;
  return std::move(run.text);
#endif
}

}  // namespace test_support

}  // namespace tarvosen
