// What both runs share: the checks before a run, the job with its names,
// the refusal of files a run must not work on, and the claiming and
// guarding of the work files.
#include <string>
#include <variant>

#include "console/console.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_display.h"
#include "keybook/master_key.h"
#include "platform/files.h"
#include "pipeline/batch_mode.h"
#include "pipeline/cipher_job.h"
#include "pipeline/file_prompts.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/run_start.h"
#include "pipeline/work_files.h"
#include "platform/interrupt_cleanup.h"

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

}  // namespace

bool start_run_job(Console& console, const ActiveKey& active,
                   Direction direction, const RunInput& input, CipherJob& job) {
  if (!book_and_record_active(console, active)) return false;
  const RunNames* given = std::get_if<RunNames>(&input.names);
  if (given != nullptr) {
    set_names(job, given->source, given->destination);
  } else {
    reset_key_part(job);
  }
  load_key(job, active);
  show_key(console, job.active_key.key);
  if (given != nullptr) {
    const auto* confirmation =
        std::get_if<std::optional<std::string>>(&input.confirmation);
    check_batch_names(console, job, active.book_name,
                      confirmation != nullptr ? *confirmation : std::nullopt);
  } else if (direction == Direction::encoding) {
    ask_names_for_encoding(console, job, active.book_name);
  } else {
    ask_names_for_decoding(console, job, active.book_name);
  }
  return true;
}

void write_run_outcome(Console& console, const CipherJob& job) {
  if (job.whole) return;
  if (job.source_changed) write_own_line(console, kSourceChanged);
  std::string line(kRunFailedLead);
  line += job.destination_name;
  line += kRunFailedTail;
  write_own_line(console, line);
}

namespace {

// A run at the prompts that cannot have its work files: it goes on with
// names that open nothing, and the destination is never replaced.
void give_up_work_file(CipherJob& job, std::string& name) {
  name.clear();
  job.whole = false;
}

}  // namespace

bool claim_run_work_files(Console& console, CipherJob& job, WorkFiles& claimed,
                          ClaimFailure failure) {
  if (!claim_work_files(console, claimed, failure)) {
    if (failure == ClaimFailure::cancels_run) return false;
    give_up_work_file(job, claimed.first);
    give_up_work_file(job, claimed.second);
    return true;
  }
  // Both files were just created by this run, so removing them touches
  // nothing of the user's.
  if (const std::string* name = clashing_name(job, claimed)) {
    delete_and_unguard(claimed.first);
    delete_and_unguard(claimed.second);
    write_clash(console, *name);
    return false;
  }
  return true;
}

bool reclaim_first_work_file(Console& console, CipherJob& job,
                             WorkFiles& claimed, ClaimFailure failure) {
  // Never made (or given up): the stages report their failures.
  if (claimed.first.empty()) return true;
  bool ok = claim_work_file(console, claimed.first, claimed.second, failure);
  if (ok) {
    if (const std::string* name = clashing_name(job, claimed)) {
      delete_and_unguard(claimed.first);
      write_clash(console, *name);
      ok = false;
    }
  }
  if (ok) return true;
  if (failure == ClaimFailure::run_goes_on) {
    give_up_work_file(job, claimed.first);
    return true;
  }
  discard_work_file(console, claimed.second, 2);
  unguard_all_files();
  return false;
}
