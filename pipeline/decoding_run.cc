// The decoding run, interactive and batch: the confirmation stage is undone
// first, then stages 22 down to 1; each work file is discarded as soon as
// the rest of the run no longer needs it.
#include <string>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/runs.h"
#include "pipeline/work_files.h"
#include "stages/stages.h"

namespace {

void write_decoding_progress(Console& console, int stage) {
  std::string line(kDecodingProgressLead);
  line += std::to_string(stage);
  write_own_line(console, line);
}

void decode_stages(Console& console, CipherJob& job, const BatchChoices* batch,
                   const WorkFiles& claimed, int from, int down_to) {
  const StageTexts builtin{};
  for (int stage = from; stage >= down_to; --stage) {
    write_decoding_progress(console, stage);
    const StageTexts texts =
        batch != nullptr ? texts_for_stage(batch->texts, stage) : builtin;
    decode_stage(console, job, stage, texts, claimed.first, claimed.second);
  }
}

// Steps 6 to 13 of both forms; batch is null in the interactive form.
void decode_job(Console& console, CipherJob& job, const BatchChoices* batch,
                const WorkFiles& work) {
  if (!names_chosen(job)) {
    write_text(console, kNotProcessed);
    return;
  }
  if (!names_apart(console, job)) return;
  WorkFiles claimed = work;
  if (!claim_run_work_files(console, job, claimed)) return;

  write_own_line(console, kDecodingConfirmationProgress);
  if (batch != nullptr) {
    decode_stage_23_batch(console, job, batch->confirmation, claimed.first,
                          claimed.second);
  } else {
    decode_stage_23(console, job, claimed.first, claimed.second);
    // A confirmation file that is the destination was refused: nothing is
    // left to decode into, and no question follows.
    if (!job.destination_path.has_value()) {
      discard_work_file(console, claimed.first, 1);
      discard_work_file(console, claimed.second, 2);
      end_work_files();
      return;
    }
  }
  decode_stages(console, job, batch, claimed, 22, 11);
  discard_work_file(console, claimed.first, 1);
  // Stage 10 writes the first work file anew: claim it again first.
  if (!reclaim_first_work_file(console, job, claimed)) return;
  decode_stages(console, job, batch, claimed, 10, 2);
  discard_work_file(console, claimed.second, 2);
  decode_stages(console, job, batch, claimed, 1, 1);
  discard_work_file(console, claimed.first, 1);
  end_work_files();
}

}  // namespace

void decoding_run(Console& console, const ActiveKey& active,
                  const WorkFiles& work) {
  CipherJob job;
  if (!start_run_job(console, active, job, nullptr, nullptr)) return;
  ask_names_for_decoding(console, job, active.book_name);
  decode_job(console, job, nullptr, work);
}

void decoding_run_batch(Console& console, const ActiveKey& active,
                        const std::string& source,
                        const std::string& destination,
                        const BatchChoices& choices, const WorkFiles& work) {
  CipherJob job;
  if (!start_run_job(console, active, job, &source, &destination)) return;
  check_batch_names(console, job, active.book_name, choices.confirmation);
  decode_job(console, job, &choices, work);
}
