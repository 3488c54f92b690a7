// The encoding run: stages 1 to 22, then the confirmation stage, which
// writes the destination, then both work files are discarded.
#include <optional>
#include <string>
#include <variant>

#include "console/console.h"
#include "keybook/key_display.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/run_start.h"
#include "pipeline/work_files.h"
#include "platform/files.h"
#include "stages/stages.h"

namespace t = pipeline_texts;

namespace {

void write_encoding_progress(Console& console, int stage) {
  std::string line(t::kEncodingProgressLead);
  line += std::to_string(stage);
  line += t::kEncodingProgressTail;
  write_own_line(console, line);
}

// Stages 1 to 23 on the claimed work files, then the line that they are
// deleted (the scope discards them when the stages return).
void encode_stages(Console& console, CipherJob& job, const RunInput& input,
                   ClaimedWorkFiles& claimed, ClaimFailure) {
  const WorkFiles& names = claimed.names;
  // A batch run shows the key once more before stage 2. At the prompts the
  // confirmation is chosen only at stage 23.
  const GivenRun* given = std::get_if<GivenRun>(&input);
  const bool names_given = given != nullptr;
  if (key_is_plain_copy(job.active_key.key)) {
    // At the prompts the confirmation file is still to be chosen: only
    // then is the destination known to equal the source.
    if (!names_given) {
      write_own_line(console, t::kKeyEncryptsNothingAsked);
    } else if (!given->confirmation.has_value()) {
      write_own_line(console, t::kKeyEncryptsNothing);
    }
  }
  for (int stage = 1; stage <= 22; ++stage) {
    write_encoding_progress(console, stage);
    if (names_given && stage == 2) show_key(console, job.active_key.key);
    encode_stage(console, job, stage, texts_for_stage(run_texts(input), stage),
                 names.first, names.second);
  }
  write_own_line(console, t::kEncodingConfirmationProgress);
  const std::optional<std::string> confirmation =
      choose_confirmation(console, input, Direction::encoding, job);
  // The destination is put in place here, once the run knows how it went.
  commit_destination(console, job.outcome,
                     run_confirmation_stage(console, job, Direction::encoding,
                                            confirmation, names.second));
  write_own_line(console, t::kDeletingWorkFiles);
}

}  // namespace

RunEnd encoding_run(Console& console, const ActiveKey& active,
                    const RunInput& input, const WorkFiles& work) {
  CipherJob job;
  if (!start_run_job(console, active, Direction::encoding, input, job)) {
    return RunEnd::refused;
  }
  // Encoding in place: the file replaced holds the plain text.
  job.clears_replaced = names_chosen(job) &&
                        same_file(*job.source_path, *job.destination_path);
  return run_on_work_files(console, job, input, work, encode_stages);
}
