// The key-book commands of the key menus and the main menu. Each works on the
// live ActiveKey in place and talks through the console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "keybook/master_key.h"

namespace tarvosen {

// Opening and creating a book.
void open_book_prompted(Console& console, ActiveKey& active);
void open_book_named(Console& console, ActiveKey& active,
                     const std::string& name);
// A name that is there but no regular file (a folder, FIFO or device) is
// no key book: writes that on a line of its own and returns false.
bool book_kind_usable(Console& console, const std::string& name);

// Adding records and the field input they share with modification.
void enter_key_fields(Console& console, ActiveKey& active);
void add_records(Console& console, ActiveKey& active);

// Deleting, modifying, listing and searching.
void list_records(Console& console, ActiveKey& active, std::int32_t first,
                  std::int32_t how_many);
void search_book(Console& console, ActiveKey& active,
                 const std::string& pattern);
void delete_command(Console& console, ActiveKey& active);
void modify_command(Console& console, ActiveKey& active);
void list_command(Console& console, ActiveKey& active);
void search_command(Console& console, ActiveKey& active);

// Selecting: returns the selected number, 0 when nothing was selected. A
// selected key that encrypts nothing (judged_to_encrypt_nothing) is named on a
// line after the selection's, unless name_plain_key is false (adding and
// modifying, which have named the key just typed).
std::int32_t select_record(Console& console, ActiveKey& active, std::int32_t n,
                           std::int32_t count, bool name_plain_key = true);
// The trial selection of a start from the command line: the book named in
// active is measured (created empty when missing, no regular file counting
// as no records, book_kind_usable's line told), then record n selected as
// select_record does. A regular book is opened once for both.
std::int32_t measure_and_select_record(Console& console, ActiveKey& active,
                                       std::int32_t n);
void select_command(Console& console, ActiveKey& active);
// What viewing, printing and the runs need first: a book open and a record
// active. Otherwise writes the refusal of the one missing (the book first)
// on a line of its own and returns false.
bool book_and_record_active(Console& console, const ActiveKey& active);

// Viewing and printing the selected key.
void view_key(Console& console, ActiveKey& active);
void print_key(Console& console, ActiveKey& active);

// Out-of-range disorder numbers: the point text of the stored form must fit
// two characters (|x| from 1e-10 up to below 1e99) and the number be finite.
bool disorder_storable(double disorder);
// The storable disorder number nearest to one that is not: +-1e-10 for the
// smaller ones, +-9.999999999e98 for the larger ones (the sign kept). A
// storable number, 0 and NaN come back as they are.
double nearest_storable_disorder(double disorder);

}  // namespace tarvosen
