// What an encoding or decoding run is given, the two runs, and the start
// that both share: the checks before a run, the job, the refusal of files a
// run must not work on, and the claiming of the work files.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/work_files.h"
#include "stages/stages.h"

// The input of one run. A run from the main menu asks for the names at the
// prompts, gives every stage its built-in texts and asks about the
// confirmation at stage 23: that is the default. A batch run is given its
// names exactly as on the command line, the texts chosen from its
// parameters (absent = the stage's built-in text), and a confirmation file
// name or none.
struct AskedRun {};
// What a confirmation file named but not there (not openable for reading)
// does to a run given its names: it goes on without stage 23, after a line
// that says so, or it is refused before stage 1.
enum class MissingConfirmation { run_goes_on, refuses_run };
struct GivenRun {
  std::string source;
  std::string destination;
  PersonalisationTexts texts;
  std::optional<std::string> confirmation;
  MissingConfirmation missing_confirmation = MissingConfirmation::run_goes_on;
};
using RunInput = std::variant<AskedRun, GivenRun>;

// How a run ended: whole (every stage whole, the destination in place),
// refused before stage 1 (no file touched: "no procesa", a book or record
// not active, work files it could not have), or failed once it ran (the
// destination as it was).
enum class RunEnd { whole, refused, failed };
// How a run that ran ended, from its outcome.
RunEnd run_end(const RunOutcome& outcome);

// The two runs. With given names the key is shown a second time, between
// the progress line of encoding stage 2 and the stage itself.
RunEnd encoding_run(Console& console, const ActiveKey& active,
                    const RunInput& input, const WorkFiles& work);
RunEnd decoding_run(Console& console, const ActiveKey& active,
                    const RunInput& input, const WorkFiles& work);

// The start of both runs: book_and_record_active, then the job with the selected
// key and the given names (none when they are to be asked), then the key
// display, then the names asked at the prompts of the direction or the
// given ones checked (pipeline/run_names.h).
bool start_run_job(Console& console, const ActiveKey& active,
                   Direction direction, const RunInput& input, CipherJob& job);
// The stage texts of the run: a batch run's, or none (every stage's
// built-in text).
const PersonalisationTexts& run_texts(const RunInput& input);
// The confirmation file of stage 23: a batch run's (from parameter 6), or
// the one chosen at the question in the direction's words. At the prompts a
// confirmation file that is the destination is marked refused in the job.
std::optional<std::string> choose_confirmation(Console& console,
                                               const RunInput& input,
                                               Direction direction,
                                               CipherJob& job);
// The run's last lines from its outcome: what putting the destination in
// place had to tell, then, when the run was not whole (the destination was
// then not replaced), that the source changed if it did, and that the run
// failed.
void write_run_outcome(Console& console, const CipherJob& job);
// Creates both work files exclusively (another name when one is taken),
// refuses work files that are the job's source or destination (removing the
// empty files just made) and guards them against interruption; the scope
// then holds both. True when the run may go on with them. A run at the
// prompts always goes on: when no work file can be made its names become
// empty, which open nothing, so every stage reports its open failure, the
// confirmation question is still asked and the destination is never
// replaced.
bool claim_run_work_files(Console& console, CipherJob& job,
                          ClaimedWorkFiles& claimed, ClaimFailure failure);
// The stages of one run on its claimed work files, with what a failed claim
// means for it.
using RunStages = void (*)(Console& console, CipherJob& job,
                           const RunInput& input, ClaimedWorkFiles& claimed,
                           ClaimFailure failure);
// What both runs do once the names are chosen: "no procesa" when they were
// not; else the work files claimed (a batch run is cancelled when it cannot
// have them, a run at the prompts goes on and asks every question) and held
// for the stages, then, once the files still held are discarded, the run's
// outcome line. Returns how the run ended.
RunEnd run_on_work_files(Console& console, CipherJob& job,
                         const RunInput& input, const WorkFiles& work,
                         RunStages stages);
// Decoding, before stage 10: claims the first work file anew after it was
// discarded (guarding it once created). False on failure: the scope still
// holds the second work file, which it discards when it ends; at the
// prompts (run_goes_on) the first name becomes empty instead and the run
// goes on.
bool reclaim_first_work_file(Console& console, CipherJob& job,
                             ClaimedWorkFiles& claimed, ClaimFailure failure);
