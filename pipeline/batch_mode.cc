// Batch mode: the direction from parameter 3, the names from parameters 4
// and 5, the confirmation file from 6 and the personalisation texts of
// stages 1 to 10 from 7 to 20; the names are checked as the prompts check
// theirs.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/batch_mode.h"
#include "pipeline/run_start.h"
#include "platform/files.h"
#include "platform/files_replacement.h"
#include "stages/stage_tables.h"
#include "stages/stages.h"

namespace {

// Parameter numbers of the batch line.
constexpr int kSourceParameter = 4;
constexpr int kDestinationParameter = 5;
constexpr int kConfirmationParameter = 6;
constexpr int kFirstTextParameter = 7;  // personalisation text 0 (stage 1)
constexpr int kLastParameter = 20;

// The slot a personalisation text fills, from the stage table. Index as in
// PersonalisationTexts: 0 .. 7 stages 1 to 8, 8 .. 10 stage 9 A B C,
// 11 .. 13 stage 10 A B C. A text longer than the slot's longest does not fit
// the stage's working buffer; a text no longer than the slot's start position
// would make its stage begin reading past the text's end.
constexpr stage_table::TextSlot text_slot(std::size_t index) {
  return stage_table::personalisation_slot(index).text;
}
static_assert(std::tuple_size_v<PersonalisationTexts> ==
              stage_table::personalisation_count());

void refuse_parameter(Console& console, int number, std::string_view middle,
                      std::string_view reason, std::size_t count,
                      bool with_count) {
  write_line_break(console);
  write_text(console, kParameterLead);
  write_number(console, number);
  write_text(console, middle);
  write_text(console, reason);
  if (with_count) {
    write_unsigned(console, count);
    write_text(console, kCharacters);
  }
  write_text(console, kParameterTail);
  write_line_break(console);
}

}  // namespace

bool parameter_given(const std::vector<std::string>& parameters, int number) {
  if (number < 1 || static_cast<std::size_t>(number) > parameters.size()) {
    return false;
  }
  return parameters[static_cast<std::size_t>(number - 1)] != "0";
}

RunInput batch_run_input(const std::vector<std::string>& parameters) {
  RunInput input;
  input.names = RunNames{parameters[kSourceParameter - 1],
                         parameters[kDestinationParameter - 1]};
  std::optional<std::string> confirmation;
  if (parameter_given(parameters, kConfirmationParameter)) {
    confirmation = parameters[kConfirmationParameter - 1];
  }
  input.confirmation = confirmation;
  for (std::size_t i = 0; i < input.texts.size(); ++i) {
    int number = kFirstTextParameter + static_cast<int>(i);
    if (parameter_given(parameters, number)) {
      input.texts[i] = parameters[static_cast<std::size_t>(number - 1)];
    }
  }
  return input;
}

bool check_batch_parameters(Console& console,
                            const std::vector<std::string>& parameters) {
  bool fit = true;
  for (int number : {kSourceParameter, kDestinationParameter}) {
    if (static_cast<std::size_t>(number) > parameters.size()) continue;
    const std::string& name = parameters[static_cast<std::size_t>(number - 1)];
    if (name.size() > kFileNameLength) {
      refuse_parameter(console, number, kNameParameterMiddle, kTooLongLead,
                       kFileNameLength, true);
      fit = false;
    }
  }
  for (std::size_t i = 0; i < stage_table::personalisation_count(); ++i) {
    int number = kFirstTextParameter + static_cast<int>(i);
    if (!parameter_given(parameters, number)) continue;
    const std::string& text = parameters[static_cast<std::size_t>(number - 1)];
    if (text.empty()) {
      refuse_parameter(console, number, kTextParameterMiddle, kTextEmpty, 0,
                       false);
      fit = false;
    } else if (text.size() > text_slot(i).longest) {
      refuse_parameter(console, number, kTextParameterMiddle, kTooLongLead,
                       text_slot(i).longest, true);
      fit = false;
    } else if (text.size() <= text_slot(i).start) {
      refuse_parameter(console, number, kTextParameterMiddle, kTooShortLead,
                       text_slot(i).start, true);
      fit = false;
    }
  }
  return fit;
}

void check_batch_names(Console& console, CipherJob& job,
                       const std::string& key_book,
                       const std::optional<std::string>& confirmation) {
  if (!job.source_path.has_value()) return;
  // A source that cannot be read would become an empty output reported as
  // a success, and the destination would be emptied: report it as the
  // source prompt does, before any file is touched.
  std::FILE* source = open_for_reading(*job.source_path);
  if (source == nullptr) {
    write_line_break(console);
    write_text(console, kSourceMissingLead);
    write_text(console, job.source_name);
    write_text(console, kSourceMissingTail);
    write_line_break(console);
    write_text(console, kSourceNotOpened);
    write_line_break(console);
    job.source_path.reset();
    job.source_name.clear();
    return;
  }
  std::fclose(source);

  if (!job.destination_path.has_value()) return;
  const std::string& destination = *job.destination_path;
  // The files themselves are compared, however their names are spelled.
  std::string_view refusal;
  if (!key_book.empty() && same_file(destination, key_book)) {
    refusal = kDestinationIsKeyBook;
  } else if (confirmation.has_value() &&
             same_file(destination, *confirmation)) {
    refusal = kDestinationIsConfirmation;
  }
  if (!refusal.empty()) {
    write_own_line(console, refusal);
  } else {
    // A destination that could not be written (a FIFO, a device, a link
    // loop, a missing or closed folder, no name) is refused before any
    // stage runs, as the missing source is.
    const DestinationProblem problem = destination_problem(destination);
    if (problem == DestinationProblem::none) return;
    write_destination_problem(console, job.destination_name, problem);
  }
  job.destination_path.reset();
  job.destination_name.clear();
}

int batch_mode(Console& console, const ActiveKey& active,
               const std::vector<std::string>& parameters,
               const WorkFiles& work) {
  const char letter = parameters[2].empty() ? 0 : parameters[2][0];
  const bool decoding = letter == 'd' || letter == 'D';
  const bool encoding = letter == 'c' || letter == 'C';
  if (!decoding && !encoding) return 2;
  const int exit_code = decoding ? 3 : 4;

  // Parameters after the twentieth are ignored.
  std::vector<std::string> used(
      parameters.begin(),
      parameters.begin() +
          static_cast<std::ptrdiff_t>(std::min<std::size_t>(
              parameters.size(), static_cast<std::size_t>(kLastParameter))));
  if (!check_batch_parameters(console, used)) return exit_code;

  const RunInput input = batch_run_input(used);
  if (decoding) {
    decoding_run(console, active, input, work);
  } else {
    encoding_run(console, active, input, work);
  }
  return exit_code;
}
