// The progress meter of long stages on standard error.
#include "stages/stage_progress.h"

#include <iostream>
#include <limits>

#include "platform/terminal.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace {

int percent_of(std::uint64_t done, std::uint64_t total) {
  if (total == 0 || done >= total) return 100;
  constexpr std::uint64_t kLimit =
      std::numeric_limits<std::uint64_t>::max() / 100;
  if (done <= kLimit) return static_cast<int>(done * 100 / total);
  return static_cast<int>(done / (total / 100 + 1));
}

void show(StageProgress& progress, int percent) {
  const std::string text = stage_progress_text(progress.stage, percent);
  std::string line;
  line.reserve(text.size() + 1 + progress.width);
  line += '\r';
  line += text;
  // A shorter text than before leaves no digits of the old one behind.
  if (text.size() < progress.width)
    line.append(progress.width - text.size(), ' ');
  if (text.size() > progress.width) progress.width = text.size();
  progress.out->write(line.data(), static_cast<std::streamsize>(line.size()));
  progress.out->flush();
  progress.shown_percent = percent;
}

}  // namespace

std::string stage_progress_text(int stage, int percent) {
  std::string text;
  if (stage == kConfirmationStage) {
    text += stages_texts::kMeterConfirmationLead;
  } else if (stage > 0) {
    text += stages_texts::kMeterStageLead;
    text += std::to_string(stage);
  } else {
    // No stage number: the lead without its trailing blank.
    text += stages_texts::kMeterStageLead.substr(
        0, stages_texts::kMeterStageLead.size() - 1);
  }
  text += stages_texts::kMeterSeparator;
  text += std::to_string(percent);
  text += stages_texts::kMeterPercentSign;
  return text;
}

StageProgress make_stage_progress(std::ostream& out, bool is_terminal,
                                  int stage, std::uint64_t total) {
  StageProgress progress;
  progress.out = &out;
  progress.stage = stage;
  progress.total = total;
  progress.active = is_terminal && total >= kProgressThreshold;
  if (progress.active) show(progress, 0);
  return progress;
}

StageProgress start_stage_progress(int stage, std::uint64_t total) {
  // The terminal test only for inputs that could show the meter.
  const bool terminal = total >= kProgressThreshold && stderr_is_terminal();
  return make_stage_progress(std::cerr, terminal, stage, total);
}

void advance_stage_progress(StageProgress& progress, std::uint64_t done) {
  if (!progress.active || progress.out == nullptr) return;
  const int percent = percent_of(done, progress.total);
  if (percent != progress.shown_percent) show(progress, percent);
}

void end_stage_progress(StageProgress& progress) {
  // An active meter has its line from the start (0% at once).
  if (progress.active && progress.out != nullptr) {
    std::string line;
    line.reserve(progress.width + 2);
    line += '\r';
    line.append(progress.width, ' ');
    line += '\r';
    progress.out->write(line.data(), static_cast<std::streamsize>(line.size()));
    progress.out->flush();
  }
  progress.active = false;
}

}  // namespace tarvosen
