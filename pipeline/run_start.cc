// What both runs share: the policy read from the run's input, the checks
// before a run, the job with its names, the confirmation file chosen, and
// the run's last lines.
#include "pipeline/run_start.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "console/console.h"
#include "console/visible_text.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_display.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/file_prompts.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/run_names.h"
#include "platform/files.h"
#include "platform/interrupt_cleanup.h"
#include "stages/pending_destination.h"

namespace tarvosen {

namespace t = pipeline_texts;

RunPolicy run_policy(const RunInput& input) {
  RunPolicy policy;
  const GivenRun* given = std::get_if<GivenRun>(&input);
  if (given == nullptr) return policy;
  policy.names_given = true;
  policy.source = given->source;
  policy.destination = given->destination;
  // Batch mode asks nothing: a run without its work files stops.
  policy.claim_failure = ClaimFailure::cancels_run;
  policy.texts = given->texts;
  policy.confirmation = given->confirmation;
  policy.missing_confirmation = given->missing_confirmation;
  return policy;
}

bool confirms_before_start(const RunPolicy& policy) {
  if (!policy.names_given || !policy.confirmation.has_value()) return false;
  // A file that does not open for reading makes the stage copy.
  return opens_for_reading(*policy.confirmation);
}

RunEnd run_end(const RunOutcome& outcome) {
  if (!is_whole(outcome)) return RunEnd::failed;
  return outcome.trace.empty() ? RunEnd::whole : RunEnd::traced;
}

bool start_run_job(Console& console, const ActiveKey& active,
                   Direction direction, const RunPolicy& policy,
                   CipherJob& job) {
  if (!book_and_record_active(console, active)) return false;
  if (policy.names_given) {
    set_names(job, policy.source, policy.destination);
  } else {
    reset_key_part(job);
  }
  load_key(job, active);
  show_key(console, job.active_key.key);
  if (policy.names_given) {
    check_given_names(console, job, active.book_name, policy.confirmation,
                      policy.missing_confirmation);
  } else if (direction == Direction::encoding) {
    ask_names_for_encoding(console, job, active.book_name);
  } else {
    ask_names_for_decoding(console, job, active.book_name);
  }
  return true;
}

bool names_ready(Console& console, const CipherJob& job) {
  if (names_chosen(job)) return true;
  write_text(console, t::kNotProcessed);
  return false;
}

std::optional<std::string> choose_confirmation(Console& console,
                                               const RunPolicy& policy,
                                               Direction direction,
                                               CipherJob& job) {
  if (policy.names_given) return policy.confirmation;
  const ConfirmationChoice chosen = ask_confirmation_file(console, direction);
  if (chosen.name_refused && job.outcome.refusal == DestinationRefusal::none) {
    // The data were to be keyed with a file the run could not keep: no
    // destination is written rather than one without that key.
    job.outcome.refusal = DestinationRefusal::confirmation_not_kept;
  }
  mark_refused_destination(job, std::string(), chosen.name);
  return chosen.name;
}

namespace {

// What putting the destination in place had to tell.
void write_replacement_note(Console& console, const CipherJob& job) {
  const auto note_line = [&](std::string_view lead, std::string_view tail) {
    std::string line(lead);
    line += visible_text(console, job.destination_name);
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
}

}  // namespace

void write_run_outcome(Console& console, const CipherJob& job) {
  write_replacement_note(console, job);
  if (is_whole(job.outcome)) {
    if (!job.outcome.trace.empty()) {
      write_error_line(console, job.outcome.trace, {}, t::kTraceLeftReason);
    }
    return;
  }
  if (job.outcome.failure == RunFailure::source_changed) {
    write_own_line(console, t::kSourceChanged);
  } else if (job.outcome.failure == RunFailure::source_longer) {
    write_own_line(console, t::kSourceLonger);
  }
  std::string line(t::kRunFailedLead);
  line += visible_text(console, job.destination_name);
  line += t::kRunFailedTail;
  write_own_line(console, line);
  const RunTrouble& trouble = job.outcome.trouble;
  if (trouble_told(trouble)) {
    write_error_line(console, trouble.subject, trouble.reason, trouble.words);
  } else {
    write_error_line(console, job.destination_name, {}, t::kRunFailedReason);
  }
}

void commit_run_destination(Console& console, CipherJob& job,
                            PendingDestination destination) {
  destination.replacement.finishes_run = true;
  commit_destination(console, job.outcome, std::move(destination));
}

RunEnd end_run(Console& console, const CipherJob& job,
               const RunPolicy& policy) {
  const int interrupt = end_finishing();
  write_run_outcome(console, job);
  if (interrupt != 0) {
    std::string line(t::kInterruptedAfterCompletion);
    if (job.clears_replaced) line += t::kInterruptedAfterCompletionInPlace;
    write_own_line(console, line);
    if (!policy.names_given) {
      flush_console(console);
      end_as_interrupted(interrupt);
    }
  }
  return run_end(job.outcome);
}

LinesByStage::LinesByStage(Console& console_in)
    : console(console_in), flushed_each_line(console_in.flush_each_line) {
  console.flush_each_line = false;
}

LinesByStage::~LinesByStage() {
  console.flush_each_line = flushed_each_line;
  flush_console(console);
}

}  // namespace tarvosen
