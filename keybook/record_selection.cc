// Selecting the active record: the record is read back from the book, a
// deleted one is refused, and the key is shown.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>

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

namespace {

// Is record n beyond the count? Compared as unsigned numbers: a negative n
// lies beyond the last record.
bool beyond_count(std::int32_t n, std::int32_t count) {
  return n == 0 ||
         static_cast<std::uint32_t>(count) < static_cast<std::uint32_t>(n);
}

// Selects record n from the book open for reading (nullptr: none), whose
// stored size is size (-1: unknown).
std::int32_t select_from_book(Console& console, ActiveKey& active,
                              std::int32_t n, FileHandle book,
                              std::int64_t size, bool name_plain_key) {
  const std::int64_t start = (static_cast<std::int64_t>(n) - 1) * kRecordSize;
  // The count the caller measured may be stale (the book removed or cut
  // meanwhile): a record that is not wholly in the file does not exist.
  WipedString bytes;
  if (book != nullptr && size >= start + kRecordSize) {
    // The record and what a field without its zero byte may run into.
    bytes.resize(static_cast<std::size_t>(
        std::min<std::int64_t>(size - start, 2 * kRecordSize)));
    bytes.resize(read_fully_at(book.get(), start, bytes.data(), bytes.size()));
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

}  // namespace

std::int32_t select_record(Console& console, ActiveKey& active, std::int32_t n,
                           std::int32_t count, bool name_plain_key) {
  if (beyond_count(n, count)) {
    write_text(console, t::kNoSuchRecord);
    return 0;
  }
  // Only a regular file is read; a folder, FIFO or device is refused at
  // once and counts as a book without records.
  FileHandle book(open_for_reading(active.book_name));
  // A regular file: its stored size is its length, asked once.
  const std::int64_t size = book != nullptr ? open_file_size(book.get()) : -1;
  return select_from_book(console, active, n, std::move(book), size,
                          name_plain_key);
}

std::int32_t measure_and_select_record(Console& console, ActiveKey& active,
                                       std::int32_t n) {
  FileHandle book(open_for_reading(active.book_name));
  if (book == nullptr) {
    // Missing (made empty now), no regular file or unreadable: each step
    // on its own, as they tell these apart.
    book_kind_usable(console, active.book_name);
    measure_book(active);
    return select_record(console, active, n, active.record_count);
  }
  // A regular book, opened once: its stored size counts its records, and
  // the record is read from it.
  const std::int64_t size = open_file_size(book.get());
  active.record_count = record_count_of_size(size < 0 ? 0 : size);
  if (beyond_count(n, active.record_count)) {
    write_text(console, t::kNoSuchRecord);
    return 0;
  }
  return select_from_book(console, active, n, std::move(book), size, true);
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
