// Interrupt cleanup on POSIX systems: handlers for every catchable signal
// whose default ends the process. Everything here may run inside a signal
// handler, so it calls only async-signal-safe functions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/descriptor_posix.h"
#include "platform/interrupt_cleanup.h"
#include "platform/interrupt_cleanup_os.h"

namespace tarvosen {

namespace {

// SIGPIPE and SIGXFSZ are the two a failed write of the process itself
// raises (raised_by_own_write).
// Linux ends a process on SIGPWR, SIGIO and SIGSTKFLT too.
constexpr int kSignals[] = {SIGINT,    SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                            SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPWR
                            SIGPWR,
#endif
#ifdef SIGIO
                            SIGIO,
#endif
#ifdef SIGSTKFLT
                            SIGSTKFLT,
#endif
                            SIGPIPE,   SIGXFSZ};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction previous_actions[kSignalCount];
bool caught[kSignalCount] = {};
sigset_t mask_before_hold;
// SIGPIPE and SIGXFSZ were ignored when the process started (nohup, a
// parent that ignores them): they then stay ignored during a run too.
bool failed_write_signal_ignored[2] = {};
bool start_up_dispositions_known = false;

bool is_failed_write_signal(int signal_number) {
  return signal_number == SIGPIPE || signal_number == SIGXFSZ;
}

// The kernel sends SIGPIPE (a write into a pipe without a reader) and
// SIGXFSZ (a write past the file-size limit) to the writing process itself,
// as from its own id; the write then fails with EPIPE or EFBIG, which the
// stage or the console reports as the write error it is. Only the same
// signal sent by another process ends the run.
bool raised_by_own_write(int signal_number, const siginfo_t* info) {
  return is_failed_write_signal(signal_number) && info != nullptr &&
         info->si_code == SI_USER && info->si_pid == ::getpid();
}

// A signal the process was told to ignore (nohup, background job) stays
// ignored. SIGPIPE and SIGXFSZ are ignored by the program itself
// (ignore_failed_write_signals): for them what counts is how it started.
// A signal the process already handles itself is left to its handler: only
// a host that runs the program's code installs one (a fuzzer's SIGALRM,
// which times its inputs, ends nothing).
bool left_alone(int signal_number, const struct sigaction& current) {
  if (signal_number == SIGPIPE) return failed_write_signal_ignored[0];
  if (signal_number == SIGXFSZ) return failed_write_signal_ignored[1];
  return current.sa_handler != SIG_DFL;
}

// The slot of a signal in kSignals.
std::size_t slot_of(int signal_number) {
  std::size_t i = 0;
  while (i < kSignalCount && kSignals[i] != signal_number) ++i;
  return i;
}

void on_interrupt(int signal_number, siginfo_t* info, void*) {
  if (raised_by_own_write(signal_number, info)) return;
  // A run whose result is in place finishes its clearing and ends with its
  // own status: the interrupt is only noted.
  if (interrupt_os::finishing) {
    if (!interrupt_os::noted) interrupt_os::noted = signal_number;
    return;
  }
  // The handlers stay for the rest of the process once a run set them:
  // with no file guarded a signal does what it did before they were set
  // (ignored, or the end of the process). Not active may also mean that
  // another signal's handler already cleaned up: that one ends the process.
  if (!interrupt_os::clean_up_guarded_files()) {
    const std::size_t i = slot_of(signal_number);
    if (i < kSignalCount && previous_actions[i].sa_handler == SIG_IGN) return;
  }
  interrupt_os::end_process_as(signal_number);
}

}  // namespace

namespace interrupt_os {

void end_process_as(int signal_number) {
  // End as the signal would have ended the process.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal_number, &standard, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

namespace {

// Overwrites the open regular file of that size with zero bytes, makes that
// reach the device and cuts it to one zero byte, reaching the device too.
void clear_open(int fd, off_t size) {
  off_t remaining = size;
  if (::lseek(fd, 0, SEEK_SET) == 0) {
    while (remaining > 0) {
      const std::size_t chunk = remaining > static_cast<off_t>(kZeroBlockSize)
                                    ? kZeroBlockSize
                                    : static_cast<std::size_t>(remaining);
      const ssize_t written = ::write(fd, zero_block, chunk);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      remaining -= written;
    }
  }
  ::fsync(fd);
  if (::ftruncate(fd, 1) == 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
    ssize_t written = 0;
    do {
      written = ::write(fd, zero_block, 1);
    } while (written < 0 && errno == EINTR);
    ::fsync(fd);
  }
}

// Is the open file the regular file of that identity? Its size goes to
// size.
bool is_identified(int fd, const FileIdentity& identity, off_t& size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_dev) != identity.device ||
      static_cast<std::uint64_t>(info.st_ino) != identity.file) {
    return false;
  }
  size = info.st_size;
  return true;
}

}  // namespace

int descriptor_of(std::FILE* held) {
  // A stream of a test's file system has no descriptor (-1).
  return ::fileno(held);
}

void clear_and_delete(const char* name, const FileIdentity& identity,
                      int descriptor) {
  if (name[0] == '\0' || !identity.known) return;
  off_t size = 0;
  if (descriptor >= 0) {
    // The descriptor the run holds its file by: that file is cleared,
    // wherever its name went; it stays open until the process ends.
    if (!is_identified(descriptor, identity, size)) return;
    clear_open(descriptor, size);
  } else {
    const Descriptor file(
        ::open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) return;
    // Another file under the run's name is not the run's.
    if (!is_identified(file.fd, identity, size)) return;
    clear_open(file.fd, size);
  }  // closed before the name goes
  // The name is deleted only while it still stands for that file.
  struct stat entry {};
  if (::lstat(name, &entry) != 0 || !S_ISREG(entry.st_mode) ||
      static_cast<std::uint64_t>(entry.st_dev) != identity.device ||
      static_cast<std::uint64_t>(entry.st_ino) != identity.file) {
    return;
  }
  ::unlink(name);
}

// Set once, on the first guarded file, with every signal held (the callers
// hold them): each is set and its earlier action read in one call, and the
// earlier action is put back at once where it is to be left alone, before
// any held signal can arrive. SA_RESTART: a signal ignored while no file is
// guarded leaves a read or write going on as when it was ignored.
void install_handlers() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (caught[i]) continue;
    if (is_failed_write_signal(kSignals[i]) &&
        left_alone(kSignals[i], previous_actions[i])) {
      continue;
    }
    struct sigaction action {};
    action.sa_sigaction = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    // A run that finishes goes on after the handler noted the signal: a
    // call it was waiting in (a write into a full pipe) goes on too.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    if (::sigaction(kSignals[i], &action, &previous_actions[i]) != 0) continue;
    if (left_alone(kSignals[i], previous_actions[i])) {
      ::sigaction(kSignals[i], &previous_actions[i], nullptr);
    } else {
      caught[i] = true;
    }
  }
}

