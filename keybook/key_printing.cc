// Viewing the selected key on the screen and printing it: the key is
// appended as a text block to a file named by the user.
#include <cstdio>
#include <iomanip>
#include <ios>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/name_fields.h"
#include "console/readers.h"
#include "console/visible_text.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_display.h"
#include "keybook/keybook_texts.h"
#include "keybook/ten_digit_form.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tarvosen {

namespace {

namespace t = keybook_texts;

// The record display of the key without its leading line break, exactly as
// show_key lays it out on a console of the given character set.
std::string key_lines(const MasterKey& key, ConsoleCharset charset) {
  std::istringstream no_input;
  std::ostringstream line_break_text;
  Console probe = make_console(no_input, line_break_text);
  write_line_break(probe);

  std::ostringstream shown;
  Console render = make_console(no_input, shown);
  render.output_charset = charset;
  show_key(render, key);
  std::string lines = shown.str();
  const std::string& leading = line_break_text.str();
  if (lines.compare(0, leading.size(), leading) == 0) {
    lines.erase(0, leading.size());
  }
  return lines;
}

// The text block appended to the print file.
std::string printed_block(const ActiveKey& active) {
  const std::string rule(80, '_');
  std::string block;
  auto line = [&block](std::string_view text) {
    block.append(text);
    // Line end of the printed text file, as the platform's text files have it.
    block.append(text_line_end());
  };
  line("");
  line(rule);
  line(local_time_text());
  line("");
  line(rule);
  line(t::kPrintTitle);
  line(rule);
  line("");
  line(std::string(t::kBlockBook) + active.book_name);
  std::string number(t::kBlockNumber);
  if (active.record_number != 0) number += std::to_string(active.record_number);
  line(number);
  line(std::string(t::kBlockName).append(active.key.name));
  for (int k = 1; k <= 10; ++k) {
    line(std::string(t::kBlockKey)
             .append(std::to_string(k))
             .append(t::kBlockKeyEnd)
             .append(user_key(active.key, k)));
  }
  std::string fattening(t::kBlockFattening);
  if (active.key.fattening != 0) {
    fattening += ten_digit_form(active.key.fattening).digits;
  }
  line(fattening);
  line(std::string(t::kBlockDisorder) + disorder_hint_text(active.key));
  return block;
}

// Is the print file the open key book (the name itself, a link to it, a
// hard link)? The key is never appended to the book it came from: that
// is said on a line of its own and nothing is written.
bool is_the_key_book(Console& console, const std::string& name,
                     const std::string& book) {
  if (book.empty() || !same_file(name, book)) return false;
  write_own_line(console, t::kPrintIsKeyBook);
  return true;
}

// Opens the print file for appending: an existing file after the user's
// consent, a new one created for the purpose. Empty when nothing may or
// can be written.
// A name too long for a name field is asked about as any other and
// refused where the key would be written; only a whole name is looked up.
FileHandle open_print_file(Console& console, const TypedName& typed,
                           const std::string& book) {
  const std::string& name = typed.text;
  if (name_on_disk(typed) && exists_writable(name)) {
    write_line_break(console);
    write_text(console, t::kPrintTarget);
    write_visible(console, name);
    write_text(console, t::kPrintAppendQuestion);
    flush_console(console);
    const char answer = read_answer(console);
    if (console.ended) return nullptr;
    if (!is_yes(answer)) {
      write_line_break(console);
      write_text(console, t::kPrintCancelled);
      write_line_break(console);
      return nullptr;
    }
    // The append question is asked and answered for every name that passed
    // the existence test, so that a script of answers stays in step; a name
    // that cannot take the key is refused only now, where the key would be
    // appended. Links are followed, as for the key book; a character device
    // (the null device among them) or a FIFO that has a reader takes the
    // key as any file. A folder, a block device or a FIFO without a reader
    // (never waited on) is refused, and so is the key book.
    if (!keep_name(console, typed) || is_the_key_book(console, name, book)) {
      return nullptr;
    }
    FileHandle file(open_existing_for_appending(name));
    if (file == nullptr) {
      const FailureReason why = open_failure_reason(name, false);
      const bool regular = is_regular_target(name);
      write_own_line(console,
                     regular ? t::kPrintNotOpened : t::kPrintNotRegular);
      // The line itself says what a name that is no regular file is.
      if (regular) write_reason_line(console, why);
      return nullptr;
    }
    write_line_break(console);
    write_text(console, t::kPrintAppended);
    write_visible(console, name);
    write_line_break(console);
    return file;
  }
  if (!keep_name(console, typed)) return nullptr;
  if (file_exists(name)) {
    // Present but not writable (read-only, a directory, ...): never emptied.
    write_own_line(console, t::kPrintNotOpened);
    // Why, from an open for appending that creates nothing.
    FileHandle tried(open_existing_for_appending(name));
    if (tried == nullptr) {
      write_reason_line(console, open_failure_reason(name, false));
    }
    return nullptr;
  }
  // A book removed meanwhile is not made again as a print file.
  if (is_the_key_book(console, name, book)) return nullptr;
  FileHandle file(create_exclusive(name));
  if (file == nullptr) {
    const FailureReason why = last_system_reason();
    write_own_line(console, t::kPrintNotCreated);
    write_reason_line(console, why);
    return nullptr;
  }
  write_line_break(console);
  write_text(console, t::kPrintCreated);
  write_visible(console, name);
  write_line_break(console);
  return file;
}

}  // namespace

void view_key(Console& console, ActiveKey& active) {
  show_key(console, active.key);
  show_disorder_hint(console, active.key);
}

void print_key(Console& console, ActiveKey& active) {
  clear_screen(console);
  write_text(console, t::kPrintTitle);
  write_line_break(console);
  write_line_break(console);
  write_text(console, t::kPrintFromFile);
  write_line_break(console);
  write_text(console, t::kPrintRecord);
  write_number(console, active.record_number);
  write_text(console, t::kPrintWithName);
  write_visible(console, active.key.name);
  write_line_break(console);
  write_text(console, t::kPrintFilePrompt);
  flush_console(console);
  discard_line(console);
  const TypedName name = read_typed_name(console);
  if (console.ended) return;
  discard_line(console);

  FileHandle file = open_print_file(console, name, active.book_name);
  if (file == nullptr) return;

  write_line_break(console);
  write_text(console, t::kPrintProcessing);
  write_line_break(console);
  write_line_break(console);
  write_text(console, key_lines(active.key, console.output_charset));
  if (console.out != nullptr) {
    *console.out << std::fixed << std::setprecision(3);
  }
  const std::string block = printed_block(active);
  bool written = write_fully(file.get(), block.data(), block.size());
  show_disorder_hint(console, active.key);
  if (!close_handle(file)) written = false;
  if (!written) write_own_line(console, t::kPrintWriteFailed);
}

}  // namespace tarvosen
