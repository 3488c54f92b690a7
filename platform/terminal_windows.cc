// The standard streams on Windows: terminal tests, the console code pages
// and clearing the console window.
#include "platform/terminal.h"

#include <cstdio>
#include <cstdlib>

#include <io.h>
#include <windows.h>

namespace tarvosen {

namespace {

UINT saved_input_code_page = 0;
UINT saved_output_code_page = 0;

void restore_console() {
  if (saved_input_code_page != 0) SetConsoleCP(saved_input_code_page);
  if (saved_output_code_page != 0) SetConsoleOutputCP(saved_output_code_page);
}

// Ctrl-C and a closed console end the process without running atexit: give
// the console back first, then let the next handler (or the default) act.
BOOL WINAPI restore_on_console_event(DWORD) {
  restore_console();
  return FALSE;
}

}  // namespace

bool stdin_is_terminal() { return _isatty(_fileno(stdin)) != 0; }
bool stdout_is_terminal() { return _isatty(_fileno(stdout)) != 0; }
bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

void prepare_standard_streams() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  // The program's texts are Windows-1252 bytes: the console shows and
  // reads them in that code page, and gets its own back at the end.
  saved_input_code_page = GetConsoleCP();
  saved_output_code_page = GetConsoleOutputCP();
  if (saved_input_code_page == 0 && saved_output_code_page == 0) {
    return;  // no console at all
  }
  // Only the code pages there are are changed, so only they come back.
  if (saved_input_code_page != 0) SetConsoleCP(1252);
  if (saved_output_code_page != 0) SetConsoleOutputCP(1252);
  std::atexit(restore_console);
  SetConsoleCtrlHandler(restore_on_console_event, TRUE);
}

void restore_standard_streams() { restore_console(); }

// The console's own calls clear its screen buffer: blanks in the current
// colours over every cell, the cursor to the top left corner. No console
// takes escape sequences for granted (older ones show their bytes), so none
// is ever written; output to a file, a pipe or the NUL device is left alone.
bool clear_screen_by_platform() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (output == INVALID_HANDLE_VALUE || output == nullptr ||
      GetConsoleScreenBufferInfo(output, &info) == 0) {
    return true;  // not a console: nothing to clear
  }
  const DWORD cells =
      static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home = {0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterW(output, L' ', cells, home, &done);
  FillConsoleOutputAttribute(output, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(output, home);
  return true;
}

}  // namespace tarvosen
