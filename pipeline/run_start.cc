// What both runs share: the checks before a run, the job with its names,
// the refusal of files a run must not work on, and the claiming and
// guarding of the work files.
#include <optional>
#include <string>
#include <variant>

#include "console/console.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_display.h"
#include "keybook/master_key.h"
#include "platform/files.h"
#include "pipeline/cipher_job.h"
#include "pipeline/file_prompts.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/run_names.h"
#include "pipeline/run_start.h"
#include "pipeline/work_files.h"

namespace t = pipeline_texts;

namespace {

void write_clash(Console& console, const std::string& name) {
  write_line_break(console);
  write_text(console, t::kClashLead);
  write_text(console, name);
  write_text(console, t::kClashTail);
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
  const GivenRun* given = std::get_if<GivenRun>(&input);
  if (given != nullptr) {
    set_names(job, given->source, given->destination);
  } else {
    reset_key_part(job);
  }
  load_key(job, active);
  show_key(console, job.active_key.key);
  if (given != nullptr) {
    check_given_names(console, job, active.book_name, given->confirmation,
                      given->missing_confirmation);
  } else if (direction == Direction::encoding) {
    ask_names_for_encoding(console, job, active.book_name);
  } else {
    ask_names_for_decoding(console, job, active.book_name);
  }
  return true;
}

const PersonalisationTexts& run_texts(const RunInput& input) {
  static const PersonalisationTexts kBuiltIn{};
  const GivenRun* given = std::get_if<GivenRun>(&input);
  return given != nullptr ? given->texts : kBuiltIn;
}

std::optional<std::string> choose_confirmation(Console& console,
                                               const RunInput& input,
                                               Direction direction,
                                               CipherJob& job) {
  if (const GivenRun* given = std::get_if<GivenRun>(&input)) {
    return given->confirmation;
  }
  std::optional<std::string> chosen = ask_confirmation_file(console, direction);
  mark_refused_destination(job, std::string(), chosen);
  return chosen;
}

void write_run_outcome(Console& console, const CipherJob& job) {
  const auto note_line = [&](std::string_view lead, std::string_view tail) {
    std::string line(lead);
    line += job.destination_name;
    line += tail;
    write_own_line(console, line);
  };
  switch (job.outcome.note) {
    case ReplacementNote::owner_not_kept:
      note_line(t::kOwnerNotKeptLead, t::kOwnerNotKeptTail);
      break;
    case ReplacementNote::other_names:
      note_line(t::kOtherNamesLead, t::kOtherNamesTail);
      break;
    case ReplacementNote::not_cleared:
      note_line(t::kNotClearedLead, t::kNotClearedTail);
      break;
    case ReplacementNote::none:
      break;
  }
  if (is_whole(job.outcome)) return;
  if (job.outcome.failure == RunFailure::source_changed) {
    write_own_line(console, t::kSourceChanged);
  }
  std::string line(t::kRunFailedLead);
  line += job.destination_name;
  line += t::kRunFailedTail;
  write_own_line(console, line);
}

namespace {

// The stages open a work file again only while its name stands for the
// file the run made (a later claim of the same name replaces the entry).
void note_own_file(CipherJob& job, const std::string& name,
                   const FileIdentity& identity) {
  for (OwnFile& own : job.own_files) {
    if (own.name == name) {
      own.identity = identity;
      return;
    }
  }
  job.own_files.push_back(OwnFile{name, identity});
}

// A run at the prompts that cannot have its work files: it goes on with
// names that open nothing, and the destination is never replaced.
void give_up_work_file(CipherJob& job, std::string& name) {
  name.clear();
  note_failure(job.outcome, RunFailure::no_work_files);
}

}  // namespace

bool claim_run_work_files(Console& console, CipherJob& job,
                          ClaimedWorkFiles& claimed, ClaimFailure failure) {
  WorkFiles& names = claimed.names;
  if (!claim_work_files(console, names, failure, &claimed.first_identity,
                        &claimed.second_identity)) {
    if (failure == ClaimFailure::cancels_run) return false;
    give_up_work_file(job, names.first);
    give_up_work_file(job, names.second);
    return true;
  }
  // Both files were just created by this run, so removing them touches
  // nothing of the user's.
  if (const std::string* name = clashing_name(job, names)) {
    delete_and_unguard(names.first);
    delete_and_unguard(names.second);
    write_clash(console, *name);
    return false;
  }
  claimed.holds_first = true;
  claimed.holds_second = true;
  note_own_file(job, names.first, claimed.first_identity);
  note_own_file(job, names.second, claimed.second_identity);
  return true;
}

bool reclaim_first_work_file(Console& console, CipherJob& job,
                             ClaimedWorkFiles& claimed, ClaimFailure failure) {
  WorkFiles& names = claimed.names;
  // Never made (or given up): the stages report their failures.
  if (names.first.empty()) return true;
  bool ok = claim_work_file(console, names.first, names.second, failure,
                            &claimed.first_identity);
  if (ok) {
    if (const std::string* name = clashing_name(job, names)) {
      delete_and_unguard(names.first);
      write_clash(console, *name);
      ok = false;
    }
  }
  if (ok) {
    claimed.holds_first = true;
    note_own_file(job, names.first, claimed.first_identity);
    return true;
  }
  if (failure == ClaimFailure::run_goes_on) {
    give_up_work_file(job, names.first);
    return true;
  }
  return false;
}

RunEnd run_end(const RunOutcome& outcome) {
  return is_whole(outcome) ? RunEnd::whole : RunEnd::failed;
}

RunEnd run_on_work_files(Console& console, CipherJob& job,
                         const RunInput& input, const WorkFiles& work,
                         RunStages stages) {
  if (!names_chosen(job)) {
    write_text(console, t::kNotProcessed);
    return RunEnd::refused;
  }
  // At the prompts the run goes on even without work files, so that it
  // asks every question; batch mode asks nothing and stops here.
  const ClaimFailure failure = std::holds_alternative<GivenRun>(input)
                                   ? ClaimFailure::cancels_run
                                   : ClaimFailure::run_goes_on;
  {
    ClaimedWorkFiles claimed(console, work);
    // Nothing was touched: the files just made are gone again.
    if (!claim_run_work_files(console, job, claimed, failure)) {
      return RunEnd::refused;
    }
    stages(console, job, input, claimed, failure);
  }  // discards the work files still held
  write_run_outcome(console, job);
  return run_end(job.outcome);
}
