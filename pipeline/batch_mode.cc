// Batch mode: the direction from parameter 3, the names from parameters 4
// and 5, the confirmation file from 6 and the personalisation texts of
// stages 1 to 10 from 7 to 20, made into the input of one run.
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "console/console.h"
#include "console/name_fields.h"
#include "console/visible_text.h"
#include "keybook/master_key.h"
#include "pipeline/batch_mode.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/run_start.h"
#include "stages/stage_tables.h"
#include "stages/stages.h"

namespace tarvosen {

namespace t = pipeline_texts;

namespace {

// Parameter numbers of the batch line.
constexpr int kSourceParameter = 4;
constexpr int kDestinationParameter = 5;
constexpr int kConfirmationParameter = 6;
constexpr int kFirstTextParameter = 7;  // personalisation text 0 (stage 1)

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

std::string parameter_subject(int number) {
  std::string subject(t::kParameterWord);
  subject += std::to_string(number);
  return subject;
}

// A direction letter other than c, C, d, D: named, nothing run.
void refuse_direction(Console& console, const std::string& parameter) {
  const std::string shown = visible_text(console, parameter);
  std::string line(t::kDirectionRefusedLead);
  line += shown;
  line += t::kDirectionRefusedTail;
  write_own_line(console, line);
  std::string words(t::kDirectionReasonLead);
  words += shown;
  words += t::kDirectionReasonTail;
  write_error_line(console, parameter_subject(3), {}, words);
}

// The refusal of a batch parameter; the errors stream is told of the
// first one only (one line a run).
void refuse_parameter(Console& console, int number, std::string_view middle,
                      std::string_view reason, std::size_t count,
                      bool with_count, bool first) {
  write_line_break(console);
  write_text(console, t::kParameterLead);
  write_number(console, number);
  write_text(console, middle);
  write_text(console, reason);
  std::string words(reason);
  if (with_count) {
    write_unsigned(console, count);
    write_text(console, t::kCharacters);
    words += std::to_string(count);
    words += t::kCharacters;
  }
  write_text(console, t::kParameterTail);
  write_line_break(console);
  if (first) write_error_line(console, parameter_subject(number), {}, words);
}

}  // namespace

bool parameter_given(const std::vector<std::string>& parameters, int number) {
  if (number < 1 || static_cast<std::size_t>(number) > parameters.size()) {
    return false;
  }
  return parameters[static_cast<std::size_t>(number - 1)] != "0";
}

RunInput batch_run_input(const std::vector<std::string>& parameters) {
  GivenRun run;
  run.source = parameters[kSourceParameter - 1];
  run.destination = parameters[kDestinationParameter - 1];
  if (parameter_given(parameters, kConfirmationParameter)) {
    run.confirmation = parameters[kConfirmationParameter - 1];
  }
  for (std::size_t i = 0; i < run.texts.size(); ++i) {
    int number = kFirstTextParameter + static_cast<int>(i);
    if (parameter_given(parameters, number)) {
      run.texts[i] = parameters[static_cast<std::size_t>(number - 1)];
    }
  }
  return run;
}

bool check_batch_parameters(Console& console,
                            const std::vector<std::string>& parameters) {
  bool fit = true;
  for (int number : {kSourceParameter, kDestinationParameter}) {
    if (static_cast<std::size_t>(number) > parameters.size()) continue;
    const std::string& name = parameters[static_cast<std::size_t>(number - 1)];
    if (name_fit(given_name(console, name)) != NameFit::fits) {
      refuse_parameter(console, number, t::kNameParameterMiddle,
                       t::kTooLongLead, kFileNameLength, true, fit);
      fit = false;
    }
  }
  for (std::size_t i = 0; i < stage_table::personalisation_count(); ++i) {
    int number = kFirstTextParameter + static_cast<int>(i);
    if (!parameter_given(parameters, number)) continue;
    const std::string& text = parameters[static_cast<std::size_t>(number - 1)];
    if (text.empty()) {
      refuse_parameter(console, number, t::kTextParameterMiddle, t::kTextEmpty,
                       0, false, fit);
      fit = false;
    } else if (text.size() > text_slot(i).longest) {
      refuse_parameter(console, number, t::kTextParameterMiddle,
                       t::kTooLongLead, text_slot(i).longest, true, fit);
      fit = false;
    } else if (text.size() <= text_slot(i).start) {
      refuse_parameter(console, number, t::kTextParameterMiddle,
                       t::kTooShortLead, text_slot(i).start, true, fit);
      fit = false;
    }
  }
  return fit;
}

int strict_exit_status(RunEnd end) {
  switch (end) {
    case RunEnd::whole:
      return 0;
    case RunEnd::refused:
      return 1;
    case RunEnd::failed:
      return 2;
    case RunEnd::traced:
      return 3;
  }
  return 2;
}

int batch_mode(Console& console, const ActiveKey& active,
               const std::vector<std::string>& parameters,
               const WorkFiles& work, BatchStatus status) {
  const bool strict = status == BatchStatus::strict;
  const char letter = parameters[2].empty() ? 0 : parameters[2][0];
  const bool decoding = letter == 'd' || letter == 'D';
  const bool encoding = letter == 'c' || letter == 'C';
  // Another letter runs nothing: 2, or refused in a strict run.
  const int exit_code = decoding ? 3 : encoding ? 4 : 2;
  const auto outcome = [&](RunEnd end) {
    return strict ? strict_exit_status(end) : exit_code;
  };
  if (!decoding && !encoding) {
    refuse_direction(console, parameters[2]);
    return outcome(RunEnd::refused);
  }

  if (!check_batch_parameters(console, parameters)) {
    return outcome(RunEnd::refused);
  }

  RunInput input = batch_run_input(parameters);
  if (strict) {
    std::get<GivenRun>(input).missing_confirmation =
        MissingConfirmation::refuses_run;
  }
  const RunEnd end = decoding ? decoding_run(console, active, input, work)
                              : encoding_run(console, active, input, work);
  return outcome(end);
}

}  // namespace tarvosen
