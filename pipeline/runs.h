// The encoding and decoding runs in their interactive and batch forms, the
// batch mode that chooses between them, and the name prompts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/work_files.h"
#include "stages/stages.h"

// Interactive forms: from the main menu; the names come from the prompts.
void encoding_run(Console& console, const ActiveKey& active,
                  const WorkFiles& work);
void decoding_run(Console& console, const ActiveKey& active,
                  const WorkFiles& work);

// Batch mode: parameters (parameter 1 at index 0, at least five) with the
// record already selected in active. Returns the exit code: 3, 4 or 2.
int batch_mode(Console& console, const ActiveKey& active,
               const std::vector<std::string>& parameters,
               const WorkFiles& work);

// Source and destination prompts: fill the four name fields of the job.
// key_book is the open key book's name: it is never accepted as destination.
void ask_names_for_encoding(Console& console, CipherJob& job,
                            const std::string& key_book);
void ask_names_for_decoding(Console& console, CipherJob& job,
                            const std::string& key_book);

// ---------------------------------------------------------------------------
// Batch forms of the runs and the pieces of batch mode.

// What a batch run hands its stages: the fourteen personalisation texts and
// the confirmation file of stage 23 (absent = not given).
struct BatchChoices {
  PersonalisationTexts texts;
  std::optional<std::string> confirmation;
};

void encoding_run_batch(Console& console, const ActiveKey& active,
                        const std::string& source,
                        const std::string& destination,
                        const BatchChoices& choices, const WorkFiles& work);
void decoding_run_batch(Console& console, const ActiveKey& active,
                        const std::string& source,
                        const std::string& destination,
                        const BatchChoices& choices, const WorkFiles& work);

// Parameter number (1 .. 20) is present and is not exactly the text "0".
bool parameter_given(const std::vector<std::string>& parameters, int number);
// Parameters 6 to 20 turned into the stage texts and the confirmation file.
BatchChoices choose_batch_choices(const std::vector<std::string>& parameters);
// Refuses, with a message, personalisation texts that do not fit their
// stage (empty, too long, not longer than the slot's start position) and
// source or destination names over 303 characters. True when all fit.
bool check_batch_parameters(Console& console,
                            const std::vector<std::string>& parameters);
// The batch names tested as the prompts test theirs, after the key display:
// a source that cannot be read is reported with the source prompt's words;
// a destination that is the key book or the confirmation file is refused.
// A refused name leaves its path absent, so the run writes "no procesa" and
// touches no file.
void check_batch_names(Console& console, CipherJob& job,
                       const std::string& key_book,
                       const std::optional<std::string>& confirmation);

// Shared by both runs.
// The two checks before a run: a book open, a record active.
bool run_may_start(Console& console, const ActiveKey& active);
// The start of both runs: the two checks, then the job with the selected
// key (and, in the batch form, the given names), then the key display.
// source and destination are null in the interactive form.
bool start_run_job(Console& console, const ActiveKey& active, CipherJob& job,
                   const std::string* source, const std::string* destination);
// Do the two names denote the same file (existing or to be created)?
bool same_file(const std::string& a, const std::string& b);
// Refuses (with a message) a destination that is the same file as the
// source: the run would destroy its own input. True when they differ.
bool names_apart(Console& console, const CipherJob& job);
// Creates both work files exclusively (another name when one is taken),
// refuses work files that are the job's source or destination (removing the
// empty files just made) and guards them against interruption. True when
// the run may go on with claimed.
bool claim_run_work_files(Console& console, const CipherJob& job,
                          WorkFiles& claimed);
// Decoding, before stage 10: claims the first work file anew after it was
// discarded (guarding it once created). On failure the second work file is
// discarded, the guard released, and false returned.
bool reclaim_first_work_file(Console& console, const CipherJob& job,
                             WorkFiles& claimed);
// After the last discard: the work files are no longer guarded.
void end_work_files();
