// Stage dispatch: stage numbers 1 .. 23 to the families of stages, and the
// personalisation texts of a batch run to the texts of each stage.
#include <cstddef>

#include "stages/stage_families.h"
#include "stages/stage_progress.h"
#include "stages/stages.h"

namespace tarvosen {

StageTexts texts_for_stage(const PersonalisationTexts& texts, int stage) {
  StageTexts result;
  if (stage >= 1 && stage <= 8) {
    // Stage 3 takes texts[2] into slot 0; slots 1 and 2 stay as constructed.
    result[0] = texts[static_cast<std::size_t>(stage - 1)];
  } else if (stage == 9 || stage == 10) {
    // Stages 9 and 10 use three texts each: stage 9 takes indexes 8 to 10, stage 10 takes 11 to
    // 13. Stages outside 1 to 10 get a result with no text set.
    const std::size_t first = stage == 9 ? 8 : 11;
    for (std::size_t slot = 0; slot < 3; ++slot) {
      result[slot] = texts[first + slot];
    }
  }
  return result;
}

namespace {

// The family of the stage numbered in the call.
PendingDestination run_stage_call(Console& console, CipherJob& job,
                                  const StageCall& call) {
  const int stage = call.stage;
  if (stage >= 1 && stage <= 10) return substitution_stage(console, job, call);
  if (stage == 11) return fattening_stage(console, job, call);
  if (stage == 12) return disorder_stage(console, job, call);
  if (stage >= 13 && stage <= 22) return column_block_stage(console, job, call);
  if (stage == kConfirmationStage)
    return confirmation_stage(console, job, call);
  // A number outside 1 to 23 yields a destination with no file, for which is_pending is false and
  // commit_destination does nothing.
  return {};
}

// Stages 1 .. 22: stage 23 has a public entry of its own.
PendingDestination run_numbered_stage(Console& console, CipherJob& job,
                                      StageCall call) {
  // Without this check a caller of encode_stage or decode_stage passing 23 would reach
  // confirmation_stage with no confirmation name. The refusal notes nothing in an outcome.
  if (call.stage < 1 || call.stage > 22) return {};
  return run_stage_call(console, job, call);
}

}  // namespace

PendingDestination encode_stage(Console& console, CipherJob& job, int stage,
                                const StageTexts& texts,
                                const std::string& first,
                                const std::string& second) {
  // The braces fill StageCall by position, the last one being the confirmation name, which stays
  // empty for these stages.
  return run_numbered_stage(
      console, job, {stage, Direction::encoding, texts, first, second, {}});
}

PendingDestination decode_stage(Console& console, CipherJob& job, int stage,
                                const StageTexts& texts,
                                const std::string& first,
                                const std::string& second) {
  return run_numbered_stage(
      console, job, {stage, Direction::decoding, texts, first, second, {}});
}

PendingDestination run_confirmation_stage(
    Console& console, CipherJob& job, Direction direction,
    const std::optional<std::string>& confirmation, const std::string& second) {
  // Goes straight to run_stage_call, since run_numbered_stage turns 23 away. The texts and the
  // first name are passed empty.
  return run_stage_call(console, job,
                        {kConfirmationStage, direction, StageTexts{},
                         std::string(), second, confirmation});
}

}  // namespace tarvosen
