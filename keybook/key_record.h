// Key record layout and the key-book file primitives. A key book is a plain
// file of 705-byte records, every field stored as text; record n starts at
// byte (n - 1) * 705.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "console/console.h"
#include "keybook/master_key.h"

namespace tarvosen {

inline constexpr std::int64_t kRecordSize = 705;

// The 705 bytes of a key as stored; writes "error de longitud en nombre" when
// the name is 20 characters or more (it is then stored cut to 19).
WipedString record_image(Console& console, const MasterKey& key);

// The deleted-record image: 704 'n' and a zero byte.
std::string deleted_record_image();

// Creates the book empty (owner-only) when nothing of that name exists;
// true when it was created. A folder, FIFO or device is left alone.
[[nodiscard]] bool create_book_if_missing(const std::string& name);

// The records a book of size bytes holds: size / 705, held to the 32-bit
// range.
std::int32_t record_count_of_size(std::int64_t size);
// Measures the book: opens it (creating it empty if missing), sets
// record_count to size / 705 (held to the 32-bit range) and returns its size
// in bytes. A book that cannot be read (not a regular file, no permission)
// measures 0 bytes.
std::int64_t measure_book(ActiveKey& active);
// The same measurement; returns the record count it set.
std::int32_t measured_record_count(ActiveKey& active);

// Reads one record from the stream's current position (the record's first
// byte) into key, with the read and conversion messages.
void read_record(Console& console, std::istream& book, MasterKey& key);
// The same from the bytes of a record (and what follows it in the book),
// read already.
void read_record_bytes(Console& console, std::string_view bytes,
                       MasterKey& key);

// The key as the book gives it back once written (a fattening of 123 as
// 1230000000, the disorder sign and point set), without any message: what
// the stages will see of a key just typed.
MasterKey stored_key(const MasterKey& key);

// Writes active.key as record n (n = count + 1 appends); the book must exist.
// Returns false after " Error no se ha abierto el fichero".
[[nodiscard]] bool write_record(Console& console, ActiveKey& active,
                                std::int32_t n);
// The same after checking that a book is open (used when adding).
[[nodiscard]] bool write_record_checked(Console& console, ActiveKey& active,
                                        std::int32_t n);

// Overwrites record n with the deleted-record image; false when the book
// cannot be opened for writing.
[[nodiscard]] bool delete_record(Console& console, ActiveKey& active,
                                 std::int32_t n);

// Number of the first whole record whose first 704 bytes are all 'n', 0 when
// none; ends by writing a line break.
std::int32_t find_free_record(Console& console, ActiveKey& active);

// Adds active.key to the book in one locked step: the first free slot is
// searched (writing the line break find_free_record writes) and the record
// written there, or appended when there is none. number is 0 when nothing
// was written (after " Error no se ha abierto el fichero"); count is the
// record count to select it with.
struct AddedRecord {
  std::int32_t number = 0;
  std::int32_t count = 0;
};
[[nodiscard]] AddedRecord add_record(Console& console, ActiveKey& active);

// Writes active.key as record n in one locked step, only while the record
// still holds the bytes shown to the user; otherwise writes nothing and
// says that it changed.
enum class RecordRewrite { written, failed, changed };
[[nodiscard]] RecordRewrite rewrite_record(Console& console, ActiveKey& active,
                                           std::int32_t n,
                                           std::string_view shown);
// Deletes record n in one locked step, only while it still holds the bytes
// shown to the user; otherwise deletes nothing and says that it changed. A
// number outside the book is refused as delete_record refuses it.
[[nodiscard]] RecordRewrite delete_shown_record(Console& console,
                                                ActiveKey& active,
                                                std::int32_t n,
                                                std::string_view shown);

}  // namespace tarvosen
