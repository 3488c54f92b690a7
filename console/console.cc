// The console record and its writers.
#include "console/console.h"

#include <charconv>
#include <string>

#include "console/console_texts.h"
#include "console/cp1252_translation.h"
#include "console/visible_text.h"
#include "platform/terminal.h"

namespace tarvosen {

Console make_console(std::istream& in, std::ostream& out) {
  Console console;
  console.in = &in;
  console.out = &out;
  return console;
}

void write_text(Console& console, std::string_view text) {
  if (console.out == nullptr || text.empty()) return;
  console.out->write(text.data(), static_cast<std::streamsize>(text.size()));
  console.output_at_line_start = text.back() == '\n';
}

void write_line_break(Console& console) {
  write_text(console, "\n");
  if (console.flush_each_line) flush_console(console);
}

void write_own_line(Console& console, std::string_view text) {
  write_line_break(console);
  write_text(console, text);
  write_line_break(console);
}

// Whole numbers are formatted here rather than through the stream, so that
// neither a locale nor the fixed notation kept after a key display changes
// them.
void write_number(Console& console, std::int64_t value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  write_text(
      console,
      std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void write_unsigned(Console& console, std::uint64_t value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  write_text(
      console,
      std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void write_reason_line(Console& console, const FailureReason& reason) {
  if (!reason_known(reason)) return;
  write_reason_words(console, reason_text(reason));
}

void write_reason_words(Console& console, std::string_view words) {
  if (!console.output_at_line_start) write_line_break(console);
  std::string line(console_texts::kReasonLead);
  line += words;
  write_text(console, line);
  write_line_break(console);
}

void write_error_line(Console& console, std::string_view subject,
                      const FailureReason& reason, std::string_view words) {
  if (console.errors == nullptr) return;
  std::string line(console_texts::kProgramName);
  line += ": ";
  // A name from outside is shown as on the console, never raw.
  if (!subject.empty()) {
    line += visible_text(console, subject);
    line += ": ";
  }
  line += reason_known(reason) ? reason_text(reason) : std::string(words);
  line += '\n';
  if (console.output_charset == ConsoleCharset::utf8) {
    line = cp1252_to_utf8(line);
  }
  flush_console(console);  // the log's lines so far come first
  console.errors->write(line.data(), static_cast<std::streamsize>(line.size()));
  console.errors->flush();
}

void flush_console(Console& console) {
  if (console.out != nullptr) console.out->flush();
}

void clear_screen(Console& console) {
  if (!console.is_terminal) return;
  flush_console(console);  // what was written shows before the clearing
  if (clear_screen_by_platform()) return;
  write_text(console, kClearScreenSequence);
  flush_console(console);
}

}  // namespace tarvosen
