// Interrupt cleanup on Windows: a console control handler for Ctrl-C,
// Ctrl-Break and the closing of the console window.
#include <io.h>
#include <windows.h>

#include "platform/files_windows.h"
#include "platform/interrupt_cleanup.h"
#include "platform/interrupt_cleanup_os.h"
#include "platform/terminal.h"

namespace tarvosen {

namespace {

// The class of FILE_DISPOSITION_INFO_EX for SetFileInformationByHandle
// (Windows 10 1607 and later). mingw-w64 declares it only behind a version
// test that no _WIN32_WINNT value passes.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// The console handler runs on a thread of its own: it waits while the
// program holds interrupts.
SRWLOCK slot_lock = SRWLOCK_INIT;
bool handler_installed = false;

// A run whose result is in place finishes its clearing and ends with its
// own status: the event is only noted, and this thread waits until the run
// has finished. Ctrl-C and Ctrl-Break are then handled; for the closing of
// the console, a logoff or a shutdown the system ends the process once the
// handler returns, so it never returns: the run's own end ends the process.
BOOL finish_first(DWORD event) {
  if (!interrupt_os::noted) {
    interrupt_os::noted = static_cast<std::sig_atomic_t>(event + 1);
  }
  interrupt_os::unlock_slots();
  while (interrupt_os::finishing) Sleep(10);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  for (;;) Sleep(INFINITE);
}

BOOL WINAPI on_console_event(DWORD event) {
  interrupt_os::lock_slots();
  if (interrupt_os::finishing) return finish_first(event);
  if (!interrupt_os::clean_up_guarded_files()) {
    interrupt_os::unlock_slots();
    return FALSE;
  }
  interrupt_os::end_process_as(static_cast<int>(event) + 1);
}

}  // namespace

namespace interrupt_os {

void end_process_as(int) {
  restore_standard_streams();
  // Ended at once, as Ctrl-C ends a process: ExitProcess would flush the C
  // streams, and a stream the main thread held locked when it was stopped
  // keeps the process from ever ending.
  TerminateProcess(GetCurrentProcess(), 0xC000013A);
  for (;;) Sleep(INFINITE);
}

// The cleanup reaches every file by its name here: the handler's thread
// marks it for deletion through a handle of its own.
int descriptor_of(std::FILE*) { return -1; }

void clear_and_delete(const char* name, const FileIdentity& identity, int) {
  if (name[0] == '\0' || !identity.known) return;
  // The handler runs on a thread of its own: static room for the name, its
  // full form and the prefix of a long name.
  constexpr int kWideCapacity = 32768;
  static wchar_t typed[kWideCapacity];
  static wchar_t wide[kWideCapacity];
  if (!wide_name_into(name, typed, wide, kWideCapacity)) return;
  // The entry itself, never what a link names; only a regular file is
  // touched. The program's own streams share deletion, so this handle can
  // mark the file while they hold it.
  bool marked = false;
  {
    const OwnedHandle opened(CreateFileW(
        wide, GENERIC_WRITE | DELETE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr));
    const HANDLE file = opened.handle;
    if (file == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file, &info) ||
        windows_entry_kind(info.dwFileAttributes, 0, FILE_TYPE_DISK) !=
            EntryKind::regular ||
        info.dwVolumeSerialNumber != identity.device ||
        ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
         info.nFileIndexLow) != identity.file) {
      return;  // not a regular file, or not the one the run made
    }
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
    // Marked for deletion through this handle: with POSIX semantics the name
    // goes at once, otherwise when the last handle closes, which the end of
    // the process does for the program's own.
    FILE_DISPOSITION_INFO_EX posix_disposition{};
    posix_disposition.Flags =
        FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
    marked =
        SetFileInformationByHandle(file, kDispositionInfoEx, &posix_disposition,
                                   sizeof posix_disposition) != 0;
    if (!marked) {
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      marked =
          SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                     sizeof disposition) != 0;
    }
  }  // closed before the name is deleted by name
  if (!marked) DeleteFileW(wide);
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

// The console handler waits on the lock itself: an event it takes once the
// lock is given up came after the hold.
int take_waiting_interrupts() { return 0; }

void lock_slots() { AcquireSRWLockExclusive(&slot_lock); }
void unlock_slots() { ReleaseSRWLockExclusive(&slot_lock); }

}  // namespace interrupt_os

// Windows has neither SIGPIPE nor SIGXFSZ: a failed write is already a
// failed write.
void ignore_failed_write_signals() {}

}  // namespace tarvosen
