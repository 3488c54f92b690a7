// The standard streams: terminal tests and the Windows console code page.
#include "platform/terminal.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

UINT saved_input_code_page = 0;
UINT saved_output_code_page = 0;
HANDLE console_output = INVALID_HANDLE_VALUE;
DWORD saved_output_mode = 0;
bool output_mode_changed = false;

void restore_console() {
  if (saved_input_code_page != 0) SetConsoleCP(saved_input_code_page);
  if (saved_output_code_page != 0) SetConsoleOutputCP(saved_output_code_page);
  if (output_mode_changed) SetConsoleMode(console_output, saved_output_mode);
}

// Ctrl-C and a closed console end the process without running atexit: give
// the console back first, then let the next handler (or the default) act.
BOOL WINAPI restore_on_console_event(DWORD) {
  restore_console();
  return FALSE;
}

// Lets the console act on the ANSI sequence that clears the screen. Older
// consoles refuse the mode; clearing then shows the sequence's bytes, as on
// any terminal without ANSI support.
void enable_ansi_sequences() {
  console_output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (console_output == INVALID_HANDLE_VALUE || console_output == nullptr ||
      GetConsoleMode(console_output, &mode) == 0) {
    return;  // not a console (a file or a pipe)
  }
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return;
  if (SetConsoleMode(console_output,
                     mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    saved_output_mode = mode;
    output_mode_changed = true;
  }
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
  enable_ansi_sequences();
  if (saved_input_code_page == 0 && saved_output_code_page == 0 &&
      !output_mode_changed) {
    return;  // no console at all
  }
  // Only the code pages there are are changed, so only they come back.
  if (saved_input_code_page != 0) SetConsoleCP(1252);
  if (saved_output_code_page != 0) SetConsoleOutputCP(1252);
  std::atexit(restore_console);
  SetConsoleCtrlHandler(restore_on_console_event, TRUE);
}

void restore_standard_streams() { restore_console(); }
#else
bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }
bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) != 0; }
bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) != 0; }

void prepare_standard_streams() {}
void restore_standard_streams() {}
#endif
