// Selecting the active record: the record is read back from the book, a
// deleted one is refused, and the key is shown.
#include <cstdint>
#include <fstream>
#include <ios>
#include <limits>

#include "platform/files.h"
#include "console/console.h"
#include "console/key_display.h"
#include "console/readers.h"
#include "keybook/book_dialogues.h"
#include "keybook/keybook_texts.h"
#include "keybook/key_record.h"

namespace {

namespace t = dialogue_texts;

}  // namespace

std::int32_t select_record(Console& console, ActiveKey& active, std::int32_t n,
                           std::int32_t count) {
  // Compared as unsigned numbers: a negative n lies beyond the last record.
  if (n == 0 ||
      static_cast<std::uint32_t>(count) < static_cast<std::uint32_t>(n)) {
    write_text(console, t::kNoSuchRecord);
    return 0;
  }
  std::ifstream book(disk_name(active.book_name), std::ios::binary);
  const std::int64_t start = (static_cast<std::int64_t>(n) - 1) * kRecordSize;
  std::int64_t size = -1;
  if (book) {
    book.seekg(0, std::ios::end);
    size = static_cast<std::int64_t>(book.tellg());
  }
  // The count the caller measured may be stale (the book removed or cut
  // meanwhile): a record that is not wholly in the file does not exist.
  if (!book || size < start + kRecordSize) {
    write_text(console, t::kNoSuchRecord);
    return 0;
  }
  book.seekg(start);
  char head[3] = {0, 0, 0};
  book.read(head, 3);
  if (head[0] == 'n' && head[1] == 'n' && head[2] == 'n') {
    write_line_break(console);
    write_text(console, t::kDeletedRecord);
    active.record_number = 0;
    return 0;
  }
  book.clear();
  book.seekg(start);
  active.record_number = n;
  read_record(console, book, active.key);
  show_key(console, active.key);
  write_text(console, t::kSelectedNumber);
  write_number(console, n);
  write_text(console, t::kSelectedEnd);
  write_line_break(console);
  return active.record_number;
}

void select_command(Console& console, ActiveKey& active) {
  if (active.book_name.empty()) {
    write_text(console, t::kNoBookOpen);
    return;
  }
  write_line_break(console);
  write_text(console, t::kSelectPrompt);
  flush_console(console);
  const std::int32_t n = read_integer(console);
  if (console.ended) return;
  const std::int64_t records = count_records(console, active) / kRecordSize;
  const std::int32_t count =
      records > std::numeric_limits<std::int32_t>::max()
          ? std::numeric_limits<std::int32_t>::max()
          : static_cast<std::int32_t>(records);
  select_record(console, active, n, count);
}
