// The encoding run, interactive and batch, and what both runs share: the
// checks before a run, the refusal of files a run must not work on, and the
// claiming and guarding of the work files.
#include <string>

#include "console/console.h"
#include "keybook/key_display.h"
#include "keybook/master_key.h"
#include "platform/files.h"
#include "pipeline/cipher_job.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/runs.h"
#include "pipeline/work_files.h"
#include "platform/clock.h"
#include "platform/interrupt_cleanup.h"
#include "stages/stages.h"

namespace {

void write_clash(Console& console, const std::string& name) {
  write_line_break(console);
  write_text(console, kClashLead);
  write_text(console, name);
  write_text(console, kClashTail);
  write_line_break(console);
}

// The job's source or destination that is one of the work files, if any.
const std::string* clashing_name(const CipherJob& job, const WorkFiles& work) {
  for (const auto* path : {&job.source_path, &job.destination_path}) {
    if (!path->has_value()) continue;
    if (same_file(**path, work.first) || same_file(**path, work.second)) {
      return &**path;
    }
  }
  return nullptr;
}

void write_encoding_progress(Console& console, int stage) {
  std::string line(kEncodingProgressLead);
  line += std::to_string(stage);
  line += kEncodingProgressTail;
  write_own_line(console, line);
}

// Steps 6 to 9 of both forms; batch is null in the interactive form.
void encode_job(Console& console, CipherJob& job, const BatchChoices* batch,
                const WorkFiles& work) {
  if (!names_chosen(job)) {
    write_text(console, kNotProcessed);
    return;
  }
  if (!names_apart(console, job)) return;
  WorkFiles claimed = work;
  if (!claim_run_work_files(console, job, claimed)) return;

  const StageTexts builtin{};
  for (int stage = 1; stage <= 22; ++stage) {
    write_encoding_progress(console, stage);
    if (batch != nullptr && stage == 2) show_key(console, job.active_key.key);
    const StageTexts texts =
        batch != nullptr ? texts_for_stage(batch->texts, stage) : builtin;
    encode_stage(console, job, stage, texts, claimed.first, claimed.second);
  }
  write_own_line(console, kEncodingConfirmationProgress);
  if (batch != nullptr) {
    encode_stage_23_batch(console, job, batch->confirmation, claimed.first,
                          claimed.second);
  } else {
    encode_stage_23(console, job, claimed.first, claimed.second);
  }
  write_own_line(console, kDeletingWorkFiles);
  discard_work_file(console, claimed.first, 1);
  discard_work_file(console, claimed.second, 2);
  end_work_files();
}

}  // namespace

bool run_may_start(Console& console, const ActiveKey& active) {
  if (active.book_name.empty()) {
    write_own_line(console, kNoBookOpen);
    return false;
  }
  if (active.record_number == 0) {
    write_own_line(console, kNoRecordActive);
    return false;
  }
  return true;
}

bool start_run_job(Console& console, const ActiveKey& active, CipherJob& job,
                   const std::string* source, const std::string* destination) {
  if (!run_may_start(console, active)) return false;
  if (source != nullptr && destination != nullptr) {
    set_names(job, *source, *destination);
  } else {
    reset_key_part(job);
  }
  load_key(job, active);
  show_key(console, job.active_key.key);
  return true;
}

bool names_apart(Console& console, const CipherJob& job) {
  if (job.source_path && job.destination_path &&
      same_file(*job.source_path, *job.destination_path)) {
    write_own_line(console, kDestinationIsSource);
    return false;
  }
  return true;
}

bool claim_run_work_files(Console& console, const CipherJob& job,
                          WorkFiles& claimed) {
  if (!claim_work_files(console, claimed, clock_seconds())) return false;
  // Both files were just created by this run, so removing them touches
  // nothing of the user's.
  if (const std::string* name = clashing_name(job, claimed)) {
    delete_work_file(claimed.first);
    delete_work_file(claimed.second);
    write_clash(console, *name);
    return false;
  }
  return true;
}

bool reclaim_first_work_file(Console& console, const CipherJob& job,
                             WorkFiles& claimed) {
  bool ok = claim_work_file(console, claimed.first, claimed.second);
  if (ok) {
    if (const std::string* name = clashing_name(job, claimed)) {
      delete_work_file(claimed.first);
      write_clash(console, *name);
      ok = false;
    }
  }
  if (!ok) {
    discard_work_file(console, claimed.second, 2);
    end_work_files();
    return false;
  }
  return true;
}

void end_work_files() { unguard_all_files(); }

void encoding_run(Console& console, const ActiveKey& active,
                  const WorkFiles& work) {
  CipherJob job;
  if (!start_run_job(console, active, job, nullptr, nullptr)) return;
  ask_names_for_encoding(console, job, active.book_name);
  encode_job(console, job, nullptr, work);
}

void encoding_run_batch(Console& console, const ActiveKey& active,
                        const std::string& source,
                        const std::string& destination,
                        const BatchChoices& choices, const WorkFiles& work) {
  CipherJob job;
  if (!start_run_job(console, active, job, &source, &destination)) return;
  check_batch_names(console, job, active.book_name, choices.confirmation);
  encode_job(console, job, &choices, work);
}
