// Start-up and command-line dispatch: the program's state, the choice of mode
// and the exit code.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp1252_translation.h"
#include "console/name_fields.h"
#include "console/readers.h"
#include "console/visible_text.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_record.h"
#include "pipeline/batch_mode.h"
#include "pipeline/run_start.h"
#include "pipeline/work_files.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "stages/stages.h"

namespace tarvosen {

int exit_code_for(StartMode mode, int result) {
  if (mode == StartMode::one_parameter) return 6;
  if (mode == StartMode::two_parameters) return 7;
  return result;
}

#ifndef TARVOSEN_VERSION
#error "the build passes the project's version as TARVOSEN_VERSION"
#endif

// The words of the usual command-line conventions are no key-book names
// anyone uses; every other parameter keeps its meaning.
HelpForm help_form(const std::string& parameter) {
  return parameter == "-h" || parameter == "--help" || parameter == "/?"
             ? HelpForm::listing
             : HelpForm::pages;
}

bool asks_for_help(const std::string& parameter) {
  if (help_form(parameter) == HelpForm::listing) return true;
  if (parameter.empty()) return false;
  switch (parameter[0]) {
    case 'h':
    case 'a':
    case 'H':
    case 'A':
    case '?':
    case '*':
    case ' ':
      return true;
    default:
      return false;
  }
}

bool asks_for_strict_status(const std::string& parameter) {
  return parameter == "--estricto" || parameter == "--strict";
}

bool asks_for_version(const std::string& parameter) {
  return parameter == "--version" || parameter == "-V";
}

std::string version_line() {
  std::string line(shell_texts::kProgramName);
  line += ' ';
  line += TARVOSEN_VERSION;
  return line;
}

std::int32_t record_number_parameter(const std::string& parameter) {
  const std::int64_t value = leading_integer(parameter);
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

void hold_parameter_names_as_console_text(
    std::vector<std::string>& parameters) {
  // Parameter 1 is a book name in every mode; 4, 5 and 6 are the batch
  // run's files (in the console mode of three or four parameters nothing
  // reads them). Parameters 2 and 3 are read by their leading digits and
  // first letter, which stay as they are, and echoed in the lines that
  // refuse them, which show them as given.
  for (const std::size_t index : {0u, 1u, 2u, 3u, 4u, 5u}) {
    if (index < parameters.size())
      parameters[index] = utf8_to_cp1252(parameters[index]);
  }
}

namespace {

void write_book_created(Console& console, const std::string& name) {
  write_line_break(console);
  write_text(console, shell_texts::kBookCreatedBefore);
  write_visible(console, name);
  write_text(console, shell_texts::kBookCreatedAfter);
  write_line_break(console);
}

// Trial selection of the two-parameter and batch starts, on a copy of the
// live state whose book is parameter 1. Returns the selected number, 0 when
// nothing was selected.
std::int32_t trial_selection(Console& console, const ProgramState& state,
                             ActiveKey& trial) {
  trial = state.active;
  trial.book_name = state.parameters[0];
  const std::int32_t n = record_number_parameter(state.parameters[1]);
  // A folder, FIFO or device is said to be no book; it then has no records.
  // A missing book is created empty.
  return measure_and_select_record(console, trial, n);
}

// A book named on the command line that does not fit a name field is
// refused with its line, before anything is opened or made.
bool book_parameter_fits(Console& console, const std::string& name) {
  if (name_fit(given_name(console, name)) == NameFit::fits) return true;
  write_own_line(console, shell_texts::kBookNameTooLong);
  return false;
}

// A strict batch run's book must exist and be readable: otherwise a line
// of its own says so, with the reason, and nothing is made.
bool book_readable(Console& console, const std::string& name) {
  FileHandle book(open_for_reading(name));
  if (book != nullptr) return true;
  const FailureReason why = open_failure_reason(name);
  std::string line(shell_texts::kBookNotReadableLead);
  line += visible_text(console, name);
  line += shell_texts::kBookNotReadableTail;
  write_own_line(console, line);
  write_reason_line(console, why);
  write_error_line(console, name, why);
  return false;
}

// A record the batch start could not select: after the selection's own
// message, the reason on a line of its own, and the errors stream's line.
void refuse_record(Console& console, const std::string& book,
                   const std::string& parameter, std::int32_t count) {
  const std::string reason =
      record_refusal_reason(console, parameter, named_file_size(book), count);
  write_reason_words(console, reason);
  std::string words(shell_texts::kRecordRefusedLead);
  words += visible_text(console, parameter);
  words += ": ";
  words += reason;
  write_error_line(console, book, {}, words);
}

// The refusal of a record that is no key: the console's line, or the
// reason alone for the errors stream.
std::string unreadable_key(const Console& console, const std::string& parameter,
                           bool line) {
  std::string words(line ? shell_texts::kKeyUnreadableLead
                         : shell_texts::kKeyUnreadableReasonLead);
  words += visible_text(console, parameter);
  words += shell_texts::kKeyUnreadableTail;
  if (line) words += shell_texts::kKeyUnreadableCancelled;
  return words;
}

int one_parameter_start(Console& console, ProgramState& state) {
  const std::string& name = state.parameters[0];
  if (!book_parameter_fits(console, name))
    return exit_code_for(StartMode::one_parameter, 1);
  // The book is opened for reading: created empty when missing, untouched
  // when it exists (a folder, FIFO or device too). Made here or there
  // already, the same message follows; each later use of the book refuses
  // a name it cannot read or write.
  (void)create_book_if_missing(name);
  write_book_created(console, name);
  secondary_key_menu(console, state, StartMode::one_parameter);
  return exit_code_for(StartMode::one_parameter, 1);
}

int two_parameter_start(Console& console, ProgramState& state) {
  const std::string& name = state.parameters[0];
  if (name.empty()) {
    write_own_line(console, shell_texts::kNoBookOpen);
    return 0;
  }
  if (!book_parameter_fits(console, name))
    return exit_code_for(StartMode::two_parameters, 1);
  ActiveKey trial;
  const std::int32_t selected = trial_selection(console, state, trial);
  const int result = selected != 0 ? 2 : 1;
  write_book_created(console, name);
  secondary_key_menu(console, state, StartMode::two_parameters);
  return exit_code_for(StartMode::two_parameters, result);
}

int batch_start(Console& console, ProgramState& state, BatchStatus status) {
  // Nobody typed the key in this run and its output is often kept in a
  // log: every record display names the key and hides the rest.
  console.hide_keys = true;
  // The selection's lines and the run's go out one piece per stage.
  const LinesByStage lines(console);
  // No record selected: nothing ran and nothing was touched.
  const int unselected =
      status == BatchStatus::strict ? strict_exit_status(RunEnd::refused) : 0;
  const bool strict = status == BatchStatus::strict;
  const std::string& name = state.parameters[0];
  if (name.empty()) {
    write_own_line(console, shell_texts::kNoBookOpen);
    write_error_line(console, shell_texts::kBookParameter, {},
                     shell_texts::kBookEmptyReason);
    return unselected;
  }
  if (!book_parameter_fits(console, name)) {
    write_error_line(console, shell_texts::kBookParameter, {},
                     shell_texts::kBookTooLongReason);
    return unselected;
  }
  // A strict run reads its book and makes none: a mistyped name is
  // refused, not created empty.
  if (strict && !book_readable(console, name)) return unselected;
  ActiveKey trial;
  if (trial_selection(console, state, trial) == 0) {
    refuse_record(console, name, state.parameters[1], trial.record_count);
    return unselected;
  }
  if (strict && !key_is_readable(trial.key)) {
    write_own_line(console, unreadable_key(console, state.parameters[1], true));
    write_error_line(console, name, {},
                     unreadable_key(console, state.parameters[1], false));
    return unselected;
  }
  return batch_mode(console, trial, state.parameters, state.work, status);
}

}  // namespace

// Why the record parameter 2 names could not be selected from the book of
// the given size and record count: no number at all, a number past the
// last record, or a deleted record.
std::string record_refusal_reason(const Console& console,
                                  const std::string& parameter,
                                  std::int64_t book_size, std::int32_t count) {
  namespace t = shell_texts;
  const std::int32_t n = record_number_parameter(parameter);
  if (n <= 0) {
    std::string words("\"");
    words += visible_text(console, parameter);
    words += t::kRecordNoNumberTail;
    return words;
  }
  if (n <= count) {
    std::string words(t::kRecordDeletedLead);
    words += std::to_string(n);
    words += t::kRecordDeletedTail;
    return words;
  }
  std::string words(count == 0 ? t::kRecordNoneInBook : t::kRecordCountLead);
  if (count != 0) {
    words += std::to_string(count);
    words += count == 1 ? t::kRecordCountOne : t::kRecordCountMany;
  }
  if (book_size > 0 && book_size % kRecordSize != 0) {
    words += t::kBookSizeNoteLead;
    words += std::to_string(book_size);
    words += t::kBookSizeNoteTail;
  }
  return words;
}

int run_program(Console& console, const std::vector<std::string>& parameters,
                const std::string& executable_path) {
  ProgramState state;
  state.executable_path = executable_path;
  // The strict exit status is asked for before the parameters; they are
  // then counted and numbered from the word after it.
  const bool strict =
      !parameters.empty() && asks_for_strict_status(parameters[0]);
  // Only a strict run tells a failure on the errors stream.
  if (!strict) console.errors = nullptr;
  const auto first = parameters.begin() + (strict ? 1 : 0);
  const std::size_t given = static_cast<std::size_t>(parameters.end() - first);
  state.parameters.assign(
      first, first + static_cast<std::ptrdiff_t>(
                         given < kMaxParameters ? given : kMaxParameters));
  // The version line alone: no self-check, no file named or opened.
  if (!strict && state.parameters.size() == 1 &&
      asks_for_version(state.parameters[0])) {
    write_text(console, version_line());
    write_line_break(console);
    flush_console(console);
    return 0;
  }
  // 1. Integrity self-check; start-up goes on whatever its outcome.
  self_check(console, state.executable_path);
  // 2. The empty key state, and the stages' judge of keys that encrypt
  // nothing for the key book's warnings.
  state.active = ActiveKey{};
  use_key_judge(key_encrypts_nothing_in_console_runs);
  // 3. The work-file names, fixed once for the whole process.
  state.work = choose_work_file_names(state.parameters, clock_seconds());
  // 4. Dispatch on the parameter count.
  const std::size_t n = state.parameters.size();
  int code = 5;
  if (strict) {
    // Only a batch run has an outcome to tell.
    if (n >= 5) {
      code = batch_start(console, state, BatchStatus::strict);
    } else {
      write_own_line(console, shell_texts::kStrictOnlyForBatch);
      write_error_line(console, "--estricto", {},
                       shell_texts::kStrictOnlyForBatchReason);
      code = strict_exit_status(RunEnd::refused);
    }
  } else if (n == 1 && asks_for_help(state.parameters[0])) {
    show_help(console, help_form(state.parameters[0]));
    code = 0;
  } else if (n == 1) {
    code = one_parameter_start(console, state);
  } else if (n == 2) {
    code = two_parameter_start(console, state);
  } else if (n >= 5) {
    code = batch_start(console, state, BatchStatus::by_direction);
  } else {
    code = console_main_menu(console, state);
  }
  flush_console(console);
  return code;
}

}  // namespace tarvosen
