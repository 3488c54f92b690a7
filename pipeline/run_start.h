// What an encoding or decoding run is given and the policy read from it,
// the two runs, and the start that both share: the checks before a run, the
// job with its names, the confirmation file and the run's last lines.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/claimed_work_files.h"
#include "pipeline/work_files.h"
#include "stages/pending_destination.h"
#include "stages/stages.h"

namespace tarvosen {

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
// A whole run that left a trace (a work file, or the file an encoding in
// place replaced, not cleared) ends traced.
enum class RunEnd { whole, refused, failed, traced };
// For as long as it lives, the lines of a run whose console is a file or a
// pipe are made visible one piece per stage, not one line at a time: when a
// stage's work starts (its progress line, its plain copy), when a reader
// waits, and when the scope ends. At a terminal nothing changes.
struct LinesByStage {
  explicit LinesByStage(Console& console);
  ~LinesByStage();
  LinesByStage(const LinesByStage&) = delete;
  LinesByStage& operator=(const LinesByStage&) = delete;
  Console& console;
  const bool flushed_each_line;
};

// How a run that ran ended, from its outcome.
RunEnd run_end(const RunOutcome& outcome);

// What a run's input decides, read once: names given or asked, what a
// failed claim of the work files does, the stage texts and the
// confirmation file.
struct RunPolicy {
  // Given names (the batch form): taken as given, checked, the key shown a
  // second time before encoding stage 2. Otherwise asked at the prompts.
  bool names_given = false;
  std::string source;
  std::string destination;
  ClaimFailure claim_failure = ClaimFailure::run_goes_on;
  PersonalisationTexts texts;  // absent: the stage's built-in text
  // The given confirmation file (none: chosen at stage 23's question when
  // the names are asked), and what its absence does to the run.
  std::optional<std::string> confirmation;
  MissingConfirmation missing_confirmation = MissingConfirmation::run_goes_on;
};
RunPolicy run_policy(const RunInput& input);

// Does the run already know that stage 23 will key the data? Given names
// with a confirmation file that is there; a file named but missing counts
// as none, and at the prompts it is not chosen yet.
bool confirms_before_start(const RunPolicy& policy);

// The two runs. With given names the key is shown a second time, between
// the progress line of encoding stage 2 and the stage itself.
RunEnd encoding_run(Console& console, const ActiveKey& active,
                    const RunInput& input, const WorkFiles& work);
RunEnd decoding_run(Console& console, const ActiveKey& active,
                    const RunInput& input, const WorkFiles& work);

// The start of both runs: book_and_record_active, then the job with the
// selected key and the given names (none when they are to be asked), then
// the key display, then the names asked at the prompts of the direction or
// the given ones checked (pipeline/run_names.h). False when no run may
// start.
bool start_run_job(Console& console, const ActiveKey& active,
                   Direction direction, const RunPolicy& policy,
                   CipherJob& job);
// "no procesa" when the names were not chosen: the run is refused, no file
// touched. True when they were.
bool names_ready(Console& console, const CipherJob& job);
// The confirmation file of stage 23: the given one, or the one chosen at
// the question in the direction's words. At the prompts a confirmation file
// that is the destination is marked refused in the job.
std::optional<std::string> choose_confirmation(Console& console,
                                               const RunPolicy& policy,
                                               Direction direction,
                                               CipherJob& job);
// The run's last lines from its outcome: what putting the destination in
// place had to tell, then, when the run was not whole (the destination was
// then not replaced), that the source changed if it did, and that the run
// failed.
void write_run_outcome(Console& console, const CipherJob& job);

// The common ending of both runs. commit_run_destination puts the run's
// destination in place (commit_destination); from the moment it has its
// name the run finishes whatever arrives: an interrupt (a signal, the
// closing of the console) is only noted, and the run goes on clearing its
// work files (and, encoded in place, the plain text it replaced). Before
// that moment an interrupt keeps the earlier destination and ends the run.
void commit_run_destination(Console& console, CipherJob& job,
                            PendingDestination destination);
// Called once the run's work files are discarded: ends the finishing, writes
// the run's last lines (write_run_outcome) and, when an interrupt was noted,
// the line that says the run was complete. A batch run then ends with its
// own status; at the menu the interrupt still ends the program.
RunEnd end_run(Console& console, const CipherJob& job, const RunPolicy& policy);

}  // namespace tarvosen
