// Interrupt cleanup of the files a run owns. The handler may run at any
// moment, so it only touches names copied beforehand into static buffers and
// calls only what is safe inside a signal handler.
#include "platform/interrupt_cleanup.h"

#include "platform/terminal.h"

#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

constexpr std::size_t kNameCapacity = 4096;
constexpr std::size_t kZeroBlockSize = 64 * 1024;
// Two work files, a work file left behind by a failed clearing, the
// destination's temporary file, and room to spare.
constexpr std::size_t kSlotCount = 8;

// A slot is in use while its name is not empty; the handler reads only the
// slots, and they change only while interrupts are held.
char guarded[kSlotCount][kNameCapacity];
char zero_block[kZeroBlockSize];
volatile std::sig_atomic_t guard_active = 0;
int hold_depth = 0;

bool any_guarded() {
  for (const auto& slot : guarded) {
    if (slot[0] != '\0') return true;
  }
  return false;
}

#ifdef _WIN32

void clear_and_delete(const char* name) {
  if (name[0] == '\0') return;
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return;
  HANDLE file = CreateFileA(name, GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE |
                                FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size)) {
    LONGLONG remaining = size.QuadPart;
    while (remaining > 0) {
      const DWORD chunk = remaining > static_cast<LONGLONG>(kZeroBlockSize)
                              ? static_cast<DWORD>(kZeroBlockSize)
                              : static_cast<DWORD>(remaining);
      DWORD written = 0;
      if (!WriteFile(file, zero_block, chunk, &written, nullptr) ||
          written == 0)
        break;
      remaining -= written;
    }
    FlushFileBuffers(file);
  }
  LARGE_INTEGER start{};
  SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
  DWORD written = 0;
  WriteFile(file, zero_block, 1, &written, nullptr);
  SetEndOfFile(file);
  FlushFileBuffers(file);
  CloseHandle(file);
  // Fails while the program itself still holds the file open; the file
  // then stays behind holding the single byte '0'.
  DeleteFileA(name);
}

// The console handler runs on a thread of its own: it waits while the
// program holds interrupts.
SRWLOCK slot_lock = SRWLOCK_INIT;

void lock_slots() { AcquireSRWLockExclusive(&slot_lock); }
void unlock_slots() { ReleaseSRWLockExclusive(&slot_lock); }

BOOL WINAPI on_console_event(DWORD event) {
  lock_slots();
  if (!guard_active) {
    unlock_slots();
    return FALSE;
  }
  guard_active = 0;
  for (auto& slot : guarded) clear_and_delete(slot);
  (void)event;
  restore_standard_streams();
  ExitProcess(0xC000013A);  // the status of a process ended by Ctrl-C
  return TRUE;
}

bool handler_installed = false;

void install_handlers() {
  if (handler_installed) return;
  handler_installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

void remove_handlers() {
  if (!handler_installed) return;
  SetConsoleCtrlHandler(on_console_event, FALSE);
  handler_installed = false;
}

#else

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction previous_actions[kSignalCount];
bool caught[kSignalCount] = {};

void clear_and_delete(const char* name) {
  if (name[0] == '\0') return;
  const int fd = ::open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return;
  }
  off_t remaining = info.st_size;
  if (::lseek(fd, 0, SEEK_SET) == 0) {
    while (remaining > 0) {
      const std::size_t chunk =
          remaining > static_cast<off_t>(kZeroBlockSize)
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
  ::close(fd);
  ::unlink(name);
}

void on_interrupt(int signal_number) {
  if (guard_active) {
    guard_active = 0;
    for (auto& slot : guarded) clear_and_delete(slot);
  }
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

void install_handlers() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (caught[i]) continue;
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
    // A signal the process was told to ignore (nohup, background job)
    // stays ignored.
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = 0;
    if (::sigaction(kSignals[i], &action, &previous_actions[i]) == 0)
      caught[i] = true;
  }
}

void remove_handlers() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (!caught[i]) continue;
    ::sigaction(kSignals[i], &previous_actions[i], nullptr);
    caught[i] = false;
  }
}

sigset_t mask_before_hold;

void lock_slots() {
  sigset_t all;
  sigemptyset(&all);
  for (int signal_number : kSignals) sigaddset(&all, signal_number);
  ::sigprocmask(SIG_BLOCK, &all, &mask_before_hold);
}
void unlock_slots() { ::sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr); }

#endif

// Where the handlers stand follows the slots: installed while any is used.
void follow_slots() {
  guard_active = any_guarded() ? 1 : 0;
  if (guard_active) {
    install_handlers();
  } else {
    remove_handlers();
  }
}

}  // namespace

void hold_interrupts() {
  if (hold_depth++ == 0) lock_slots();
}

void let_interrupts() {
  if (hold_depth == 0) return;
  if (--hold_depth == 0) unlock_slots();
}

bool guard_file(const std::string& name) {
  if (name.empty() || name.size() >= kNameCapacity ||
      name.find('\0') != std::string::npos) {
    return false;
  }
  hold_interrupts();
  std::memset(zero_block, '0', sizeof zero_block);
  bool placed = false;
  for (auto& slot : guarded) {
    if (slot[0] == '\0' || std::strcmp(slot, name.c_str()) == 0) {
      std::memcpy(slot, name.c_str(), name.size() + 1);
      placed = true;
      break;
    }
  }
  follow_slots();
  let_interrupts();
  return placed;
}

void unguard_file(const std::string& name) {
  hold_interrupts();
  for (auto& slot : guarded) {
    if (std::strcmp(slot, name.c_str()) == 0) slot[0] = '\0';
  }
  follow_slots();
  let_interrupts();
}

bool delete_guarded_file(const std::string& name) {
  hold_interrupts();
  unguard_file(name);
#ifdef _WIN32
  const bool deleted = _unlink(name.c_str()) == 0;
#else
  const bool deleted = ::unlink(name.c_str()) == 0;
#endif
  let_interrupts();
  return deleted;
}

void unguard_all_files() {
  hold_interrupts();
  for (auto& slot : guarded) slot[0] = '\0';
  follow_slots();
  let_interrupts();
}

void ignore_failed_write_signals() {
#ifndef _WIN32
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
#endif
}
