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

// Does stage 1 .. 22 (in either direction: each is the other's inverse)
// leave every input as it is, of every length, under the key and its
// texts? Its plain copy (stage_is_plain_copy, keybook/master_key.h) does,
// and so does a stage whose own arithmetic changes nothing: a sum of 0 at
// every byte (1 .. 10), a fattening block size of 0 or below (11), a
// disorder half length of 0 or below (12), a column walk that rotates no
// block and adds 0 to every byte (13 .. 22). Each family answers beside its
// engine's parameters, from the same computations.
bool stage_leaves_every_input(const MasterKey& key, int stage,
                              const StageTexts& texts);
// Does the key encrypt nothing: does every stage of 1 .. 22 leave every
// input as it is, so that without a confirmation file an encoding's
// destination equals its source? Under the personalisation texts of a
// batch run, or the built-in ones (absent texts).
bool key_encrypts_nothing(const MasterKey& key,
                          const PersonalisationTexts& texts);
// The same under the built-in texts of the console runs: the key book's
// judge (use_key_judge, keybook/master_key.h).
bool key_encrypts_nothing_in_console_runs(const MasterKey& key);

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
