// The progress meter of long stages: a live percentage of the current stage
// on one line of standard error, shown only when standard error is a
// terminal and the stage's input is large. It never writes to standard
// output; its line is erased before the stage writes anything else.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace tarvosen {

// Inputs from this size on show the meter.
inline constexpr std::uint64_t kProgressThreshold = std::uint64_t{8} << 20;

// The stage number of the confirmation stage, which has its own label.
inline constexpr int kConfirmationStage = 23;

struct StageProgress {
  std::ostream* out = nullptr;  // where the meter line goes; null = silent
  bool active = false;          // a terminal and a large enough input
  int stage = 0;                // 0: no stage number in the label
  std::uint64_t total = 0;      // input bytes of the stage
  int shown_percent = -1;       // the percentage on the line, -1 = none yet
  std::size_t width = 0;        // widest text written on the line
};

// A meter over the given stream. is_terminal says whether that stream is a
// terminal; nothing is ever written when it is not, or when total is below
// kProgressThreshold. An active meter shows 0% at once.
StageProgress make_stage_progress(std::ostream& out, bool is_terminal,
                                  int stage, std::uint64_t total);
// The same over the program's standard error.
StageProgress start_stage_progress(int stage, std::uint64_t total);

// done bytes of total are through: rewrites the line when the whole
// percentage changed. Called once per stream buffer.
void advance_stage_progress(StageProgress& progress, std::uint64_t done);

// Erases the meter line ("\r", blanks, "\r") of an active meter; the meter
// stays silent afterwards.
void end_stage_progress(StageProgress& progress);

// The label text for a stage and a percentage, e.g. "  clave 7: 42%".
std::string stage_progress_text(int stage, int percent);

}  // namespace tarvosen
