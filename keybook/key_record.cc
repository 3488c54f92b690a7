// Key record layout and the key-book file primitives. Books are small, so
// the file is accessed byte by byte through std::fstream in binary mode.
#include "keybook/key_record.h"

#include <filesystem>
#include <fstream>
#include <ios>
#include <limits>

#include "console/readers.h"
#include "keybook/keybook_texts.h"
#include "keybook/ten_digit_form.h"
#include "platform/files.h"

namespace {

// Key record layout: field offsets and lengths.
constexpr std::int64_t kNameField = 20;
constexpr std::int64_t kUserKeyField = 65;
constexpr std::int64_t kFirstUserKeyOffset = 20;
[[maybe_unused]] constexpr std::int64_t kFatteningOffset = 670;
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
void append_text_field(std::string& image, const std::string& text,
                       std::size_t field) {
  const std::size_t used = text.size() < field ? text.size() : field - 1;
  image.append(text, 0, used);
  image.push_back('\0');
  image.append(field - used - 1, kTextFill);
}

std::int32_t clamp_count(std::int64_t records) {
  if (records > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(records);
}

// Size of the file open in book, or -1.
std::int64_t book_size(std::fstream& book) {
  book.seekp(0, std::ios::end);
  const std::streamoff end = book.tellp();
  if (!book || end < 0) return -1;
  return static_cast<std::int64_t>(end);
}

// Opens the book for reading. A directory is refused: on some systems it
// opens like a file and reports an absurd size.
bool open_for_reading(const std::string& name, std::ifstream& book) {
  std::error_code error;
  const std::string on_disk = disk_name(name);
  if (name.empty() || std::filesystem::is_directory(on_disk, error)) {
    return false;
  }
  book.open(on_disk, std::ios::binary);
  return book.is_open();
}

std::int64_t readable_size(const std::string& name) {
  std::ifstream book;
  if (!open_for_reading(name, book)) return -1;
  book.seekg(0, std::ios::end);
  const std::streamoff end = book.tellg();
  return end < 0 ? -1 : static_cast<std::int64_t>(end);
}

// One field of the stored record: bytes up to and including the first zero
// byte. The scan never runs further than one record's length, so a record
// without zero bytes costs no more than the record itself.
struct FieldRead {
  std::string text;           // the bytes before the zero byte
  std::int64_t consumed = 0;  // bytes taken, the zero byte included
  bool at_end = false;        // the stream ended before a zero byte
};

FieldRead read_field(std::istream& book) {
  FieldRead field;
  while (field.consumed < kRecordSize) {
    const int c = book.get();
    if (c == std::char_traits<char>::eof()) {
      field.at_end = true;
      break;
    }
    ++field.consumed;
    if (c == 0) break;
    field.text.push_back(static_cast<char>(c));
  }
  return field;
}

bool seek_to(std::istream& book, std::streamoff position) {
  book.seekg(position);
  return static_cast<bool>(book);
}

// Opens the existing book for update (never creating or truncating it) and
// checks that n names an existing record, or the next one when appending is
// allowed. Writes the messages of a refusal.
bool open_for_update(Console& console, const ActiveKey& active,
                     std::int32_t n, bool may_append, std::fstream& book) {
  book.open(disk_name(active.book_name),
            std::ios::in | std::ios::out | std::ios::binary);
  if (!book.is_open()) {
    write_text(console, kBookNotOpened);
    return false;
  }
  const std::int64_t size = book_size(book);
  if (size < 0) {
    write_text(console, kBookNotOpened);
    return false;
  }
  const std::int64_t count = size / kRecordSize;
  const std::int64_t last = may_append ? count + 1 : count;
  if (n < 1 || n > last) {
    write_text(console, kRecordMissing);
    return false;
  }
  return true;
}

bool write_image_at(Console& console, std::fstream& book, std::int32_t n,
                    const std::string& image) {
  book.seekp(static_cast<std::streamoff>(n - 1) * kRecordSize);
  book.write(image.data(), static_cast<std::streamsize>(image.size()));
  book.flush();
  if (!book) {
    write_text(console, kBookNotOpened);
    return false;
  }
  return true;
}

}  // namespace

std::string record_image(Console& console, const MasterKey& key) {
  std::string image;
  image.reserve(static_cast<std::size_t>(kRecordSize));

  if (key.name.size() >= static_cast<std::size_t>(kNameField)) {
    write_text(console, kNameLengthError);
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
  std::string number = disorder.digits;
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

std::int64_t count_records(Console& console, ActiveKey& active) {
  (void)console;
  std::int64_t size = readable_size(active.book_name);
  if (size < 0 && !active.book_name.empty()) {
    // A missing book is created empty, readable by its owner only: it will
    // hold keys in the clear.
    touch_file(active.book_name);
    size = readable_size(active.book_name);
  }
  if (size < 0) size = 0;
  active.record_count = clamp_count(size / kRecordSize);
  return size;
}

void read_record(Console& console, std::istream& book, MasterKey& key) {
  key = MasterKey{};
  const std::streamoff start = book.tellg();
  if (!book || start < 0) return;

  // Name.
  FieldRead field = read_field(book);
  key.name = field.text.substr(0, kNameLength);
  if (field.consumed > kNameField) write_own_line(console, kReadError);
  if (field.at_end || !seek_to(book, start + kNameField)) return;

  // User keys.
  for (int k = 1; k <= 10; ++k) {
    const std::streamoff field_start =
        start + kFirstUserKeyOffset + (k - 1) * kUserKeyField;
    field = read_field(book);
    user_key(key, k) = field.text.substr(0, kUserKeyLength);
    if (field.consumed > kUserKeyField) write_own_line(console, kReadError);
    if (field.at_end || !seek_to(book, field_start + kUserKeyField)) return;
  }

  // Fattening: the ten digits read back as a number.
  field = read_field(book);
  if (field.consumed > kFatteningField) write_own_line(console, kReadError);
  key.fattening = leading_decimal(field.text);
  if (key.fattening == 0.0) write_own_line(console, kConversionError);
  if (field.at_end || !seek_to(book, start + kDisorderOffset)) return;

  // Disorder: digits, '.', sign digit and point text read as one number.
  field = read_field(book);
  if (field.consumed > kFatteningField) write_own_line(console, kReadError);
  key.disorder = leading_decimal(field.text);
  if (key.disorder == 0.0) write_own_line(console, kConversionError);
  if (field.consumed > kDisorderField) write_own_line(console, kReadError);
  if (field.at_end || !seek_to(book, start + kDisorderSignOffset)) return;

  // Sign digit, then the first two characters of the point text.
  const int sign = book.get();
  if (sign == std::char_traits<char>::eof()) return;
  key.disorder_sign = static_cast<std::int32_t>(
      leading_integer(std::string(1, static_cast<char>(sign))));
  std::string point;
  for (int i = 0; i < 2; ++i) {
    const int c = book.get();
    if (c == std::char_traits<char>::eof()) break;
    point.push_back(static_cast<char>(c));
  }
  key.disorder_point = static_cast<std::int32_t>(leading_integer(point));
}

bool write_record(Console& console, ActiveKey& active, std::int32_t n) {
  std::fstream book;
  if (!open_for_update(console, active, n, true, book)) return false;
  return write_image_at(console, book, n, record_image(console, active.key));
}

bool write_record_checked(Console& console, ActiveKey& active,
                          std::int32_t n) {
  if (active.book_name.empty()) {
    write_text(console, kNoBookOpen);
    return false;
  }
  return write_record(console, active, n);
}

bool delete_record(Console& console, ActiveKey& active, std::int32_t n) {
  std::fstream book;
  if (!open_for_update(console, active, n, false, book)) return false;
  return write_image_at(console, book, n, deleted_record_image());
}

std::int32_t find_free_record(Console& console, ActiveKey& active) {
  std::int32_t free = 0;
  const std::int64_t size = readable_size(active.book_name);
  std::ifstream book;
  if (size >= kRecordSize && open_for_reading(active.book_name, book)) {
    const std::int64_t count = size / kRecordSize;
    for (std::int64_t n = 1; n <= count && free == 0; ++n) {
      book.seekg(static_cast<std::streamoff>((n - 1) * kRecordSize));
      std::int64_t marks = 0;
      while (marks < kDeletedMarks && book.get() == kDeletedMark) ++marks;
      if (marks == kDeletedMarks) free = clamp_count(n);
      book.clear();
    }
  }
  write_line_break(console);
  return free;
}
