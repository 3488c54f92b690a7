// Record maintenance: deleting, modifying, listing records as stored and
// searching the raw bytes of the book.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/readers.h"
#include "console/visible_text.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_record.h"
#include "keybook/keybook_texts.h"
#include "platform/files.h"

namespace tarvosen {

namespace {

namespace t = keybook_texts;

constexpr std::size_t kSearchChunk = std::size_t{1} << 20;

// The decimal digits of value, written at the end of digits.
std::string_view decimal(std::uint64_t value, char (&digits)[20]) {
  char* first = std::end(digits);
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return {first, static_cast<std::size_t>(std::end(digits) - first)};
}

// The text of one search report after its line break, the position in the
// book and the record it falls in, built in place and written in one piece:
// a search that finds a pattern at every byte of a large book writes a line
// per byte.
void write_found(Console& console, std::int64_t position) {
  char line[t::kFound.size() + t::kFoundRecord.size() + 2 * 20];
  std::size_t used = 0;
  const auto put = [&line, &used](std::string_view piece) {
    std::memcpy(line + used, piece.data(), piece.size());
    used += piece.size();
  };
  char digits[20];
  const auto at = static_cast<std::uint64_t>(position);
  put(t::kFound);
  put(decimal(at, digits));
  put(t::kFoundRecord);
  put(decimal(at / kRecordSize + 1, digits));
  write_text(console, std::string_view(line, used));
}

// Field lengths of a stored record, each listed on a line of its own.
constexpr std::size_t kFieldLengths[] = {20, 65, 65, 65, 65, 65, 65,
                                         65, 65, 65, 65, 15, 20};

void prompt(Console& console, std::string_view text) {
  write_line_break(console);
  write_text(console, text);
  flush_console(console);
}

// Reads a record number; 0 when the input ended. A number outside the book
// is not refused here: the dialogue asks its questions as always, and the
// refusal comes where the book would be written.
std::int32_t read_record_number(Console& console) {
  const std::int32_t n = read_integer(console);
  return console.ended ? 0 : n;
}

// Writes the stored bytes of one record, field by field.
void write_stored_record(Console& console, const char* bytes,
                         std::size_t size) {
  std::size_t at = 0;
  for (const std::size_t length : kFieldLengths) {
    if (at >= size) break;
    const std::size_t take = std::min(length, size - at);
    write_visible(console, std::string_view(bytes + at, take));
    write_line_break(console);
    at += take;
  }
}

// list_records, keeping the stored bytes of the last record shown in shown
// (when given; left as it was when no record is shown).
void list_records_shown(Console& console, ActiveKey& active, std::int32_t first,
                        std::int32_t how_many, WipedString* shown) {
  const std::int32_t total = measured_record_count(active);
  write_line_break(console);
  write_text(console, t::kBookRecordsHeader);
  write_visible(console, active.book_name);
  write_text(console, t::kBookRecordsHeaderEnd);
  write_number(console, total);
  write_line_break(console);

  // Only a regular file is read; a folder, FIFO or device is refused at
  // once and shows nothing past the header.
  FileHandle book(open_for_reading(active.book_name));
  WipedVector<char> record(static_cast<std::size_t>(kRecordSize));
  std::int64_t i = first;
  for (std::int32_t turn = 0; turn < how_many && book != nullptr; ++turn) {
    const std::int32_t count = measured_record_count(active);
    // Nothing lies beyond the last record: later turns would show nothing.
    if (i > count) break;
    // A turn before record 1 has no record to show, yet it is a turn of the
    // listing: it writes nothing of a record and still pauses.
    if (i >= 1) {
      std::size_t got = 0;
      if (seek_file(book.get(), (i - 1) * kRecordSize)) {
        got = read_fully(book.get(), record.data(), record.size());
      }
      write_text(console, t::kRecordLabel);
      write_number(console, i);
      write_text(console, t::kRecordLabelEnd);
      write_stored_record(console, record.data(), got);
      if (shown != nullptr) shown->assign(record.data(), got);
    }
    ++i;
    if (how_many > 1) {
      if (turn == 0) discard_line(console);
      write_line_break(console);
      write_text(console, t::kPressReturn);
      write_line_break(console);
      flush_console(console);
      read_line(console);
      if (console.ended) break;
    }
  }
  book.reset();
  write_line_break(console);
}

}  // namespace

void list_records(Console& console, ActiveKey& active, std::int32_t first,
                  std::int32_t how_many) {
  list_records_shown(console, active, first, how_many, nullptr);
}

void search_book(Console& console, ActiveKey& active,
                 const std::string& pattern) {
  FileHandle book(open_for_reading(active.book_name));
  if (book == nullptr) {
    write_text(console, t::kFileNotOpened);
    write_line_break(console);
    return;
  }
  const std::size_t length = pattern.size();
  if (length > 0) {
    // Chunks of the file; the last length - 1 bytes of a chunk stay at the
    // front of the buffer so that an occurrence across chunks is found. A
    // book smaller than a chunk is read in one piece of its own size.
    const std::int64_t book_size = file_length(book.get());
    const std::size_t chunk =
        book_size >= 0 && book_size < static_cast<std::int64_t>(kSearchChunk)
            ? static_cast<std::size_t>(book_size) + 1
            : kSearchChunk;
    WipedVector<char> buffer(chunk + length);
    std::size_t held = 0;
    std::int64_t base = 0;  // file position of buffer[0]
    for (;;) {
      const std::size_t got =
          read_fully(book.get(), buffer.data() + held, buffer.size() - held);
      held += got;
      if (held >= length) {
        const std::string_view bytes(buffer.data(), held);
        for (std::size_t at = bytes.find(pattern); at != std::string_view::npos;
             at = bytes.find(pattern, at + 1)) {
          write_line_break(console);
          write_found(console, base + static_cast<std::int64_t>(at));
        }
        const std::size_t keep = length - 1;
        std::memmove(buffer.data(), buffer.data() + held - keep, keep);
        base += static_cast<std::int64_t>(held - keep);
        held = keep;
      }
      if (got == 0) break;
    }
  }
  book.reset();
  write_line_break(console);
}

void delete_command(Console& console, ActiveKey& active) {
  if (active.book_name.empty()) {
    write_text(console, t::kNoBookOpen);
    return;
  }
  prompt(console, t::kDeletePrompt);
  const std::int32_t n = read_record_number(console);
  if (n == 0) return;
  write_line_break(console);
  // What the user is shown is what the record must still hold when it is
  // deleted.
  WipedString shown;
  list_records_shown(console, active, n, 1, &shown);
  write_line_break(console);
  write_text(console, t::kDeleteQuestion);
  write_number(console, n);
  write_text(console, t::kYesNo);
  flush_console(console);
  discard_line(console);
  const char answer = read_answer(console);
  if (console.ended || !is_yes(answer)) return;
  // A number outside the book, or a book that cannot be written, is
  // refused only now, after the question was asked and answered: a script
  // of answers stays in step with the dialogue.
  const RecordRewrite deleted = delete_shown_record(console, active, n, shown);
  if (deleted == RecordRewrite::written) {
    write_line_break(console);
    write_text(console, t::kDeleted);
    write_line_break(console);
  } else if (deleted == RecordRewrite::failed) {
    // The refusal is written: " Error no se ha abierto el fichero" or the
    // missing-record message. A record changed meanwhile has had its line.
    write_line_break(console);
    write_text(console, t::kNotDeleted);
    write_line_break(console);
  }
}

void modify_command(Console& console, ActiveKey& active) {
  if (active.book_name.empty()) {
    write_text(console, t::kNoBookOpen);
    return;
  }
  prompt(console, t::kModifyPrompt);
  const std::int32_t n = read_record_number(console);
  if (n == 0) return;
  // What the user is shown is what the record must still hold when the
  // new fields are written.
  WipedString shown;
  list_records_shown(console, active, n, 1, &shown);
  write_text(console, t::kModifyQuestion);
  write_number(console, n);
  write_text(console, t::kYesNo);
  flush_console(console);
  const char answer = read_character(console);
  if (console.ended || !is_yes(answer)) return;
  const MasterKey before = active.key;
  enter_key_fields(console, active);
  if (console.ended) return;
  // Refused only now, after every question was asked and answered (see
  // delete_command): a number outside the book or a book that cannot be
  // written.
  // Only existing records are modified; the next number is not appended.
  const bool exists = n >= 1 && n <= measured_record_count(active);
  if (!exists) write_text(console, t::kNoSuchRecord);
  const RecordRewrite rewrite = exists
                                    ? rewrite_record(console, active, n, shown)
                                    : RecordRewrite::changed;
  if (rewrite == RecordRewrite::changed) {
    // Nothing was stored: keep the key that matches the selection.
    active.key = before;
    return;
  }
  // Written or not (a book that cannot be written), the record is selected
  // as it is stored, with the selection's messages; a key written is the
  // one just typed, already named if it encrypts nothing.
  const std::int32_t count = measured_record_count(active);
  select_record(console, active, n, count, rewrite != RecordRewrite::written);
}

void list_command(Console& console, ActiveKey& active) {
  if (active.book_name.empty()) {
    write_text(console, t::kNoBookOpenList);
    return;
  }
  // Both numbers are asked whatever the first one is: records past the end
  // of the book are simply not shown. Only a count below 1 is refused, once
  // both answers were read.
  prompt(console, t::kFirstRecordPrompt);
  const std::int32_t first = read_record_number(console);
  if (console.ended) return;
  prompt(console, t::kListingsPrompt);
  const std::int32_t how_many = read_integer(console);
  if (console.ended) return;
  if (how_many < 1) {
    write_own_line(console, t::kBadListingCount);
    return;
  }
  write_line_break(console);
  list_records(console, active, first, how_many);
}

void search_command(Console& console, ActiveKey& active) {
  if (active.book_name.empty()) {
    write_text(console, t::kNoBookOpen);
    return;
  }
  prompt(console, t::kPatternPrompt);
  const std::string pattern = read_word(console);
  if (console.ended) return;
  search_book(console, active, pattern);
}

}  // namespace tarvosen
