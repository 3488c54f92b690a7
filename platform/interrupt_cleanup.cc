// Interrupt cleanup of the work files. The handler may run at any moment,
// so it only touches names copied beforehand into static buffers and calls
// only what is safe inside a signal handler.
#include "platform/interrupt_cleanup.h"

#include "platform/files.h"
#include "platform/terminal.h"

#include <csignal>
#include <cstring>

#ifdef _WIN32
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

char guarded_first[kNameCapacity];
char guarded_second[kNameCapacity];
char zero_block[kZeroBlockSize];
volatile std::sig_atomic_t guard_active = 0;

// Copies name into a buffer; an empty slot when it does not fit.
void copy_name(char* buffer, const std::string& typed) {
  const std::string name = disk_name(typed);
  if (name.size() >= kNameCapacity || name.find('\0') != std::string::npos) {
    buffer[0] = '\0';
    return;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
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

BOOL WINAPI on_console_event(DWORD event) {
  if (!guard_active) return FALSE;
  guard_active = 0;
  clear_and_delete(guarded_first);
  clear_and_delete(guarded_second);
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

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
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
    clear_and_delete(guarded_first);
    clear_and_delete(guarded_second);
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

// Keeps the handler from running while the names change.
struct SignalBlock {
  sigset_t previous;
  SignalBlock() {
    sigset_t all;
    sigemptyset(&all);
    for (int signal_number : kSignals) sigaddset(&all, signal_number);
    ::sigprocmask(SIG_BLOCK, &all, &previous);
  }
  ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &previous, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;
};

#endif

}  // namespace

void guard_work_files(const std::string& first, const std::string& second) {
#ifndef _WIN32
  SignalBlock block;
#endif
  guard_active = 0;
  std::memset(zero_block, '0', sizeof zero_block);
  copy_name(guarded_first, first);
  copy_name(guarded_second, second);
  guard_active = 1;
  install_handlers();
}

void release_work_files() {
#ifndef _WIN32
  SignalBlock block;
#endif
  guard_active = 0;
  remove_handlers();
  guarded_first[0] = '\0';
  guarded_second[0] = '\0';
}
