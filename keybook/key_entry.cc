// Field input of a master key and the adding of records: a typed key goes
// into the first free slot or at the end of the book and is selected at once.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "console/console.h"
#include "console/console_texts.h"
#include "console/cp1252_translation.h"
#include "console/readers.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_display.h"
#include "keybook/key_record.h"
#include "keybook/keybook_texts.h"
#include "keybook/ten_digit_form.h"

namespace tarvosen {

namespace {

namespace t = keybook_texts;

// The shortest decimal text that reads back as the same double (1e-10).
std::string shortest_text(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (result.ec != std::errc()) return std::string();
  return std::string(buffer, result.ptr);
}

void prompt(Console& console, std::string_view text) {
  write_line_break(console);
  write_text(console, text);
  flush_console(console);
}

}  // namespace

bool disorder_storable(double disorder) {
  if (!std::isfinite(disorder) || disorder == 0) return false;
  // The point text is stored in two characters: -9 .. 99.
  const TenDigitForm form = ten_digit_form(disorder);
  return form.point >= -9 && form.point <= 99;
}

double nearest_storable_disorder(double disorder) {
  if (disorder == 0 || std::isnan(disorder) || disorder_storable(disorder)) {
    return disorder;
  }
  // The smallest size whose point text fits is 1e-10 (point -9), the
  // largest the ten nines of point 99.
  constexpr double kSmallest = 1e-10;
  constexpr double kLargest = 9.999999999e98;
  const bool small =
      std::isfinite(disorder) && ten_digit_form(disorder).point < -9;
  return std::copysign(small ? kSmallest : kLargest, disorder);
}

namespace {

// A name or key holding characters the book cannot keep (typed on a UTF-8
// terminal) is refused and asked for again, never stored altered. That
// question exists only on such a terminal: piped answers always pass (such
// a character kept as a question mark), so a script of answers stays in
// step. What was typed is cleared once it is in the key (or refused). Each
// reader below is false when the input ended.
bool enter_name(Console& console, MasterKey& typed) {
  for (;;) {
    prompt(console, t::kNamePrompt);
    discard_line(console);
    WipedText name(read_word(console));
    if (console.ended) return false;
    discard_line(console);
    if (keep_typed_text(console, name.text)) {
      typed.name = name.text;
      return true;
    }
    write_own_line(console, console_texts::kTextNotStorable);
  }
}

bool enter_user_key(Console& console, MasterKey& typed, int k) {
  for (;;) {
    write_line_break(console);
    write_text(console, t::kKeyPrompt);
    write_number(console, k);
    write_text(console, t::kKeyPromptEnd);
    flush_console(console);
    WipedText line(read_line(console));
    if (console.ended) return false;
    if (keep_typed_text(console, line.text)) {
      user_key(typed, k) = line.text;
      return true;
    }
    write_own_line(console, console_texts::kTextNotStorable);
  }
}

bool enter_numbers(Console& console, MasterKey& typed) {
  prompt(console, t::kNumbersFollow);
  write_line_break(console);

  prompt(console, t::kFatteningPrompt);
  for (;;) {
    typed.fattening = read_decimal(console);
    if (console.ended) return false;
    if (std::isfinite(typed.fattening)) break;
    write_own_line(console, t::kFatteningOutOfRange);
    prompt(console, t::kFatteningPrompt);
  }

  // The disorder number is read once. One the record cannot hold is
  // replaced by the nearest one it can, and the line says which.
  prompt(console, t::kDisorderPrompt);
  typed.disorder = read_decimal(console);
  if (console.ended) return false;
  if (!disorder_storable(typed.disorder)) {
    typed.disorder = nearest_storable_disorder(typed.disorder);
    write_line_break(console);
    write_text(console, t::kDisorderReplaced);
    write_text(console, shortest_text(typed.disorder));
    write_line_break(console);
  }
  return true;
}

}  // namespace

void enter_key_fields(Console& console, ActiveKey& active) {
  // The fields are gathered apart and only land in the active key once all
  // of them were typed: an input that ends half-way changes nothing.
  MasterKey typed = active.key;
  if (!enter_name(console, typed)) return;
  for (int k = 1; k <= 10; ++k) {
    if (!enter_user_key(console, typed, k)) return;
  }
  if (!enter_numbers(console, typed)) return;

  active.key = typed;
  show_key(console, active.key);
  write_line_break(console);
  // Asked of the key as the book will give it back: the two numbers key
  // stages 11 and 12 through their stored digits, sign and point. Such a
  // key is kept and used as typed; the user only learns that every stage
  // keyed with it leaves the file as it is.
  if (judged_to_encrypt_nothing(stored_key(active.key))) {
    write_text(console, t::kKeyEncryptsNothing);
    write_line_break(console);
  }
}

void add_records(Console& console, ActiveKey& active) {
  if (active.book_name.empty()) {
    write_text(console, t::kNoBookOpenAdd);
    return;
  }
  prompt(console, t::kAdditionsPrompt);
  const std::int32_t how_many = read_integer(console);
  if (console.ended) return;
  if (how_many < 1) {
    write_own_line(console, t::kBadAdditionCount);
    return;
  }
  for (std::int32_t added = 0; added < how_many; ++added) {
    const MasterKey before = active.key;
    enter_key_fields(console, active);
    if (console.ended) return;

    // The record goes into the first free slot or at the end, in one
    // locked step. A failed write is reported and selects nothing; the
    // remaining records are still asked for and read field by field, so
    // that a script of answers stays in step with the dialogue.
    const AddedRecord stored = add_record(console, active);
    if (stored.number == 0) {
      // Nothing was stored: keep the key that matches the selection.
      active.key = before;
      continue;
    }
    // The key stored is the one just typed, already named if it encrypts
    // nothing.
    select_record(console, active, stored.number, stored.count, false);
  }
}

}  // namespace tarvosen
