// The key-book menus: the console key menu (from the main menu) and the
// secondary key menu (the whole program with one or two parameters).
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/readers.h"
#include "console/text_padding.h"
#include "console/visible_text.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_record.h"
#include "platform/files.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"

namespace tarvosen {

namespace {

void write_key_menu_lines(Console& console, std::string_view title,
                          const ActiveKey& active) {
  write_line_break(console);
  write_text(console, status_line(title, active, console.output_charset));
  write_text(console, fill_right(shell_texts::kKeyCommands, 80, '.'));
  write_line_break(console);
  write_text(console, std::string(80, '*'));
  write_line_break(console);
}

void write_key_help_list(Console& console) {
  write_line_break(console);
  for (std::string_view line : shell_texts::kKeyHelp) {
    write_text(console, line);
    write_line_break(console);
  }
}

// Runs one command letter other than S.
void run_key_command(Console& console, ActiveKey& active, char letter) {
  switch (letter) {
    case 'F':
      open_book_prompted(console, active);
      break;
    case 'A':
      add_records(console, active);
      break;
    case 'B':
      delete_command(console, active);
      break;
    case 'M':
      modify_command(console, active);
      break;
    case 'L':
      list_command(console, active);
      break;
    case 'U':
      search_command(console, active);
      break;
    case 'E':
      select_command(console, active);
      break;
    default:
      clear_screen(console);
      write_key_help_list(console);
      break;
  }
}

// The letter typed at the menu; end of input counts as the exit letter.
char read_menu_letter(Console& console) {
  flush_console(console);
  const std::string word = read_word(console);
  if (word.empty() && console.ended) return 'S';
  return command_letter(word);
}

// First pass of the secondary menu: the book of parameter 1 is opened on the
// live state; in the two-parameter start the record of parameter 2 is
// selected on it.
void open_from_parameters(Console& console, ProgramState& state,
                          StartMode mode) {
  ActiveKey& active = state.active;
  const std::string& book = state.parameters[0];
  open_book_named(console, active, book);
  if (mode != StartMode::two_parameters) return;
  const std::string& number_text = state.parameters[1];
  const std::int32_t n = record_number_parameter(number_text);
  std::int32_t count = 0;
  if (!active.book_name.empty()) {
    measure_book(active);
    count = active.record_count;
  }
  const std::int32_t selected = select_record(console, active, n, count);
  // A refused selection (0) is never reported as correct, even when the
  // parameter itself reads as 0.
  const bool correct = selected != 0 && selected == n;
  // The selection's refusal ends without a line end: its reason stands on a
  // line of its own, so the two messages never run together.
  if (!correct && !active.book_name.empty()) {
    write_reason_words(console,
                       record_refusal_reason(console, number_text,
                                             named_file_size(book), count));
  }
  write_text(console, correct ? shell_texts::kSelectionCorrect
                              : shell_texts::kSelectionError);
  write_visible(console, number_text);
  write_line_break(console);
}

}  // namespace

void console_key_menu(Console& console, ProgramState& state) {
  ActiveKey& active = state.active;
  clear_screen(console);
  for (;;) {
    if (active.book_name.empty()) {
      if (console.ended) break;
      open_book_prompted(console, active);
      if (console.ended) break;
    }
    write_key_menu_lines(console, shell_texts::kConsoleKeyTitle, active);
    const char letter = read_menu_letter(console);
    if (letter == 'S') break;
    run_key_command(console, active, letter);
  }
  clear_screen(console);
}

void secondary_key_menu(Console& console, ProgramState& state, StartMode mode) {
  ActiveKey& active = state.active;
  write_line_break(console);
  clear_screen(console);
  bool first_pass = true;
  for (;;) {
    write_key_menu_lines(console, shell_texts::kSecondaryKeyTitle, active);
    if (first_pass) {
      open_from_parameters(console, state, mode);
      first_pass = false;
    }
    const char letter = read_menu_letter(console);
    if (letter == 'S') break;
    run_key_command(console, active, letter);
  }
  clear_screen(console);
}

}  // namespace tarvosen
