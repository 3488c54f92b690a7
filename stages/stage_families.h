// The entry of every family of stages, in one shape: the substitution
// stages (1 .. 10), the fattening stage (11), the disorder stage (12), the
// column-block stages (13 .. 22) and the confirmation stage (23), in both
// directions. Each family decides in its own file when its stage makes a
// plain copy; the dispatcher (stages/stages.h) only picks the family.
#pragma once

#include <optional>
#include <string>

#include "console/console.h"
#include "stages/direction.h"
#include "stages/pending_destination.h"
#include "stages/stage_job.h"
#include "stages/stages.h"

namespace tarvosen {

// What a run asks of one stage: its number and direction, its key texts
// (stages 1 .. 10), the work files by the names the stages open, and the
// confirmation file chosen for the run (stage 23; none: not given).
struct StageCall {
  int stage = 0;
  Direction direction = Direction::encoding;
  StageTexts texts;
  std::string first;
  std::string second;
  std::optional<std::string> confirmation;
};

// Each reads one file and writes another and talks only through the
// console; the stage that writes the run's destination hands it back
// pending, every other hands back nothing pending. A stage number outside
// the family does nothing.
PendingDestination substitution_stage(Console& console, CipherJob& job,
                                      const StageCall& call);
PendingDestination fattening_stage(Console& console, CipherJob& job,
                                   const StageCall& call);
PendingDestination disorder_stage(Console& console, CipherJob& job,
                                  const StageCall& call);
PendingDestination column_block_stage(Console& console, CipherJob& job,
                                      const StageCall& call);
PendingDestination confirmation_stage(Console& console, CipherJob& job,
                                      const StageCall& call);

}  // namespace tarvosen
