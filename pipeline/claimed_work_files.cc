// The work files one run holds: claiming them, claiming the first anew,
// giving them up at the prompts, and discarding them.
#include "pipeline/claimed_work_files.h"

#include <string>
#include <vector>

#include "console/console.h"
#include "console/visible_text.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/secure_clearing.h"
#include "pipeline/work_files.h"
#include "platform/files.h"
#include "platform/interrupt_cleanup.h"

namespace tarvosen {

namespace t = pipeline_texts;

namespace {

WorkFileHold& hold_of(ClaimedWorkFiles& claimed, WorkFile which) {
  return which == WorkFile::first ? claimed.first : claimed.second;
}

std::string& name_of(ClaimedWorkFiles& claimed, WorkFile which) {
  return which == WorkFile::first ? claimed.names.first : claimed.names.second;
}

FileIdentity& identity_of(ClaimedWorkFiles& claimed, WorkFile which) {
  return which == WorkFile::first ? claimed.first_identity
                                  : claimed.second_identity;
}

FileHandle& held_of(ClaimedWorkFiles& claimed, WorkFile which) {
  return which == WorkFile::first ? claimed.first_held : claimed.second_held;
}

// The job's entry of the work file of that name, if it has one.
OwnFile* own_entry(CipherJob& job, const std::string& name) {
  for (OwnFile& own : job.own_files) {
    if (own.name == name) return &own;
  }
  return nullptr;
}

void write_clash(Console& console, const std::string& name) {
  write_line_break(console);
  write_text(console, t::kClashLead);
  write_visible(console, name);
  write_text(console, t::kClashTail);
  write_line_break(console);
}

// The job's source or destination that is one of the work files, if any.
// The work files are known by the identities of the files just made, so
// each name is asked once.
const std::string* clashing_name(const CipherJob& job,
                                 const ClaimedWorkFiles& claimed) {
  const std::vector<FileIdentity> work = {claimed.first_identity,
                                          claimed.second_identity};
  for (const auto* path : {&job.source_path, &job.destination_path}) {
    if (path->has_value() && leads_to_any(**path, work)) return &**path;
  }
  return nullptr;
}

// The claimed file is held; the stages read and rewrite it through the
// stream the run holds, new and empty (a later claim of the same name
// replaces the entry).
void hold(ClaimedWorkFiles& claimed, CipherJob& job, WorkFile which) {
  hold_of(claimed, which) = WorkFileHold::held;
  const std::string& name = name_of(claimed, which);
  const OwnFile made{name, identity_of(claimed, which),
                     held_of(claimed, which).get(), 0};
  if (OwnFile* own = own_entry(job, name)) {
    *own = made;
  } else {
    job.own_files.push_back(made);
  }
}

// Closes the streams of files made and refused before any stage: they
// were never written, and are closed before their names are deleted.
void close_unused(ClaimedWorkFiles& claimed) {
  close_held(claimed.first_held, claimed.names.first);
  close_held(claimed.second_held, claimed.names.second);
}

// A run at the prompts that cannot have a work file goes on without it, and
// the destination is never replaced.
void give_up(ClaimedWorkFiles& claimed, CipherJob& job, WorkFile which) {
  hold_of(claimed, which) = WorkFileHold::given_up;
  note_failure(job.outcome, RunFailure::no_work_files);
}

}  // namespace

ClaimedWorkFiles::ClaimedWorkFiles(Console& console_in, const WorkFiles& chosen)
    : console(console_in), names(chosen) {}

ClaimedWorkFiles::~ClaimedWorkFiles() {
  discard(*this, WorkFile::first);
  discard(*this, WorkFile::second);
  unguard_all_files();
}

const std::string& stage_name(const ClaimedWorkFiles& claimed, WorkFile which) {
  static const std::string kNone;
  const bool first = which == WorkFile::first;
  const WorkFileHold hold = first ? claimed.first : claimed.second;
  if (hold == WorkFileHold::given_up) return kNone;
  return first ? claimed.names.first : claimed.names.second;
}

bool claim(ClaimedWorkFiles& claimed, CipherJob& job, ClaimFailure failure) {
  claimed.job = &job;
  WorkFiles& names = claimed.names;
  FailureReason why;
  if (!claim_work_files(claimed.console, names, failure,
                        &claimed.first_identity, &claimed.second_identity, &why,
                        &claimed.first_held, &claimed.second_held)) {
    if (failure == ClaimFailure::cancels_run) {
      // The run is refused here: its one line on the errors stream.
      write_error_line(claimed.console, names.first, why);
      return false;
    }
    give_up(claimed, job, WorkFile::first);
    give_up(claimed, job, WorkFile::second);
    return true;
  }
  // Both files were just created by this run, so removing them touches
  // nothing of the user's.
  if (const std::string* name = clashing_name(job, claimed)) {
    close_unused(claimed);
    delete_and_unguard(names.first);
    delete_and_unguard(names.second);
    write_clash(claimed.console, *name);
    // Refused before stage 1: its one line on the errors stream.
    write_error_line(claimed.console, *name, {}, t::kClashReason);
    return false;
  }
  hold(claimed, job, WorkFile::first);
  hold(claimed, job, WorkFile::second);
  return true;
}

bool reclaim_first(ClaimedWorkFiles& claimed, CipherJob& job,
                   ClaimFailure failure) {
  // Given up at the start: the stages report their failures.
  if (claimed.first == WorkFileHold::given_up) return true;
  WorkFiles& names = claimed.names;
  FailureReason why;
  bool ok = claim_work_file(claimed.console, names.first, names.second, failure,
                            &claimed.first_identity, &why, &claimed.first_held);
  if (!ok) note_trouble(job.outcome, names.first, why);
  if (ok) {
    if (const std::string* name = clashing_name(job, claimed)) {
      close_held(claimed.first_held, names.first);
      delete_and_unguard(names.first);
      write_clash(claimed.console, *name);
      ok = false;
    }
  }
  if (ok) {
    hold(claimed, job, WorkFile::first);
    return true;
  }
  if (failure == ClaimFailure::run_goes_on) {
    give_up(claimed, job, WorkFile::first);
    return true;
  }
  note_failure(job.outcome, RunFailure::no_work_files);
  return false;
}

void discard(ClaimedWorkFiles& claimed, WorkFile which) {
  WorkFileHold& state = hold_of(claimed, which);
  if (state != WorkFileHold::held) return;
  state = WorkFileHold::none;
  const std::string& name = name_of(claimed, which);
  // The stages know the file no more: its stream is closed here.
  if (claimed.job != nullptr) {
    if (OwnFile* own = own_entry(*claimed.job, name)) {
      own->held = nullptr;
      own->size = -1;
    }
  }
  const bool cleared =
      discard_work_file(claimed.console, name, which == WorkFile::first ? 1 : 2,
                        &identity_of(claimed, which), &held_of(claimed, which));
  if (!cleared && claimed.job != nullptr) {
    note_trace(claimed.job->outcome, name);
  }
}

}  // namespace tarvosen
