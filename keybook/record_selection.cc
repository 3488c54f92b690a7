// Selecting the active record: the record is read back from the book, a
// deleted one is refused, and the key is shown.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/readers.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_display.h"
#include "keybook/key_record.h"
#include "keybook/keybook_texts.h"
#include "platform/files.h"
#include "platform/files_replacement.h"

namespace tarvosen {

namespace {

namespace t = keybook_texts;

}  // namespace

bool book_and_record_active(Console& console, const ActiveKey& active) {
  if (active.book_name.empty()) {
    write_own_line(console, t::kNoBookOpen);
    return false;
  }
  if (active.record_number == 0) {
    write_own_line(console, t::kNoRecordActive);
    return false;
  }
  return true;
}

std::int32_t select_record(Console& console, ActiveKey& active, std::int32_t n,
                           std::int32_t count, bool name_plain_key) {
  // Compared as unsigned numbers: a negative n lies beyond the last record.
  if (n == 0 ||
      static_cast<std::uint32_t>(count) < static_cast<std::uint32_t>(n)) {
    write_text(console, t::kNoSuchRecord);
    return 0;
  }
  // Only a regular file is read; a folder, FIFO or device is refused at
  // once and counts as a book without records.
  FileHandle book(open_for_reading(active.book_name));
  const std::int64_t start = (static_cast<std::int64_t>(n) - 1) * kRecordSize;
  // A regular file: its stored size is its length, asked once.
  const std::int64_t size = book != nullptr ? open_file_size(book.get()) : -1;
  // The count the caller measured may be stale (the book removed or cut
  // meanwhile): a record that is not wholly in the file does not exist.
  WipedString bytes;
  if (size >= start + kRecordSize && seek_file(book.get(), start)) {
    // The record and what a field without its zero byte may run into.
    bytes.resize(static_cast<std::size_t>(
        std::min<std::int64_t>(size - start, 2 * kRecordSize)));
    bytes.resize(read_fully(book.get(), bytes.data(), bytes.size()));
  }
  book.reset();
  if (bytes.size() < static_cast<std::size_t>(kRecordSize)) {
    write_text(console, t::kNoSuchRecord);
    return 0;
  }
  if (bytes.compare(0, 3, "nnn") == 0) {
    write_line_break(console);
    write_text(console, t::kDeletedRecord);
    active.record_number = 0;
    return 0;
  }
  active.record_number = n;
  read_record_bytes(console, bytes, active.key);
  show_key(console, active.key);
  write_text(console, t::kSelectedNumber);
  write_number(console, n);
  write_text(console, t::kSelectedEnd);
  write_line_break(console);
  // As read back, so a record of zero bytes (no keys, numbers read as 0)
  // is named too.
  if (name_plain_key && judged_to_encrypt_nothing(active.key)) {
    write_text(console, t::kKeyEncryptsNothing);
    write_line_break(console);
  }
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
  select_record(console, active, n, measured_record_count(active));
}

}  // namespace tarvosen
