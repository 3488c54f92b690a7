// What an encoding or decoding run is given, the two runs, and the start
// that both share: the checks before a run, the job, the refusal of files a
// run must not work on, and the claiming of the work files.
#pragma once

#include <string>
#include <variant>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/work_files.h"
#include "stages/stages.h"

// Source and destination exactly as given on the command line.
struct RunNames {
  std::string source;
  std::string destination;
};

// The input of one run. A run from the main menu asks for the names at the
// prompts, gives every stage its built-in texts and asks about the
// confirmation: that is the default. A batch run is given its names, the
// texts chosen from its parameters, and a confirmation file name or none.
struct RunInput {
  std::variant<AskTheUser, RunNames> names;
  PersonalisationTexts texts;  // absent = the stage's built-in text
  ConfirmationChoice confirmation;
};

// The two runs. With given names the key is shown a second time, between
// the progress line of encoding stage 2 and the stage itself.
void encoding_run(Console& console, const ActiveKey& active,
                  const RunInput& input, const WorkFiles& work);
void decoding_run(Console& console, const ActiveKey& active,
                  const RunInput& input, const WorkFiles& work);

// The start of both runs: book_and_record_active, then the job with the selected
// key and the given names (none when they are to be asked), then the key
// display, then the names asked at the prompts of the direction or the
// given ones checked as the prompts check theirs.
bool start_run_job(Console& console, const ActiveKey& active,
                   Direction direction, const RunInput& input, CipherJob& job);
// The run's last line when a stage failed (the destination was then not
// replaced); nothing when every stage was whole.
void write_run_outcome(Console& console, const CipherJob& job);
// Creates both work files exclusively (another name when one is taken),
// refuses work files that are the job's source or destination (removing the
// empty files just made) and guards them against interruption. True when
// the run may go on with claimed. A run at the prompts always goes on: when
// no work file can be made its names become empty, which open nothing, so
// every stage reports its open failure, the confirmation question is still
// asked and the destination is never replaced.
bool claim_run_work_files(Console& console, CipherJob& job, WorkFiles& claimed,
                          ClaimFailure failure);
// Decoding, before stage 10: claims the first work file anew after it was
// discarded (guarding it once created). On failure the second work file is
// discarded, the guard released, and false returned; at the prompts
// (run_goes_on) the first name becomes empty instead and the run goes on.
bool reclaim_first_work_file(Console& console, CipherJob& job,
                             WorkFiles& claimed, ClaimFailure failure);
