// Key record layout and the key-book file primitives. Books are small; each
// operation opens the book by name and closes it again. Only regular files
// are opened: a folder, FIFO or device is refused at once.
#include "keybook/key_record.h"

#include <algorithm>
#include <cstdio>
#include <ios>
#include <limits>
#include <memory>
#include <sstream>

#include "console/readers.h"
#include "keybook/keybook_texts.h"
#include "keybook/ten_digit_form.h"
#include "platform/book_lock.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/files_replacement.h"

namespace tarvosen {

namespace {

namespace t = keybook_texts;

// Key record layout: field offsets and lengths.
constexpr std::int64_t kNameField = 20;
constexpr std::int64_t kUserKeyField = 65;
constexpr std::int64_t kFirstUserKeyOffset = 20;
constexpr std::int64_t kFatteningOffset = 670;
constexpr std::int64_t kFatteningField = 15;
constexpr std::int64_t kDisorderOffset = 685;
constexpr std::int64_t kDisorderField = 20;
constexpr std::int64_t kDisorderSignOffset = 696;
constexpr std::int64_t kDeletedMarks = 704;

constexpr char kTextFill = '_';
constexpr char kFatteningFill = ',';
constexpr char kDisorderFill = '-';
constexpr char kDeletedMark = 'n';

// A text field: the characters, one zero byte, fill to the field length.
void append_text_field(WipedString& image, std::string_view text,
                       std::size_t field) {
  const std::size_t used = text.size() < field ? text.size() : field - 1;
  image.append(text.substr(0, used));
  image.push_back('\0');
  image.append(field - used - 1, kTextFill);
}

std::int32_t clamp_count(std::int64_t records) {
  if (records > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(records);
}

// Size of the book, -1 when it cannot be read. Only a regular file is
// read: a folder, FIFO or device is refused at once, never waited on. Its
// stored size is its length, asked once: no seek to its end and back,
// which through the stream reads its first block too.
std::int64_t readable_size(const std::string& name) {
  const FileHandle book(open_for_reading(name));
  if (book == nullptr) return -1;
  return open_file_size(book.get());
}

// One field of the stored record: bytes up to and including the first zero
// byte. The scan never runs further than one record's length, so a record
// without zero bytes costs no more than the record itself.
struct FieldRead {
  std::string_view text;      // the bytes before the zero byte, in place
  std::int64_t consumed = 0;  // bytes taken, the zero byte included
};

// The field at offset of the bytes read from a record's start. A field
// that starts past the end of the bytes reads as empty; a field cut by the
// end holds what was there.
FieldRead read_field(std::string_view bytes, std::size_t offset) {
  FieldRead field;
  if (offset >= bytes.size()) return field;
  // At most the longest a field can be, then the text up to its zero byte;
  // every field is read from its own offset, so reading past the zero byte
  // moves nothing that matters.
  const std::string_view window =
      bytes.substr(offset, static_cast<std::size_t>(kRecordSize));
  const std::size_t zero = window.find('\0');
  field.text = window.substr(0, zero);
  field.consumed = zero == std::string_view::npos
                       ? static_cast<std::int64_t>(window.size())
                       : static_cast<std::int64_t>(zero) + 1;
  return field;
}

// A book held under its lock: on every way out what was written is
// flushed, the lock given up and the book closed, in that order.
struct UnlockingCloser {
  void operator()(std::FILE* book) const {
    std::fflush(book);
    unlock_book(book);
    FileCloser{}(book);
  }
};
using LockedBook = std::unique_ptr<std::FILE, UnlockingCloser>;

// Opens the existing book for update (never creating or truncating it; only
// a regular file), takes its lock and measures it under the lock. Empty
// when it cannot be opened or the lock cannot be had within the wait; a
// lock that another process kept all that time is said on a line of its
// own, before the caller's refusal.
LockedBook open_locked(Console& console, const std::string& name,
                       std::int64_t& size, FailureReason* why = nullptr) {
  FileHandle book(open_existing_regular_for_update(name));
  if (book == nullptr) {
    if (why != nullptr) *why = open_failure_reason(name, false);
    return nullptr;
  }
  const BookLock lock = lock_book(book.get());
  if (lock == BookLock::busy) write_own_line(console, t::kBookBusy);
  if (lock != BookLock::held || (size = file_length(book.get())) < 0) {
    return nullptr;
  }
  return LockedBook(book.release());
}

// Gives up the lock and closes now; false when what was written did not
// reach the file.
bool close_locked(LockedBook& book) {
  const bool flushed = std::fflush(book.get()) == 0;
  unlock_book(book.get());
  FileHandle unlocked(book.release());
  return close_handle(unlocked) && flushed;
}

// The locked book for writing record n, which must name an existing record,
// or the next one when appending is allowed. Writes the messages of a
// refusal.
LockedBook open_for_update(Console& console, const ActiveKey& active,
                           std::int32_t n, bool may_append,
                           std::int64_t& size) {
  FailureReason why;
  LockedBook book = open_locked(console, active.book_name, size, &why);
  if (book == nullptr) {
    write_text(console, t::kBookNotOpened);
    write_reason_line(console, why);
    return nullptr;
  }
  const std::int64_t count = size / kRecordSize;
  const std::int64_t last = may_append ? count + 1 : count;
  if (n < 1 || n > last) {
    close_locked(book);
    write_text(console, t::kRecordMissing);
    return nullptr;
  }
  return book;
}

// Number of the first whole record of the open book whose first 704 bytes
// are all 'n'; 0 when none.
std::int32_t free_slot_in(std::FILE* book, std::int64_t size) {
  const std::int64_t count = size / kRecordSize;
  WipedString marks(static_cast<std::size_t>(kDeletedMarks), '\0');
  for (std::int64_t n = 1; n <= count; ++n) {
    if (!seek_file(book, (n - 1) * kRecordSize)) break;
    if (read_fully(book, marks.data(), marks.size()) != marks.size()) break;
    if (marks.find_first_not_of(kDeletedMark) == std::string::npos) {
      return clamp_count(n);
    }
  }
  return 0;
}

// The stored bytes of record n of the open book (fewer where the book
// ends inside it, none past its end).
WipedString stored_bytes(std::FILE* book, std::int64_t size, std::int32_t n) {
  const std::int64_t start = (static_cast<std::int64_t>(n) - 1) * kRecordSize;
  WipedString bytes;
  if (n < 1 || start >= size || !seek_file(book, start)) return bytes;
  bytes.resize(static_cast<std::size_t>(
      std::min<std::int64_t>(size - start, kRecordSize)));
  bytes.resize(read_fully(book, bytes.data(), bytes.size()));
  return bytes;
}

// Writes image as record n of the open book, size bytes long, and makes it
// reach the device: the whole record in one write at its offset, past the
// stream, so that no buffer boundary splits it into two. A write that fails
// or stores only part of the record puts the book back as it was: the
// bytes that stood there are written back and a grown book is cut to its
// earlier length, so no half record is ever left behind.
bool put_record(std::FILE* book, std::int64_t size, std::int32_t n,
                std::string_view image, FailureReason& why) {
  const std::int64_t start = (static_cast<std::int64_t>(n) - 1) * kRecordSize;
  WipedString earlier;
  if (start < size) {
    earlier = stored_bytes(book, size, n);
    if (earlier.size() != static_cast<std::size_t>(std::min<std::int64_t>(
                              size - start, kRecordSize))) {
      return false;
    }
  }
  if (write_whole_at(book, start, image.data(), image.size()) &&
      sync_to_device(book)) {
    return true;
  }
  why = last_system_reason();
  std::clearerr(book);
  // Putting the book back is all that is left to try: the write's failure
  // is told already (why), and a step of this that fails too has nothing
  // further to fall back on.
  if (!earlier.empty()) {
    (void)write_whole_at(book, start, earlier.data(), earlier.size());
  }
  if (start + static_cast<std::int64_t>(image.size()) > size) {
    (void)current_file_system().truncate(book, size);
  }
  (void)sync_to_device(book);
  return false;
}

// The line of a record that another process changed since it was shown.
void write_record_changed(Console& console, std::int32_t n,
                          std::string_view end) {
  write_line_break(console);
  write_text(console, t::kRecordChanged);
  write_number(console, n);
  write_text(console, end);
  write_line_break(console);
}

// Writes the image as record n and closes the book.
bool write_image_at(Console& console, LockedBook& book, std::int64_t size,
                    std::int32_t n, std::string_view image) {
  FailureReason why;
  bool written = put_record(book.get(), size, n, image, why);
  if (!close_locked(book)) {
    if (written) why = last_system_reason();
    written = false;
  }
  if (!written) {
    write_text(console, t::kBookNotOpened);
    write_reason_line(console, why);
    return false;
  }
  return true;
}

}  // namespace

WipedString record_image(Console& console, const MasterKey& key) {
  WipedString image;
  image.reserve(static_cast<std::size_t>(kRecordSize));

  if (key.name.size() >= static_cast<std::size_t>(kNameField)) {
    write_text(console, t::kNameLengthError);
  }
  append_text_field(image, key.name, static_cast<std::size_t>(kNameField));
  for (int k = 1; k <= 10; ++k) {
    append_text_field(image, user_key(key, k),
                      static_cast<std::size_t>(kUserKeyField));
  }

  const TenDigitForm fattening = ten_digit_form(key.fattening);
  image += fattening.digits;
  image.push_back('\0');
  image.append(4, kFatteningFill);

  const TenDigitForm disorder = ten_digit_form(key.disorder);
  WipedString number(disorder.digits);
  number += '.';
  number += disorder.negative ? '1' : '0';
  number += std::to_string(disorder.point);
  // The point text always fits: at most four characters for a double.
  const auto field = static_cast<std::size_t>(kDisorderField);
  if (number.size() > field - 1) number.resize(field - 1);
  image += number;
  image.push_back('\0');
  image.append(field - number.size() - 1, kDisorderFill);
  return image;
}

std::string deleted_record_image() {
  std::string image(static_cast<std::size_t>(kDeletedMarks), kDeletedMark);
  image.push_back('\0');
  return image;
}

bool create_book_if_missing(const std::string& name) {
  // Links are followed: a link to a missing file creates that file. Any
  // entry that is there (a folder, FIFO or device too) is left alone.
  if (name.empty() || target_exists(name)) return false;
  // Readable by its owner only: it will hold keys in the clear.
  return touch_file(name);
}

std::int64_t measure_book(ActiveKey& active) {
  std::int64_t size = readable_size(active.book_name);
  if (size < 0 && create_book_if_missing(active.book_name)) {
    size = readable_size(active.book_name);
  }
  if (size < 0) size = 0;
  active.record_count = record_count_of_size(size);
  return size;
}

std::int32_t record_count_of_size(std::int64_t size) {
  return clamp_count(size / kRecordSize);
}

std::int32_t measured_record_count(ActiveKey& active) {
  measure_book(active);
  return active.record_count;
}

void read_record(Console& console, std::istream& book, MasterKey& key) {
  const std::streamoff start = book.tellg();
  if (!book || start < 0) {
    key = MasterKey{};
    return;
  }
  // One read of the record and of what its last field may run into when it
  // has no zero byte; the fields are then taken from those bytes, which are
  // cleared once they are in the key.
  char read[2 * kRecordSize];
  book.read(read, sizeof read);
  const std::string_view bytes(
      read,
      static_cast<std::size_t>(std::max<std::streamsize>(book.gcount(), 0)));
  book.clear();
  read_record_bytes(console, bytes, key);
  wipe_memory(read, sizeof read);
}

void read_record_bytes(Console& console, std::string_view bytes,
                       MasterKey& key) {
  key = MasterKey{};
  const auto at = [](std::int64_t offset) {
    return static_cast<std::size_t>(offset);
  };

  // Field by field, each from its own offset: a read error or the end of
  // the book inside one field never stops the reading of the next.
  FieldRead field = read_field(bytes, 0);
  key.name = field.text.substr(0, kNameLength);
  if (field.consumed > kNameField) write_own_line(console, t::kReadError);

  for (int k = 1; k <= 10; ++k) {
    field =
        read_field(bytes, at(kFirstUserKeyOffset + (k - 1) * kUserKeyField));
    user_key(key, k) = field.text.substr(0, kUserKeyLength);
    if (field.consumed > kUserKeyField) write_own_line(console, t::kReadError);
  }

  // Fattening: the ten digits read back as a number.
  field = read_field(bytes, at(kFatteningOffset));
  if (field.consumed > kFatteningField) write_own_line(console, t::kReadError);
  key.fattening = leading_decimal(std::string(field.text));
  if (key.fattening == 0.0) write_own_line(console, t::kConversionError);

  // Disorder: digits, '.', sign digit and point text read as one number.
  field = read_field(bytes, at(kDisorderOffset));
  if (field.consumed > kFatteningField) write_own_line(console, t::kReadError);
  key.disorder = leading_decimal(std::string(field.text));
  if (key.disorder == 0.0) write_own_line(console, t::kConversionError);
  if (field.consumed > kDisorderField) write_own_line(console, t::kReadError);

  // Sign digit, then the first two characters of the point text.
  // Past the end of the book they read as empty.
  const std::string_view sign_and_point =
      at(kDisorderSignOffset) < bytes.size()
          ? bytes.substr(at(kDisorderSignOffset), 3)
          : std::string_view();
  key.disorder_sign = static_cast<std::int32_t>(
      leading_integer(std::string(sign_and_point.substr(0, 1))));
  const std::string point = sign_and_point.size() > 1
                                ? std::string(sign_and_point.substr(1))
                                : std::string();
  key.disorder_point = static_cast<std::int32_t>(leading_integer(point));
}

MasterKey stored_key(const MasterKey& key) {
  std::istringstream no_input;
  std::ostringstream unheard;
  Console quiet = make_console(no_input, unheard);
  MasterKey stored;
  read_record_bytes(quiet, record_image(quiet, key), stored);
  return stored;
}

bool write_record(Console& console, ActiveKey& active, std::int32_t n) {
  std::int64_t size = 0;
  LockedBook book = open_for_update(console, active, n, true, size);
  if (book == nullptr) return false;
  return write_image_at(console, book, size, n,
                        record_image(console, active.key));
}

bool write_record_checked(Console& console, ActiveKey& active, std::int32_t n) {
  if (active.book_name.empty()) {
    write_text(console, t::kNoBookOpen);
    return false;
  }
  return write_record(console, active, n);
}

bool delete_record(Console& console, ActiveKey& active, std::int32_t n) {
  std::int64_t size = 0;
  LockedBook book = open_for_update(console, active, n, false, size);
  if (book == nullptr) return false;
  return write_image_at(console, book, size, n, deleted_record_image());
}

std::int32_t find_free_record(Console& console, ActiveKey& active) {
  std::int32_t free = 0;
  if (const FileHandle book(open_for_reading(active.book_name));
      book != nullptr) {
    free = free_slot_in(book.get(), file_length(book.get()));
  }
  write_line_break(console);
  return free;
}

AddedRecord add_record(Console& console, ActiveKey& active) {
  AddedRecord added;
  // The free-slot search and the write that follows are one step under the
  // book's lock: another process cannot take the slot in between.
  // A book removed meanwhile is made again, as measuring it makes it.
  // Whether it was made here does not matter: the locked open that follows
  // tells whether there is a book to write.
  (void)create_book_if_missing(active.book_name);
  // The line break the free-slot search ends with comes first: a lock kept
  // elsewhere is then said just before the refusal.
  write_line_break(console);
  std::int64_t size = 0;
  FailureReason why;
  LockedBook book = open_locked(console, active.book_name, size, &why);
  const std::int32_t free =
      book != nullptr ? free_slot_in(book.get(), size) : 0;
  if (book == nullptr) {
    write_text(console, t::kBookNotOpened);
    write_reason_line(console, why);
    return added;
  }
  const std::int64_t count = size / kRecordSize;
  if (free == 0 && count >= std::numeric_limits<std::int32_t>::max()) {
    close_locked(book);
    return added;
  }
  const std::int32_t n = free != 0 ? free : clamp_count(count + 1);
  if (!write_image_at(console, book, size, n,
                      record_image(console, active.key))) {
    return added;
  }
  added.number = n;
  added.count = free != 0 ? clamp_count(count) : measured_record_count(active);
  return added;
}

RecordRewrite rewrite_record(Console& console, ActiveKey& active,
                             std::int32_t n, std::string_view shown) {
  std::int64_t size = 0;
  FailureReason why;
  LockedBook book = open_locked(console, active.book_name, size, &why);
  if (book == nullptr) {
    write_text(console, t::kBookNotOpened);
    write_reason_line(console, why);
    return RecordRewrite::failed;
  }
  // Read again under the lock: another process may have changed the record
  // while the user typed its new fields.
  if (n < 1 || n > size / kRecordSize ||
      stored_bytes(book.get(), size, n) != shown) {
    close_locked(book);
    write_record_changed(console, n, t::kRecordChangedEnd);
    return RecordRewrite::changed;
  }
  return write_image_at(console, book, size, n,
                        record_image(console, active.key))
             ? RecordRewrite::written
             : RecordRewrite::failed;
}

RecordRewrite delete_shown_record(Console& console, ActiveKey& active,
                                  std::int32_t n, std::string_view shown) {
  std::int64_t size = 0;
  LockedBook book = open_for_update(console, active, n, false, size);
  if (book == nullptr) return RecordRewrite::failed;
  // Read again under the lock: another process may have deleted the record
  // and put another key in its slot while the user was asked.
  if (stored_bytes(book.get(), size, n) != shown) {
    close_locked(book);
    write_record_changed(console, n, t::kRecordChangedDeleteEnd);
    return RecordRewrite::changed;
  }
  return write_image_at(console, book, size, n, deleted_record_image())
             ? RecordRewrite::written
             : RecordRewrite::failed;
}

}  // namespace tarvosen
