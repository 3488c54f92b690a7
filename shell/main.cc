#include <iostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp1252_translation.h"
#include "platform/command_line.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/interrupt_cleanup.h"
#include "platform/terminal.h"
#include "platform/terminal_charset.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  prepare_standard_streams();
  ignore_failed_write_signals();
  Console console = make_console(std::cin, std::cout);
  console.is_terminal = stdout_is_terminal();
  console.flush_each_line = !console.is_terminal;
  // A UTF-8 terminal shows the Windows-1252 texts through a translation;
  // pipes and files always get the bytes unchanged.
  if (terminal_charset_follows_locale() && locale_uses_utf8()) {
    translate_console_for_utf8_terminal(console, stdin_is_terminal(),
                                        console.is_terminal);
    // Typed names then arrive as Windows-1252; the disk's names are UTF-8.
    if (stdin_is_terminal()) set_name_translation(typed_name_on_disk);
  }
  const std::vector<std::string> parameters = program_parameters(argc, argv);
  return run_program(console, parameters, own_executable_path(argv[0]));
}
