// The work files a run holds, for as long as the run holds any: claimed
// before its first stage, the first claimed again in decoding, each
// discarded as soon as the rest of the run no longer needs it, and every
// one still held discarded when the scope ends.
#pragma once

#include <string>

#include "console/console.h"
#include "pipeline/work_files.h"
#include "platform/file_system.h"
#include "stages/stage_job.h"

namespace tarvosen {

enum class WorkFile { first, second };

// Where the run stands with one work file.
enum class WorkFileHold {
  none,      // not claimed yet, or discarded
  held,      // claimed: the stages read and write it
  given_up,  // a run at the prompts that could not have it goes on
             // without it: its stages open nothing by this name
};

// The stages read and write the work files by stage_name. Each file the run
// claimed and has not discarded yet is discarded when the scope ends, the
// first before the second, and the interrupt guard is then released, on
// every way out of the run.
struct ClaimedWorkFiles {
  ClaimedWorkFiles(Console& console, const WorkFiles& chosen);
  ~ClaimedWorkFiles();
  ClaimedWorkFiles(const ClaimedWorkFiles&) = delete;
  ClaimedWorkFiles& operator=(const ClaimedWorkFiles&) = delete;

  Console& console;
  WorkFiles names;
  WorkFileHold first = WorkFileHold::none;
  WorkFileHold second = WorkFileHold::none;
  // Which files the run made under those names: a name is deleted only
  // while it still stands for its file.
  FileIdentity first_identity;
  FileIdentity second_identity;
  // The streams the run holds them by from their making to their clearing:
  // every stage reads and rewrites them through these, never by name.
  FileHandle first_held;
  FileHandle second_held;
  // The job of the run that claimed them: a work file that could not be
  // cleared is noted in its outcome as a trace.
  CipherJob* job = nullptr;
};

// The name a stage opens the work file by: empty (it opens nothing) once
// the run gave it up.
const std::string& stage_name(const ClaimedWorkFiles& claimed, WorkFile which);

// Creates both work files exclusively (another name when one is taken),
// refuses work files that are the job's source or destination (removing the
// empty files just made) and guards them against interruption; the scope
// then holds both open, and the job knows them as its own, by the streams
// it holds them by. True when the run may go on with them. With
// run_goes_on (a run at the prompts, which asks every question) a run that
// cannot make them goes on with both given up: every stage reports its open
// failure and the destination is never replaced.
bool claim(ClaimedWorkFiles& claimed, CipherJob& job, ClaimFailure failure);
// Decoding, before stage 10: claims the first work file anew after it was
// discarded. False on failure, noted in the job: the scope still holds the
// second work file, which it discards when it ends. With run_goes_on the
// first is given up instead, and the run goes on.
bool reclaim_first(ClaimedWorkFiles& claimed, CipherJob& job,
                   ClaimFailure failure);
// Discards the work file now (secure clearing through the stream the run
// holds it by, closing it, then deletion of its name) if the run holds it.
void discard(ClaimedWorkFiles& claimed, WorkFile which);

}  // namespace tarvosen
