// The names of a run: the source check and its message, the destinations a
// run never writes, and the confirmation question.
#include "pipeline/run_names.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/name_fields.h"
#include "console/readers.h"
#include "console/visible_text.h"
#include "pipeline/pipeline_texts.h"
#include "platform/files.h"
#include "platform/files_replacement.h"
#include "stages/stage_frame.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace t = pipeline_texts;

namespace {

// After the lines that refuse a file: the reason line, and the errors
// stream's line naming the file, or the parameter when its name is empty
// (a script's unset variable), which then is the reason.
void tell_refusal(Console& console, const std::string& name,
                  std::string_view parameter, const FailureReason& why) {
  if (name.empty()) {
    write_reason_words(console, t::kEmptyNameReason);
    write_error_line(console, parameter, {}, t::kEmptyNameReason);
    return;
  }
  write_reason_line(console, why);
  write_error_line(console, name, why);
}

}  // namespace

namespace {

// The line that refuses a destination in batch mode, before stage 1.
std::string_view batch_refusal_line(DestinationRefusal refusal) {
  return refusal == DestinationRefusal::key_book
             ? stages_texts::kDestinationIsKeyBook
             : t::kDestinationIsConfirmation;
}

// A confirmation file that stage 23 would not open (the same test) is
// named now, before stage 1: true when the run goes on.
bool confirmation_usable(Console& console,
                         const std::optional<std::string>& confirmation,
                         MissingConfirmation missing) {
  if (!confirmation.has_value()) return true;
  FailureReason why;
  if (opens_for_reading(*confirmation, &why)) return true;
  const bool refused = missing == MissingConfirmation::refuses_run;
  std::string line(refused ? t::kConfirmationMissingRefusedLead
                           : t::kConfirmationMissingLead);
  line += visible_text(console, *confirmation);
  line += refused ? t::kConfirmationMissingRefusedTail
                  : t::kConfirmationMissingTail;
  write_own_line(console, line);
  if (refused) {
    tell_refusal(console, *confirmation, t::kConfirmationParameterSubject, why);
  }
  return !refused;
}

bool answer_confirms(const std::string& answer) {
  return !answer.empty() && (answer[0] == 's' || answer[0] == 'S');
}

}  // namespace

bool opens_for_reading(const std::string& name, FailureReason* why_not) {
  FileHandle file(open_for_reading(name));
  if (file == nullptr && why_not != nullptr) {
    *why_not = open_failure_reason(name);
  }
  return file != nullptr;
}

bool accept_source(Console& console, const std::string& name,
                   SourceCheck check) {
  bool usable = false;
  FailureReason why;
  if (check == SourceCheck::writable) {
    usable = exists_writable(name);
    if (!usable) why = open_failure_reason(name, false);
  } else {
    usable = opens_for_reading(name, &why);
  }
  if (usable) return true;
  write_source_missing(console, visible_text(console, name));
  // What was found: the lines above say "does not exist" for every source
  // that cannot be used.
  tell_refusal(console, name, t::kSourceParameterSubject, why);
  return false;
}

void write_source_missing(Console& console, const std::string& shown) {
  write_line_break(console);
  write_text(console, t::kSourceMissingLead);
  write_text(console, shown);
  write_text(console, t::kSourceMissingTail);
  write_line_break(console);
  write_text(console, t::kSourceNotOpened);
  write_line_break(console);
}

DestinationRefusal destination_refusal(
    const std::string& destination, const std::string& key_book,
    const std::optional<std::string>& confirmation) {
  if (!key_book.empty() && same_file(destination, key_book)) {
    return DestinationRefusal::key_book;
  }
  if (confirmation.has_value() && same_file(destination, *confirmation)) {
    return DestinationRefusal::confirmation_file;
  }
  return DestinationRefusal::none;
}

void mark_refused_destination(CipherJob& job, const std::string& key_book,
                              const std::optional<std::string>& confirmation) {
  // The first reason found is the one given.
  if (!job.destination_path.has_value() ||
      job.outcome.refusal != DestinationRefusal::none) {
    return;
  }
  job.outcome.refusal =
      destination_refusal(*job.destination_path, key_book, confirmation);
}

void check_given_names(Console& console, CipherJob& job,
                       const std::string& key_book,
                       const std::optional<std::string>& confirmation,
                       MissingConfirmation missing) {
  if (!job.source_path.has_value()) return;
  // A source that cannot be read would become an empty output reported as
  // a success, and the destination would be emptied.
  if (!accept_source(console, *job.source_path, SourceCheck::readable)) {
    job.source_path.reset();
    job.source_name.clear();
    return;
  }
  if (!job.destination_path.has_value()) return;
  const std::string& destination = *job.destination_path;
  const DestinationRefusal refusal =
      destination_refusal(destination, key_book, confirmation);
  if (refusal != DestinationRefusal::none) {
    write_own_line(console, batch_refusal_line(refusal));
    write_error_line(console, job.destination_name, {},
                     refusal == DestinationRefusal::key_book
                         ? t::kDestinationIsKeyBookReason
                         : t::kDestinationIsConfirmationReason);
  } else {
    const DestinationProblem problem = destination_problem(destination);
    if (problem == DestinationProblem::none) {
      if (confirmation_usable(console, confirmation, missing)) return;
    } else {
      write_destination_problem(console, job.destination_name, problem);
      // An empty name has no name to show: the parameter is named.
      write_error_line(console,
                       job.destination_name.empty()
                           ? t::kDestinationParameterSubject
                           : std::string_view(job.destination_name),
                       {}, destination_problem_words(problem));
    }
  }
  job.destination_path.reset();
  job.destination_name.clear();
}

ConfirmationChoice ask_confirmation_file(Console& console,
                                         Direction direction) {
  if (direction == Direction::encoding) {
    write_line_break(console);
    write_text(console, t::kConfirmEncodingQuestion);
  } else {
    write_text(console, t::kConfirmDecodingQuestion);
  }
  flush_console(console);
  if (!answer_confirms(read_word(console))) return {};
  for (;;) {
    write_line_break(console);
    write_text(console, t::kConfirmFilePrompt);
    write_line_break(console);
    flush_console(console);
    const TypedName name = read_typed_name(console);
    // End of input: the way out of the loop is to decline.
    if (name.text.empty()) return {};
    // A file that opens ends the loop, as the question means; one whose
    // name is too long for a name field is refused there, and the run
    // then writes no destination.
    if (name_on_disk(name) && opens_for_reading(name.text)) {
      if (!keep_name(console, name, t::kNameTooLong)) return {{}, true};
      return {name.text, false};
    }
    write_line_break(console);
    write_text(console, t::kConfirmFileRefused);
    write_line_break(console);
  }
}

}  // namespace tarvosen
