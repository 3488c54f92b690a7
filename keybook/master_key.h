// The master key in memory and the program's key state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/name_fields.h"
#include "platform/wiping.h"

namespace tarvosen {

// Field widths of the key record (characters, without the terminator).
inline constexpr std::size_t kNameLength = 19;
inline constexpr std::size_t kUserKeyLength = 64;
// File names: kFileNameLength (console/name_fields.h).

// The texts of a key are WipedStrings: every block one held is cleared when
// it is given back (a text that grows, one assigned over, the key's end),
// and a key clears the room inside itself, the short texts' and the
// numbers', when it ends.
struct MasterKey {
  WipedString name;  // at most 19 characters once stored
  WipedString key1, key2, key3, key4, key5, key6, key7, key8, key9, key10;
  double fattening = 0;
  double disorder = 0;
  std::int32_t disorder_sign = 0;   // 1 when the disorder number was negative
  std::int32_t disorder_point = 0;  // point position of the disorder number

  MasterKey() = default;
  MasterKey(const MasterKey&) = default;
  MasterKey(MasterKey&&) = default;
  MasterKey& operator=(const MasterKey&) = default;
  MasterKey& operator=(MasterKey&&) = default;
  ~MasterKey();
};

// key1 .. key10 in order, for loops over the user keys.
inline constexpr std::array<WipedString MasterKey::*, 10> kUserKeys = {
    &MasterKey::key1, &MasterKey::key2, &MasterKey::key3, &MasterKey::key4,
    &MasterKey::key5, &MasterKey::key6, &MasterKey::key7, &MasterKey::key8,
    &MasterKey::key9, &MasterKey::key10};

// User key k (1 .. 10).
inline const WipedString& user_key(const MasterKey& key, int k) {
  return key.*kUserKeys[static_cast<std::size_t>(k - 1)];
}
inline WipedString& user_key(MasterKey& key, int k) {
  return key.*kUserKeys[static_cast<std::size_t>(k - 1)];
}

// A key text (a key name, a user key, a text a stage adds in) as far as its
// first zero byte, where the key record ends it.
inline std::string_view up_to_zero(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// Does stage 1 .. 22 take the plain-copy path under this key (its file
// passes unchanged)? The one statement of each stage's condition, which the
// stages take their path from: stages 1 to 10 an empty user key of their
// number; 11 a fattening product of 0 and 12 a disorder product of 0 (the
// ten digits of the number with the disorder sign and point, as
// digit_numbers in ten_digit_form.h multiplies them); 13 to 22 a user key
// (number stage - 12) of fewer than kShortestColumnKey characters.
bool stage_is_plain_copy(const MasterKey& key, int stage);
// The judge of whether a key encrypts nothing: does every stage of 1 .. 22
// leave every input as it is under the key (with the built-in texts of the
// console runs)? Not only the plain copies decide it but the stages' own
// arithmetic, which the stages answer beside their engines, a layer above
// the key book (key_encrypts_nothing, stages/stages.h); the program puts
// their judge in place at its start, for the key book's warnings.
using KeyJudge = bool (*)(const MasterKey& key);
// Puts a judge in place (nullptr: none).
void use_key_judge(KeyJudge judge);
// The verdict of the judge in place on key; false when there is none.
bool judged_to_encrypt_nothing(const MasterKey& key);
// Did both numbers of the key read as numbers? The dialogues store only
// nonzero ones, so a 0 is a record that could not be read as a key ("Error
// en conversion": a record of zero bytes, a damaged book).
bool key_is_readable(const MasterKey& key);
// The shortest user key a column-block stage transforms with.
inline constexpr std::size_t kShortestColumnKey = 6;

struct ActiveKey {
  MasterKey key;                   // the selected record as read back
  std::int32_t record_count = 0;   // records in the open book
  std::int32_t record_number = 0;  // selected record, from 1; 0 = none
  std::string book_name;           // empty = no book open
};

}  // namespace tarvosen
