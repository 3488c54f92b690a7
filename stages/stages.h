// The cipher stages: encode_stage(n) and decode_stage(n) for n = 1 .. 22,
// and the confirmation stage 23 in either direction.
// Every stage reads one whole file and writes another and talks only
// through the console. The stage that writes the run's destination (23
// encoding, 1 decoding) hands it back pending, for the run to commit
// (stages/pending_destination.h); every other stage hands back nothing
// pending.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/console.h"
#include "keybook/master_key.h"
#include "stages/direction.h"
#include "stages/pending_destination.h"
#include "stages/stage_job.h"

namespace tarvosen {

// Key texts handed to a stage, slots A, B, C; an absent text selects the
// stage's built-in text for that slot. Stages 1 to 8 use slot A only.
using StageTexts = std::array<std::optional<std::string>, 3>;

// The fourteen personalisation texts of a batch run: stages 1 to 8, then
// A, B, C of stage 9, then A, B, C of stage 10.
using PersonalisationTexts = std::array<std::optional<std::string>, 14>;
StageTexts texts_for_stage(const PersonalisationTexts& texts, int stage);

// Whether stage 1 .. 22 copies its file unchanged under a key, and whether
// the whole key does: stage_is_plain_copy and key_is_plain_copy beside the
// master key (keybook/master_key.h), where the key book asks it too.

// Stages 1 to 22 (texts are read by stages 1 to 10 only).
PendingDestination encode_stage(Console& console, CipherJob& job, int stage,
                                const StageTexts& texts,
                                const std::string& first,
                                const std::string& second);
PendingDestination decode_stage(Console& console, CipherJob& job, int stage,
                                const StageTexts& texts,
                                const std::string& first,
                                const std::string& second);

// The confirmation stage (23) in either direction, with the confirmation
// file chosen for the run (from parameter 6, or at the console's question)
// or none. A file that is not given or cannot be opened for reading makes
// the stage copy its input unchanged ("No se Confirma"). Reads the second
// work file and writes the destination when encoding; reads the source and
// writes the second work file when decoding.
PendingDestination run_confirmation_stage(
    Console& console, CipherJob& job, Direction direction,
    const std::optional<std::string>& confirmation, const std::string& second);

}  // namespace tarvosen
