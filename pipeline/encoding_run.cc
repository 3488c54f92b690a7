// The encoding run: stages 1 to 22 on the work files, then the
// confirmation stage, which writes the destination; the run commits it,
// discards both work files and ends with its outcome.
#include <optional>
#include <string>

#include "console/console.h"
#include "keybook/key_display.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/claimed_work_files.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/run_start.h"
#include "pipeline/work_files.h"
#include "platform/files.h"
#include "stages/pending_destination.h"
#include "stages/stages.h"

namespace tarvosen {

namespace t = pipeline_texts;

namespace {

void write_encoding_progress(Console& console, int stage) {
  std::string line(t::kEncodingProgressLead);
  line += std::to_string(stage);
  line += t::kEncodingProgressTail;
  write_own_line(console, line);
}

// A key under which every stage leaves the file as it is, before stage 1
// (the run's own texts asked too): the destination will equal the source
// unless stage 23 keys it. At the prompts the confirmation
// file is still to be chosen.
void warn_if_nothing_encrypts(Console& console, const CipherJob& job,
                              const RunPolicy& policy) {
  if (!key_encrypts_nothing(job.active_key.key, policy.texts)) return;
  if (!policy.names_given) {
    write_own_line(console, t::kKeyEncryptsNothingAsked);
  } else if (!confirms_before_start(policy)) {
    write_own_line(console, t::kKeyEncryptsNothing);
  }
}

// Stages 1 to 22; given names show the key once more before stage 2.
void encode_stages(Console& console, CipherJob& job, const RunPolicy& policy,
                   const ClaimedWorkFiles& claimed) {
  for (int stage = 1; stage <= 22; ++stage) {
    write_encoding_progress(console, stage);
    if (policy.names_given && stage == 2) show_key(console, job.active_key.key);
    encode_stage(console, job, stage, texts_for_stage(policy.texts, stage),
                 stage_name(claimed, WorkFile::first),
                 stage_name(claimed, WorkFile::second));
  }
}

}  // namespace

RunEnd encoding_run(Console& console, const ActiveKey& active,
                    const RunInput& input, const WorkFiles& work) {
  const LinesByStage lines(console);
  const RunPolicy policy = run_policy(input);
  CipherJob job;
  if (!start_run_job(console, active, Direction::encoding, policy, job)) {
    return RunEnd::refused;
  }
  if (!names_ready(console, job)) return RunEnd::refused;
  // Encoding in place: the file replaced holds the plain text.
  job.clears_replaced = same_file(*job.source_path, *job.destination_path);
  {
    ClaimedWorkFiles claimed(console, work);
    // Nothing was touched: the files just made are gone again.
    if (!claim(claimed, job, policy.claim_failure)) return RunEnd::refused;
    warn_if_nothing_encrypts(console, job, policy);
    encode_stages(console, job, policy, claimed);
    write_own_line(console, t::kEncodingConfirmationProgress);
    const std::optional<std::string> confirmation =
        choose_confirmation(console, policy, Direction::encoding, job);
    PendingDestination destination =
        run_confirmation_stage(console, job, Direction::encoding, confirmation,
                               stage_name(claimed, WorkFile::second));
    commit_run_destination(console, job, std::move(destination));
    write_own_line(console, t::kDeletingWorkFiles);
    flush_console(console);  // before the clearing
  }                          // discards both work files
  return end_run(console, job, policy);
}

}  // namespace tarvosen