// The handlers stay: with nothing guarded they act as the earlier actions
// (on_interrupt).
void remove_handlers() {}

int take_waiting_interrupts() {
  sigset_t waiting;
  if (::sigpending(&waiting) != 0) return 0;
  int first = 0;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    const int signal_number = kSignals[i];
    // SIGPIPE and SIGXFSZ may be the process's own failed write, which ends
    // nothing: left to the disposition they get back.
    if (!caught[i] || is_failed_write_signal(signal_number) ||
        sigismember(&waiting, signal_number) != 1) {
      continue;
    }
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    int taken = 0;
    if (::sigwait(&one, &taken) == 0 && first == 0) first = taken;
  }
  return first;
}

void lock_slots() {
  sigset_t all;
  sigemptyset(&all);
  for (int signal_number : kSignals) sigaddset(&all, signal_number);
  ::sigprocmask(SIG_BLOCK, &all, &mask_before_hold);
}

// Restoring the mask, not unblocking the four, keeps blocked what was blocked before the hold.
void unlock_slots() { ::sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr); }

}  // namespace interrupt_os

void ignore_failed_write_signals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  const bool first_call = !start_up_dispositions_known;
  start_up_dispositions_known = true;
  int index = 0;
  for (int signal_number : {SIGPIPE, SIGXFSZ}) {
    struct sigaction before {};
    if (::sigaction(signal_number, &ignore, &before) == 0 && first_call) {
      failed_write_signal_ignored[index] = before.sa_handler == SIG_IGN;
    }
    ++index;
  }
}

}  // namespace tarvosen
