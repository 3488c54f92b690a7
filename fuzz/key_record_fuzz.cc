// Key records over arbitrary bytes: the record reader on an in-memory
// stream at every record start (a book need not be a multiple of the record
// size), then the book primitives and the listing, search, selection,
// viewing and printing dialogues over a book file holding the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "console/console.h"
#include "fuzz/fuzz_support.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_record.h"
#include "keybook/master_key.h"

namespace tarvosen {

namespace {

constexpr const char* kBook = "libro.tvk";

void require(bool condition) {
  if (!condition) std::abort();
}

// A key read back must fit its fields, store as one whole record and read
// back with the same texts.
void check_key(const MasterKey& key) {
  require(key.name.size() <= kNameLength);
  for (int k = 1; k <= 10; ++k)
    require(user_key(key, k).size() <= kUserKeyLength);

  std::ostringstream out;
  std::istringstream no_input;
  Console console = make_console(no_input, out);
  const std::string image(record_image(console, key));
  require(image.size() == static_cast<std::size_t>(kRecordSize));

  std::istringstream stored(image);
  MasterKey again;
  read_record(console, stored, again);
  require(again.name == key.name);
  for (int k = 1; k <= 10; ++k) require(user_key(again, k) == user_key(key, k));
}

// Four small numbers taken from the last bytes of the input.
std::uint32_t tail_byte(const std::uint8_t* data, std::size_t size,
                        std::size_t back) {
  return back < size ? data[size - 1 - back] : 0;
}

}  // namespace

}  // namespace tarvosen

using namespace tarvosen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const auto emptied = fuzz_support::start_empty();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto record = static_cast<std::size_t>(kRecordSize);

  // The reader over a stream, at every record start and past the end.
  {
    std::ostringstream out;
    std::istringstream no_input;
    Console console = make_console(no_input, out);
    std::istringstream book(bytes);
    for (std::size_t start = 0; start <= size; start += record) {
      book.clear();
      book.seekg(static_cast<std::streamoff>(start));
      MasterKey key;
      key.name = "previo";
      read_record(console, book, key);
      check_key(key);
    }
  }

  // The primitives over a book file of the same bytes.
  fuzz_support::write_bytes(kBook, data, size);
  std::ostringstream& out = fuzz_support::emptied_output();
  std::istringstream input("\n\n\n\n\nimpreso.txt\n\n\n\n");
  Console console = make_console(input, out);
  ActiveKey active;
  active.book_name = kBook;
  require(measure_book(active) == static_cast<std::int64_t>(size));
  const std::size_t whole = size / record;
  require(active.record_count == static_cast<std::int32_t>(whole));

  const std::int32_t free = find_free_record(console, active);
  std::size_t expected_free = 0;
  for (std::size_t n = 1; n <= whole && expected_free == 0; ++n) {
    const char* at = bytes.data() + (n - 1) * record;
    std::size_t marks = 0;
    while (marks < record - 1 && at[marks] == 'n') ++marks;
    if (marks == record - 1) expected_free = n;
  }
  require(free == static_cast<std::int32_t>(expected_free));

  // Listing and searching as the key menus call them.
  const auto first = static_cast<std::int32_t>(tail_byte(data, size, 0) % 8);
  const auto how_many = static_cast<std::int32_t>(tail_byte(data, size, 1) % 5);
  list_records(console, active, first, how_many);
  const std::size_t pattern_length = tail_byte(data, size, 2) % 12;
  const std::size_t pattern_start =
      size > pattern_length
          ? tail_byte(data, size, 3) * 7 % (size - pattern_length + 1)
          : 0;
  const std::string pattern =
      bytes.substr(pattern_start < size ? pattern_start : 0, pattern_length);
  // Every occurrence of the pattern in the book is reported once.
  const std::size_t before = out.view().size();
  search_book(console, active, pattern);
  if (!pattern.empty()) {
    std::size_t expected = 0;
    for (std::size_t at = bytes.find(pattern); at != std::string::npos;
         at = bytes.find(pattern, at + 1)) {
      ++expected;
    }
    const std::string_view reported = out.view().substr(before);
    const std::string lead = "Localizado:-se ha encontrado en la posicion_ ";
    std::size_t found = 0;
    for (std::size_t at = reported.find(lead); at != std::string::npos;
         at = reported.find(lead, at + 1)) {
      ++found;
    }
    require(found == expected);
  }

  // Selecting a record, then showing and printing it.
  const auto n = static_cast<std::int32_t>(whole == 0 ? 1 : 1 + first % whole);
  const std::int32_t selected =
      select_record(console, active, n, active.record_count);
  require(selected == 0 || selected == n);
  if (selected != 0) {
    check_key(active.key);
    view_key(console, active);
    print_key(console, active);
  }
  return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::set_up();
  return 0;
}
