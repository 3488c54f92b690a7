// The decoding run: the confirmation stage is undone first, then stages 22
// down to 1, the last writing the destination, which the run commits; each
// work file is discarded as soon as the rest of the run no longer needs it,
// and the run ends with its outcome.
#include <optional>
#include <string>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/claimed_work_files.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/run_start.h"
#include "pipeline/work_files.h"
#include "stages/pending_destination.h"
#include "stages/stages.h"

namespace tarvosen {

namespace t = pipeline_texts;

namespace {

void write_decoding_progress(Console& console, int stage) {
  std::string line(t::kDecodingProgressLead);
  line += std::to_string(stage);
  write_own_line(console, line);
}

// One stage on the claimed work files, with its progress line.
PendingDestination decode_one(Console& console, CipherJob& job,
                              const RunPolicy& policy,
                              const ClaimedWorkFiles& claimed, int stage) {
  write_decoding_progress(console, stage);
  return decode_stage(console, job, stage, texts_for_stage(policy.texts, stage),
                      stage_name(claimed, WorkFile::first),
                      stage_name(claimed, WorkFile::second));
}

void decode_stages(Console& console, CipherJob& job, const RunPolicy& policy,
                   const ClaimedWorkFiles& claimed, int from, int down_to) {
  for (int stage = from; stage >= down_to; --stage) {
    decode_one(console, job, policy, claimed, stage);
  }
}

}  // namespace

RunEnd decoding_run(Console& console, const ActiveKey& active,
                    const RunInput& input, const WorkFiles& work) {
  const LinesByStage lines(console);
  const RunPolicy policy = run_policy(input);
  CipherJob job;
  if (!start_run_job(console, active, Direction::decoding, policy, job)) {
    return RunEnd::refused;
  }
  if (!names_ready(console, job)) return RunEnd::refused;
  {
    ClaimedWorkFiles claimed(console, work);
    // Nothing was touched: the files just made are gone again.
    if (!claim(claimed, job, policy.claim_failure)) return RunEnd::refused;
    write_own_line(console, t::kDecodingConfirmationProgress);
    const std::optional<std::string> confirmation =
        choose_confirmation(console, policy, Direction::decoding, job);
    run_confirmation_stage(console, job, Direction::decoding, confirmation,
                           stage_name(claimed, WorkFile::second));
    decode_stages(console, job, policy, claimed, 22, 11);
    discard(claimed, WorkFile::first);
    // Stage 10 writes the first work file anew: claim it again first.
    if (reclaim_first(claimed, job, policy.claim_failure)) {
      decode_stages(console, job, policy, claimed, 10, 2);
      discard(claimed, WorkFile::second);
      commit_run_destination(console, job,
                             decode_one(console, job, policy, claimed, 1));
      discard(claimed, WorkFile::first);
    }
  }  // discards the work files still held
  return end_run(console, job, policy);
}

}  // namespace tarvosen
