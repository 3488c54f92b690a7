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
#include "platform/wiping.h"
#include "shell/shell.h"

using namespace tarvosen;

int main(int argc, char** argv) {
  // The process holds keys and plain text: no core dump shows them. A
  // system that refuses leaves the program as it was, which works the same.
  (void)forbid_core_dumps();
  prepare_standard_streams();
  ignore_failed_write_signals();
  Console console = make_console(std::cin, std::cout);
  // A strict batch run tells a run that did not work on standard error
  // (run_program leaves it out otherwise).
  console.errors = &std::cerr;
  console.is_terminal = stdout_is_terminal();
  console.flush_each_line = !console.is_terminal;
  // Under a locale that uses UTF-8 the console speaks it, at a terminal as
  // on pipes and files: the Windows-1252 texts go out as UTF-8 and what
  // comes in is taken as UTF-8. Names are then held as console text and
  // reach the disk as their UTF-8 names. Under any other locale the bytes
  // pass unchanged.
  // A locale named for UTF-8 needs no loading to say so.
  const LocaleCharset charset =
      locale_names_utf8() ? LocaleCharset::utf8 : locale_charset();
  const bool speaks_utf8 =
      charset == LocaleCharset::utf8 ||
      (charset == LocaleCharset::unknown && locale_uses_utf8());
  if (speaks_utf8) {
    translate_console_for_utf8_terminal(console);
    console.input_from_terminal = stdin_is_terminal();
    set_name_translation(typed_name_on_disk);
  }
  // Which characters of a name are control characters depends on how the
  // output is read (see ConsoleCharset).
  if (charset == LocaleCharset::iso8859) {
    console.output_charset = ConsoleCharset::iso8859;
  } else if (charset != LocaleCharset::windows1252 && !speaks_utf8) {
    console.output_charset = ConsoleCharset::raw_bytes;
  }
  std::vector<std::string> parameters = program_parameters(argc, argv);
  if (speaks_utf8) hold_parameter_names_as_console_text(parameters);
  return run_program(console, parameters, own_executable_path(argv[0]));
}
