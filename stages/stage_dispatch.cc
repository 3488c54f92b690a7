// Stage dispatch: stage numbers 1 .. 22 to the stage operations, and the
// personalisation texts of a batch run to the texts of each stage.
#include <cstddef>

#include "stages/block_stages.h"
#include "stages/stages.h"
#include "stages/substitution_stages.h"

StageTexts texts_for_stage(const PersonalisationTexts& texts, int stage) {
  StageTexts result;
  if (stage >= 1 && stage <= 8) {
    result[0] = texts[static_cast<std::size_t>(stage - 1)];
  } else if (stage == 9 || stage == 10) {
    const std::size_t first = stage == 9 ? 8 : 11;
    for (std::size_t slot = 0; slot < 3; ++slot) {
      result[slot] = texts[first + slot];
    }
  }
  return result;
}

PendingDestination encode_stage(Console& console, CipherJob& job, int stage,
                                const StageTexts& texts,
                                const std::string& first,
                                const std::string& second) {
  if (stage >= 1 && stage <= 10) {
    return run_substitution_stage(console, job, stage, Direction::encoding,
                                  texts, first, second);
  }
  if (stage == 11) {
    encode_stage_11(console, job, first, second);
    return {};
  }
  if (stage == 12) {
    encode_stage_12(console, job, first, second);
    return {};
  }
  if (stage >= 13 && stage <= 22) {
    encode_column_block_stage(console, job, stage, first, second);
    return {};
  }
  return {};
}

PendingDestination decode_stage(Console& console, CipherJob& job, int stage,
                                const StageTexts& texts,
                                const std::string& first,
                                const std::string& second) {
  if (stage >= 1 && stage <= 10) {
    return run_substitution_stage(console, job, stage, Direction::decoding,
                                  texts, first, second);
  }
  if (stage == 11) {
    decode_stage_11(console, job, first, second);
    return {};
  }
  if (stage == 12) {
    decode_stage_12(console, job, first, second);
    return {};
  }
  if (stage >= 13 && stage <= 22) {
    decode_column_block_stage(console, job, stage, first, second);
    return {};
  }
  return {};
}
