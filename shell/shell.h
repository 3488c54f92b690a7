// The program shell: start-up, dispatch, help, main menu and key menus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/work_files.h"

namespace tarvosen {

// The starts that end in the secondary key menu, and the rest (none).
enum class StartMode { none, one_parameter, two_parameters };

// Everything a mode runs on, prepared once at start-up.
struct ProgramState {
  ActiveKey active;
  WorkFiles work;
  std::vector<std::string> parameters;  // parameter 1 at index 0
  std::string executable_path;          // for the self-check
};

// The whole program after the standard streams are set up: start-up,
// dispatch and the exit code (0 .. 7; with --estricto first, 0 .. 2).
int run_program(Console& console, const std::vector<std::string>& parameters,
                const std::string& executable_path);

// On a console translated for a UTF-8 locale, the parameters that name
// files (the key book, the source, the destination and the confirmation
// file) become console text, as a typed name is: shown once translated, and
// opened by their own bytes again. The other parameters stay bytes: the
// personalisation texts go into the encoded file as given.
void hold_parameter_names_as_console_text(std::vector<std::string>& parameters);

// The integrity self-check of the program's own executable; reports on the
// console and returns whether the file is intact.
bool self_check(Console& console, const std::string& executable_path);

// The three help pages: with a pause for Enter between them and the
// screen cleared (the start with h, a, H, A, ?, * or a blank), or, for the
// usual words, written straight through without reading anything, with
// the page of the program's own options after them.
enum class HelpForm { pages, listing };
void show_help(Console& console, HelpForm form);
// Console main menu; returns 5.
int console_main_menu(Console& console, ProgramState& state);
void console_key_menu(Console& console, ProgramState& state);
// Secondary key menu of the one- and two-parameter starts.
void secondary_key_menu(Console& console, ProgramState& state, StartMode mode);
// Parameters after the twentieth are ignored.
inline constexpr std::size_t kMaxParameters = 20;

// The exit code once a mode has run: 6 after the one-parameter start, 7
// after the two-parameter start, else result.
int exit_code_for(StartMode mode, int result);
// Does a single parameter ask for the help screens? Besides the first
// characters of the help mode, the usual words -h, --help and /? do.
bool asks_for_help(const std::string& parameter);
// How the help asked for by that parameter is shown: listing for -h,
// --help and /?, the paused pages otherwise.
HelpForm help_form(const std::string& parameter);
// Does the first word ask for the strict exit status of a batch run
// (--estricto or --strict)? The batch parameters then follow it.
bool asks_for_strict_status(const std::string& parameter);
// Does a single parameter ask for the version line (--version or -V)?
bool asks_for_version(const std::string& parameter);
// The version line: "tarvosen" and the version number.
std::string version_line();
// The record number of parameter 2: its leading decimal integer (0 when it
// has none), held to the 32-bit range so that a number beyond it still
// counts as beyond the last record.
std::int32_t record_number_parameter(const std::string& parameter);

// Why the record that parameter 2 names could not be selected from a book
// of the given size and record count, in words for a reason line.
std::string record_refusal_reason(const Console& console,
                                  const std::string& parameter,
                                  std::int64_t book_size, std::int32_t count);
// The command of a menu word: its first character, letters in upper case;
// 0 for an empty word.
char command_letter(const std::string& word);
// The status line of the menus: title in 50 columns, book name in 20 (as a
// console of the given character set shows it), the record label and
// number, a line break.
std::string status_line(std::string_view title, const ActiveKey& active,
                        ConsoleCharset charset = ConsoleCharset::windows1252);

}  // namespace tarvosen
