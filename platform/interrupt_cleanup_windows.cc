// Interrupt cleanup on Windows: a console control handler for Ctrl-C,
// Ctrl-Break and the closing of the console window.
#include <io.h>
#include <windows.h>

#include "platform/interrupt_cleanup.h"
#include "platform/interrupt_cleanup_os.h"
#include "platform/terminal.h"

namespace {

// The console handler runs on a thread of its own: it waits while the
// program holds interrupts.
SRWLOCK slot_lock = SRWLOCK_INIT;
bool handler_installed = false;

BOOL WINAPI on_console_event(DWORD event) {
  interrupt_os::lock_slots();
  if (!interrupt_os::clean_up_guarded_files()) {
    interrupt_os::unlock_slots();
    return FALSE;
  }
  (void)event;
  restore_standard_streams();
  ExitProcess(0xC000013A);  // the status of a process ended by Ctrl-C
  return TRUE;
}

}  // namespace

namespace interrupt_os {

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

void install_handlers() {
  if (handler_installed) return;
  handler_installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

void remove_handlers() {
  if (!handler_installed) return;
  SetConsoleCtrlHandler(on_console_event, FALSE);
  handler_installed = false;
}

void lock_slots() { AcquireSRWLockExclusive(&slot_lock); }
void unlock_slots() { ReleaseSRWLockExclusive(&slot_lock); }

}  // namespace interrupt_os

// Windows has neither SIGPIPE nor SIGXFSZ: a failed write is already a
// failed write.
void ignore_failed_write_signals() {}
