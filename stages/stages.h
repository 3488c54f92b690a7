// The cipher stages: encode_stage(n) and decode_stage(n) for n = 1 .. 23.
// Every stage reads one whole file and writes another, talks only through
// the console, and returns 1 in every case.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/console.h"
#include "pipeline/cipher_job.h"

// Key texts handed to a stage, slots A, B, C; an absent text selects the
// stage's built-in text for that slot. Stages 1 to 8 use slot A only.
using StageTexts = std::array<std::optional<std::string>, 3>;

// The fourteen personalisation texts of a batch run: stages 1 to 8, then
// A, B, C of stage 9, then A, B, C of stage 10.
using PersonalisationTexts = std::array<std::optional<std::string>, 14>;
StageTexts texts_for_stage(const PersonalisationTexts& texts, int stage);

// Stages 1 to 22 (texts are read by stages 1 to 10 only).
int encode_stage(Console& console, CipherJob& job, int stage,
                 const StageTexts& texts, const std::string& first,
                 const std::string& second);
int decode_stage(Console& console, CipherJob& job, int stage,
                 const StageTexts& texts, const std::string& first,
                 const std::string& second);

// The confirmation stage. The interactive forms ask on the console; the
// batch forms take the confirmation file name, or none.
int encode_stage_23(Console& console, CipherJob& job, const std::string& first,
                    const std::string& second);
int encode_stage_23_batch(Console& console, CipherJob& job,
                          const std::optional<std::string>& confirmation,
                          const std::string& first, const std::string& second);
int decode_stage_23(Console& console, CipherJob& job, const std::string& first,
                    const std::string& second);
int decode_stage_23_batch(Console& console, CipherJob& job,
                          const std::optional<std::string>& confirmation,
                          const std::string& first, const std::string& second);
