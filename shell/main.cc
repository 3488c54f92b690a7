#include <iostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp1252_translation.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/interrupt_cleanup.h"
#include "platform/terminal.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  prepare_standard_streams();
  ignore_failed_write_signals();
  Console console = make_console(std::cin, std::cout);
  console.is_terminal = stdout_is_terminal();
  console.flush_each_line = !console.is_terminal;
#ifndef _WIN32
  // A UTF-8 terminal shows the Windows-1252 texts through a translation;
  // pipes and files always get the bytes unchanged.
  if (locale_uses_utf8()) {
    translate_console_for_utf8_terminal(console, stdin_is_terminal(),
                                        console.is_terminal);
    // Typed names then arrive as Windows-1252; the disk's names are UTF-8.
    if (stdin_is_terminal()) set_name_translation(typed_name_on_disk);
  }
#endif
  const std::vector<std::string> parameters(argv + 1, argv + argc);
  return run_program(console, parameters, own_executable_path(argv[0]));
}
