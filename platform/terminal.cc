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

UINT saved_input_code_page = 0;
UINT saved_output_code_page = 0;

void restore_code_pages() {
  if (saved_input_code_page != 0) SetConsoleCP(saved_input_code_page);
  if (saved_output_code_page != 0) SetConsoleOutputCP(saved_output_code_page);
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
  if (saved_input_code_page == 0 && saved_output_code_page == 0) return;
  SetConsoleCP(1252);
  SetConsoleOutputCP(1252);
  std::atexit(restore_code_pages);
}
#else
bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }
bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) != 0; }
bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) != 0; }

void prepare_standard_streams() {}
#endif
