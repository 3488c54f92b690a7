// The decoding run: the confirmation stage is undone first, then stages 22
// down to 1; each work file is discarded as soon as the rest of the run no
// longer needs it.
#include <optional>
#include <string>
#include <variant>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/run_start.h"
#include "pipeline/work_files.h"
#include "stages/stages.h"

namespace t = pipeline_texts;

namespace {

void write_decoding_progress(Console& console, int stage) {
  std::string line(t::kDecodingProgressLead);
  line += std::to_string(stage);
  write_own_line(console, line);
}

void decode_stages(Console& console, CipherJob& job, const RunInput& input,
                   const WorkFiles& claimed, int from, int down_to) {
  for (int stage = from; stage >= down_to; --stage) {
    write_decoding_progress(console, stage);
    decode_stage(console, job, stage, texts_for_stage(run_texts(input), stage),
                 claimed.first, claimed.second);
  }
}

// Stage 23 undone, then stages 22 down to 1 on the claimed work files, each
// discarded once the rest of the run no longer needs it.
void decode_claimed(Console& console, CipherJob& job, const RunInput& input,
                    ClaimedWorkFiles& claimed, ClaimFailure failure) {
  const WorkFiles& names = claimed.names;
  write_own_line(console, t::kDecodingConfirmationProgress);
  const std::optional<std::string> confirmation =
      choose_confirmation(console, input, Direction::decoding, job);
  run_confirmation_stage(console, job, Direction::decoding, confirmation,
                         names.second);
  decode_stages(console, job, input, names, 22, 11);
  discard_claimed(claimed, 1);
  // Stage 10 writes the first work file anew: claim it again first.
  if (!reclaim_first_work_file(console, job, claimed, failure)) {
    note_failure(job.outcome, RunFailure::no_work_files);
    return;
  }
  decode_stages(console, job, input, names, 10, 2);
  discard_claimed(claimed, 2);
  // Stage 1 writes the destination: it is put in place here, once the run
  // knows how it went.
  write_decoding_progress(console, 1);
  commit_destination(
      console, job.outcome,
      decode_stage(console, job, 1, texts_for_stage(run_texts(input), 1),
                   names.first, names.second));
  discard_claimed(claimed, 1);
}

}  // namespace

RunEnd decoding_run(Console& console, const ActiveKey& active,
                    const RunInput& input, const WorkFiles& work) {
  CipherJob job;
  if (!start_run_job(console, active, Direction::decoding, input, job)) {
    return RunEnd::refused;
  }
  return run_on_work_files(console, job, input, work, decode_claimed);
}
