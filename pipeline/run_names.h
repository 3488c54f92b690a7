// The names of a run, shared by the prompts and batch mode: the source a
// run may read, the destinations it must never write, and the confirmation
// file chosen at the console.
#pragma once

#include <optional>
#include <string>

#include "console/console.h"
#include "pipeline/cipher_job.h"
#include "pipeline/run_start.h"
#include "stages/direction.h"

namespace tarvosen {

// How a source is tested: at the prompts it must open for appending (so
// exist and be writable); in batch mode it must open for reading.
enum class SourceCheck { writable, readable };

// Does the named file open for reading (the confirmation stage's test)?
// When it does not, why_not (where given) tells why.
bool opens_for_reading(const std::string& name,
                       FailureReason* why_not = nullptr);

// True when the named source passes the check; otherwise the source-missing
// lines are written (" el Archivo NAME no Existe " and the open failure).
bool accept_source(Console& console, const std::string& name,
                   SourceCheck check);
// The source-missing lines for a name as shown.
void write_source_missing(Console& console, const std::string& shown);

// Why a run must never write the destination (stages/run_outcome.h).
DestinationRefusal destination_refusal(
    const std::string& destination, const std::string& key_book,
    const std::optional<std::string>& confirmation);

// At the prompts: a refused destination is kept in the job, so the stage
// that writes the destination reports it after every question of the run.
void mark_refused_destination(CipherJob& job, const std::string& key_book,
                              const std::optional<std::string>& confirmation);

// Batch mode, after the key display: a source that cannot be read, and a
// destination that is refused or cannot be written through a replacement
// (a FIFO, a device, a link loop, a missing or closed folder, a name the
// system cannot make), are reported now and leave their path absent, so the
// run writes "no procesa" and touches no file. A confirmation file named
// but not openable for reading is then named in a line of its own: the run
// goes on without stage 23, or is refused in the same way (missing).
void check_given_names(Console& console, CipherJob& job,
                       const std::string& key_book,
                       const std::optional<std::string>& confirmation,
                       MissingConfirmation missing);

// The confirmation question of stage 23 and its prompt loop, in the
// direction's words: the name of the confirmation file chosen (one that
// opened for reading), or none when the answer declines or the input ends.
// A file that opens but whose name is too long for a name field ends the
// loop refused: no name, and name_refused.
struct ConfirmationChoice {
  std::optional<std::string> name;
  bool name_refused = false;
};
ConfirmationChoice ask_confirmation_file(Console& console, Direction direction);

}  // namespace tarvosen
