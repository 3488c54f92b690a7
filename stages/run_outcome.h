// How a run went, in one record: whole, or the first failure and its
// reason, and the reason (if any) the destination is never written. Every
// stage notes its failures here; the run's last lines and its exit status
// are read from it.
#pragma once

#include <string>
#include <string_view>

#include "platform/failure_reason.h"
#include "platform/files_replacement.h"

namespace tarvosen {

// Why a run must never write its destination: it is the open key book, or
// the confirmation file (the files compared, however the names are spelled),
// or the confirmation file chosen could not be kept (its name too long).
enum class DestinationRefusal {
  none,
  key_book,
  confirmation_file,
  confirmation_not_kept
};

// Why a run failed.
enum class RunFailure {
  none,
  open_failed,       // a stage's file (or the confirmation file) did not open
  incomplete,        // a stage did not read or write all of its data
  no_work_files,     // the run at the prompts could not have a work file
  not_put_in_place,  // the destination could not take the new content
  source_changed,    // the source was cut, grew or written during the run
  source_longer,     // the source held more than the system gave as its size
};

// The first trouble a run met: the file it concerns and why (the system's
// error where one was told, else what was found in words). The console
// tells it where it was found; a strict batch run tells it once more on
// standard error at its end.
struct RunTrouble {
  std::string subject;
  FailureReason reason;
  std::string words;
};

struct RunOutcome {
  RunFailure failure = RunFailure::none;
  RunTrouble trouble;
  // A work file, or the file an encoding in place replaced, that could not
  // be cleared (empty: none): the destination may be complete, but data of
  // the run may be left on the disk.
  std::string trace;
  // The destination the run must never write (none: it may be written).
  // The stage that would write it reports an open failure with its reason.
  DestinationRefusal refusal = DestinationRefusal::none;
  // What putting the destination in place had to tell.
  ReplacementNote note = ReplacementNote::none;
};

inline bool is_whole(const RunOutcome& outcome) {
  return outcome.failure == RunFailure::none;
}

// Notes a failure: the first is kept, except that a changed source, which
// the run's last lines name, is told whenever it is found.
inline void note_failure(RunOutcome& outcome, RunFailure failure) {
  if (failure == RunFailure::none) return;
  if (is_whole(outcome) || failure == RunFailure::source_changed) {
    outcome.failure = failure;
  }
}

// Does the trouble tell anything: a reason, or words in its place?
inline bool trouble_told(const RunTrouble& trouble) {
  return reason_known(trouble.reason) || !trouble.words.empty();
}

// Notes the run's trouble; the first one found is kept.
inline void note_trouble(RunOutcome& outcome, const std::string& subject,
                         const FailureReason& reason,
                         std::string_view words = {}) {
  RunTrouble& trouble = outcome.trouble;
  if (trouble_told(trouble)) return;
  trouble.subject = subject;
  trouble.reason = reason;
  trouble.words = words;
}

// Notes a file the run could not clear; the first one found is kept.
inline void note_trace(RunOutcome& outcome, const std::string& name) {
  if (outcome.trace.empty()) outcome.trace = name;
}

}  // namespace tarvosen
