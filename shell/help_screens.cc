// The three help pages about the command-line parameters and exit codes,
// and the page of the program's own options after them.
#include "console/console.h"
#include "console/readers.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"

namespace tarvosen {

namespace {

template <typename Lines>
void write_lines(Console& console, const Lines& lines) {
  for (const auto& line : lines) {
    write_text(console, line);
    write_line_break(console);
  }
}

// Writes the pause line (no line break), waits for Enter, clears the screen.
void pause_page(Console& console, std::string_view pause_line) {
  write_text(console, pause_line);
  flush_console(console);
  wait_for_enter(console);
  clear_screen(console);
}

}  // namespace

void show_help(Console& console, HelpForm form) {
  const bool pauses = form == HelpForm::pages;
  // Page 1 starts where the cursor stands.
  write_lines(console, shell_texts::kHelpPage1);
  write_line_break(console);
  if (pauses) pause_page(console, shell_texts::kHelpPause1);

  write_line_break(console);
  write_lines(console, shell_texts::kHelpPage2);
  write_line_break(console);
  if (pauses) pause_page(console, shell_texts::kHelpPause2);

  write_line_break(console);
  const auto& page3 = shell_texts::kHelpPage3;
  for (std::size_t i = 0; i < page3.size(); ++i) {
    write_text(console, page3[i]);
    if (i + 1 < page3.size() || !pauses) write_line_break(console);
  }
  // Read nothing, so the pages can go to a pager; then the program's own.
  if (!pauses) write_lines(console, shell_texts::kOwnHelpPage);
  flush_console(console);
}

}  // namespace tarvosen
