// The console main menu: banner, one-letter commands, leaving.
#include <string>

#include "console/console.h"
#include "console/readers.h"
#include "console/text_padding.h"
#include "console/visible_text.h"
#include "eraser/universal_eraser.h"
#include "keybook/book_dialogues.h"
#include "pipeline/run_start.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"

namespace tarvosen {

// Folds a to z by hand rather than by locale, so other bytes come back as they are: 0xF1 stays
// 0xF1. The '\0' of an empty word matches no command and falls to the help list.
char command_letter(const std::string& word) {
  if (word.empty()) return '\0';
  char c = word[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c;
}

// The columns are minimum widths: a book name over 20 characters is written whole and pushes the
// record label to the right.
std::string status_line(std::string_view title, const ActiveKey& active,
                        ConsoleCharset charset) {
  std::string line = fill_right(title, 50, '_');
  line += fill_right(visible_text(charset, active.book_name), 20, '_');
  line += shell_texts::kRecordLabel;
  line += std::to_string(active.record_number);
  line += '\n';
  return line;
}

namespace {

void write_banner(Console& console, const ActiveKey& active) {
  write_line_break(console);
  write_line_break(console);
  write_text(console, fill_left(shell_texts::kVersionLine, 80, '_'));
  write_line_break(console);
  const std::string status =
      status_line(shell_texts::kMainTitle, active, console.output_charset);
  // Drops the '\n' that status_line puts at the end, so that the line ends once, through
  // write_line_break. The view points into the local status, which must outlive this call.
  write_text(console, std::string_view(status).substr(0, status.size() - 1));
  write_line_break(console);
  // No line break follows the 80 columns of commands; the rule of underscores runs straight on.
  write_text(console, fill_right(shell_texts::kMainCommands, 80, '.'));
  write_text(console, std::string(80, '_'));
  write_line_break(console);
}

void write_help_list(Console& console) {
  write_line_break(console);
  for (std::string_view line : shell_texts::kMainHelp) {
    write_text(console, line);
    write_line_break(console);
  }
}

}  // namespace

// Draws the banner again on every pass, because the key menus change the shared state.active and
// the status line has to show the new book and record. The exit letter and the end of input both
// leave the loop for the same closing steps.
int console_main_menu(Console& console, ProgramState& state) {
  ActiveKey& active = state.active;
  for (;;) {
    write_banner(console, active);
    // Pushes the banner out before the wait, or it could sit in the buffer while the user sees
    // nothing.
    flush_console(console);
    const std::string word = read_word(console);
    // End of input while the menu waits: leave as with the exit letter.
    const char letter =
        word.empty() && console.ended ? 'S' : command_letter(word);
    if (letter == 'S') {
      clear_screen(console);
      break;
    }
    switch (letter) {
      case 'C':
        clear_screen(console);
        console_key_menu(console, state);
        break;
      // The runs make the checks of a book and a record themselves, once;
      // viewing and printing need the same two.
      case 'O':
        encoding_run(console, active, RunInput{}, state.work);
        break;
      case 'D':
        decoding_run(console, active, RunInput{}, state.work);
        break;
      case 'V':
        if (book_and_record_active(console, active)) view_key(console, active);
        break;
      case 'I':
        if (book_and_record_active(console, active)) print_key(console, active);
        break;
      case 'B':
        erase_a_file(console);
        break;
      default:
        clear_screen(console);
        write_help_list(console);
        break;
    }
  }
  // Leaving: the self-check again, then the last pause.
  self_check(console, state.executable_path);
  write_line_break(console);
  write_text(console, shell_texts::kPressEnterToLeave);
  flush_console(console);
  wait_for_enter(console);
  // The result of the closing self-check is not used, so a changed or unreadable executable still
  // ends with 5.
  return 5;
}

}  // namespace tarvosen
