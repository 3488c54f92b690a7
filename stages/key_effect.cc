// Whether a key encrypts nothing: each stage of 1 .. 22 asked, beside its
// own engine's parameters, whether its arithmetic leaves every input as it
// is (the plain copy among them).
#include <string_view>

#include "keybook/master_key.h"
#include "keybook/ten_digit_form.h"
#include "stages/block_engines.h"
#include "stages/stages.h"
#include "stages/substitution_stages.h"

namespace tarvosen {

bool stage_leaves_every_input(const MasterKey& key, int stage,
                              const StageTexts& texts) {
  if (stage >= 1 && stage <= 10) {
    return substitution_leaves_every_input(key, stage, texts);
  }
  if (stage == 11) {
    return leaves_every_input(
        fattening_plan(ten_digit_form(key.fattening).digits, key.disorder_sign,
                       key.disorder_point));
  }
  if (stage == 12) {
    // The plan of an empty input: whether blocks come does not hang on the
    // length, only how many.
    return leaves_every_input(
        disorder_plan(ten_digit_form(key.disorder).digits, key.disorder_sign,
                      key.disorder_point, 0, Direction::encoding));
  }
  if (stage >= 13 && stage <= 22) {
    const stage_table::ColumnRow& member = column_member(stage);
    return column_key_leaves_every_input(member,
                                         user_key(key, member.user_key));
  }
  return true;
}

bool key_encrypts_nothing(const MasterKey& key,
                          const PersonalisationTexts& texts) {
  for (int stage = 1; stage <= 22; ++stage) {
    if (!stage_leaves_every_input(key, stage, texts_for_stage(texts, stage))) {
      return false;
    }
  }
  return true;
}

bool key_encrypts_nothing_in_console_runs(const MasterKey& key) {
  return key_encrypts_nothing(key, PersonalisationTexts{});
}

}  // namespace tarvosen
