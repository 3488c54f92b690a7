// The master key in memory: its field widths must match the key record
// layout (name field 20 bytes, user key fields 65 bytes, each with a zero
// byte after the characters); the condition under which each stage copies
// its file unchanged; and the judge of keys that encrypt nothing.
#include "keybook/master_key.h"

#include "keybook/ten_digit_form.h"

namespace tarvosen {

static_assert(kNameLength + 1 == 20, "name field of the key record");
static_assert(kUserKeyLength + 1 == 65, "user key field of the key record");
static_assert(kFileNameLength + 1 == 304, "file name field");
static_assert(kUserKeys.size() == 10, "ten user keys");

MasterKey::~MasterKey() {
  // The texts' blocks are cleared as they are given back; what stays here
  // is the room of the short ones inside the key and the numbers.
  wipe_text(name);
  for (WipedString MasterKey::*text : kUserKeys) wipe_text(this->*text);
  wipe_memory(&fattening, sizeof fattening);
  wipe_memory(&disorder, sizeof disorder);
  wipe_memory(&disorder_sign, sizeof disorder_sign);
  wipe_memory(&disorder_point, sizeof disorder_point);
}

bool stage_is_plain_copy(const MasterKey& key, int stage) {
  if (stage >= 1 && stage <= 10) {
    return up_to_zero(user_key(key, stage)).empty();
  }
  if (stage == 11 || stage == 12) {
    const double number = stage == 11 ? key.fattening : key.disorder;
    return digit_numbers(ten_digit_form(number).digits, key.disorder_sign,
                         key.disorder_point)
               .product == 0;
  }
  if (stage >= 13 && stage <= 22) {
    return up_to_zero(user_key(key, stage - 12)).size() < kShortestColumnKey;
  }
  return false;
}

bool key_is_readable(const MasterKey& key) {
  return key.fattening != 0.0 && key.disorder != 0.0;
}

namespace {

KeyJudge key_judge = nullptr;

}  // namespace

void use_key_judge(KeyJudge judge) { key_judge = judge; }

bool judged_to_encrypt_nothing(const MasterKey& key) {
  return key_judge != nullptr && key_judge(key);
}

}  // namespace tarvosen
