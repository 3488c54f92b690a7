// The frame every stage shares: which files it reads and writes, opening and
// measuring them, the plain-copy path, and the progress, completion and
// lost-byte messages. Stages stream their files through large buffers.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "console/console.h"
#include "platform/files.h"
#include "platform/files_replacement.h"
#include "platform/wiping.h"
#include "stages/direction.h"
#include "stages/pending_destination.h"
#include "stages/stage_job.h"
#include "stages/stage_progress.h"

namespace tarvosen {

// How a stage opens its files.
enum class InputOpen { must_exist, create_if_absent };
// replace: the run's destination, written under a temporary name beside it
// and renamed over it only when the run commits it, complete
// (stages/pending_destination.h), so an interrupted or failed run leaves
// the earlier destination as it was.
enum class OutputOpen { create_or_empty, must_exist_and_empty, replace };

// What a stage reads and writes, before anything is open: the names, how
// they open, the stage number its progress meter shows, and whether the
// input is the run's source, whose size and time the job keeps from its
// first opening.
struct StageFileSpec {
  std::string input_name;
  std::string output_name;
  InputOpen input_open = InputOpen::must_exist;
  OutputOpen output_open = OutputOpen::create_or_empty;
  int stage = 0;
  bool reads_source = false;
};

// The stage file table: the input and output of stage 1 .. 23 in a
// direction (the job's source and destination paths, work files first and
// second).
StageFileSpec stage_file_spec(const CipherJob& job, int stage,
                              Direction direction, const std::string& first,
                              const std::string& second);

// One stage's files while they are open, for as long as the scope lives;
// whatever is still open when it ends is closed, a replacement given up.
// Every stage works for a job: a stage outside a run has a job of its own.
struct OpenStage {
  OpenStage(CipherJob& job, const StageFileSpec& file_spec);
  ~OpenStage();
  OpenStage(const OpenStage&) = delete;
  OpenStage& operator=(const OpenStage&) = delete;

  // The job told of the stage's failure when its files close.
  CipherJob& job;
  StageFileSpec file_spec;
  FileHandle input;
  // The output: the open replacement when file_spec.output_open is replace,
  // else written.
  FileHandle written;
  Replacement replacement;
  std::uint64_t length = 0;  // input length L, measured after opening
  // A work file's stored size at its opening, told with its identity; -1
  // when not known (then asked when needed).
  std::int64_t input_size_at_opening = -1;
  std::int64_t output_size_at_opening = -1;
  // The most the stream buffers hold (the job's buffer size). An engine
  // that carries a cut unit over needs room for its longest one: the
  // column blocks take up to 510 bytes.
  std::size_t buffer_size = kStageBufferSize;
  // How the stage went so far: whole while it read its whole input and
  // wrote its whole output.
  RunOutcome outcome;
  // Its data went through the driver.
  bool driven = false;
  // The output is a work file rewritten over its own blocks: opened without
  // emptying it, written from its start, and cut to the bytes the stage
  // wrote once its data went through (to nothing when it never did), so
  // its content is made anew as by emptying it, on the blocks it had.
  bool rewrite = false;
  // A write to the output (its flush, its cut) failed.
  bool write_failed = false;
  // The run's own work file the input or output is, if either is: one the
  // run holds open is read or rewritten through the run's stream, which the
  // stage leaves open when it ends.
  OwnFile* own_input = nullptr;
  OwnFile* own_output = nullptr;
  // A held input is read at offsets from its start, past its stream, whose
  // position is then not looked at: no rewinding.
  bool input_at_offsets = false;
};

// The stream the stage writes (none when the output is not open).
std::FILE* output_of(const OpenStage& files);

// Opens the input (and measures it), then the output. True when both opened.
// An input whose length or state cannot be told counts as not opened. The
// run's source, opened for the first time, has its size and time kept in
// the job. A destination the job refuses is never opened. A work file the
// run holds open is taken through the run's stream, rewound, whatever its
// name stands for; another of the job's own files is opened only when its
// name is no link and still stands for the file the run made.
bool open_stage_files(OpenStage& files);
// Closes both and tells the job of the stage's failure, if any. An open
// replacement is handed back pending when the stage's data went through
// whole, for the run to commit; otherwise it is given up and the
// destination stays as it was.
PendingDestination close_stage_files(OpenStage& files);

// How a stage ended: whole when it read and wrote everything, and the run's
// destination it wrote, pending (the last stage only).
struct StageEnd {
  bool whole = false;
  PendingDestination destination;
};

// The two-line open-failure message naming the job's source and destination.
void write_open_failure(Console& console, const CipherJob& job,
                        Wording wording);
// The reason the stage that would write a refused destination gives.
std::string_view refusal_reason(DestinationRefusal refusal);
// The words of that problem, as a reason (the line's tail without its
// leading blank).
std::string_view destination_problem_words(DestinationProblem problem);
// The line that says why a destination is never written; nothing for
// DestinationProblem::none.
void write_destination_problem(Console& console, const std::string& name,
                               DestinationProblem problem);
// After a failed open: the job's refusal of the destination when the output
// is the refused destination, else the destination problem line (if any).
void write_why_not_written(Console& console, const OpenStage& files);

// The plain-copy path: copies every byte unchanged through the input and
// the rewritten work file the stage opened; with a replacement (or files
// that did not open), gives both up unused (without telling the job) and
// reopens the input (creating it empty when absent) and the output. Writes
// only its own failure messages.
StageEnd plain_copy_path(Console& console, OpenStage& files);

// Does the run's source still have the size and time it had when the run
// first opened it? True when it was never opened.
bool source_unchanged(const CipherJob& job);

// "<lead>" + source_name + " en el Destino " + destination_name, with a line
// break before and after; lead is e.g. "Codificando el fichero :_".
void write_progress_line(Console& console, const CipherJob& job,
                         std::string_view lead);

// One step of a stage's engine over the bytes in the driver's buffer.
struct StageStep {
  std::size_t used = 0;  // input bytes taken; the rest is carried over
  const unsigned char* output = nullptr;  // the bytes to write
  std::size_t output_size = 0;
};

// The optional hooks of an engine, which an engine states in its hooks
// (a static StageHooks member): the frame calls a hook only when it is
// stated, and builds only when each stated hook is there as its concept
// below says and no hook is there unstated. So a hook misspelt (stated and
// absent, or there and unstated) fails to build.
struct StageHooks {
  bool read = false;               // ReadsItsInput
  bool before_completion = false;  // SettlesBeforeCompletion
  bool accounted = false;          // AccountsItsBytes
  bool note = false;               // NotesANumber
  bool after_completion = false;   // SettlesAfterCompletion
};

// A stage's engine is a record of the stage's own type that the driver
// runs: input bytes in, output bytes out, its carried state in its members.
//
//   step(data, size, offset, at_end, out)
//     data[0, size) holds the input bytes from offset on, the bytes carried
//     over from the last step first; at_end: no input follows them (the
//     end, or the input ended early). out is a buffer as large as the input
//     buffer when separate_output holds. An engine that takes nothing must
//     not be left with a full buffer before the end.
//   separate_output: whether it writes to out rather than in place.
//   unit: the input buffer holds a whole number of units (at most the
//     files' buffer size, unless one unit is longer).
//   hooks: the optional hooks it has (StageHooks).
template <typename Engine>
concept StageEngine = requires(Engine& engine, unsigned char* data,
                               std::size_t size, std::uint64_t offset,
                               bool at_end) {
  { engine.step(data, size, offset, at_end, data) } -> std::same_as<StageStep>;
  { engine.separate_output } -> std::convertible_to<bool>;
  { engine.unit } -> std::convertible_to<std::size_t>;
  { Engine::hooks } -> std::convertible_to<StageHooks>;
};

// read(input, data, size): the engine reads its input itself, up to size
// input bytes in the order it takes them (fewer only at the end or on an
// error). Without it the input is read straight through.
template <typename Engine>
concept ReadsItsInput = requires(Engine& engine, std::FILE* input,
                                 unsigned char* data, std::size_t size) {
  { engine.read(input, data, size) } -> std::same_as<std::size_t>;
};
// The hooks of the frame's end of a stage (complete_stage):
//   before_completion(files, written)  settles the job before the line;
template <typename Engine>
concept SettlesBeforeCompletion = requires(Engine& engine, OpenStage& files,
                                           std::uint64_t written) {
  engine.before_completion(files, written);
};
//   accounted(written)  the bytes the stage accounts for (without it: those
//                       written);
template <typename Engine>
concept AccountsItsBytes = requires(Engine& engine, std::uint64_t written) {
  { engine.accounted(written) } -> std::convertible_to<std::uint64_t>;
};
//   note()  the number of the completion line's note;
template <typename Engine>
concept NotesANumber = requires(Engine& engine) {
  { engine.note() } -> std::convertible_to<std::uint64_t>;
};
//   after_completion(job, written)  settles the job after the size check.
template <typename Engine>
concept SettlesAfterCompletion = requires(Engine& engine, CipherJob& job,
                                          std::uint64_t written) {
  engine.after_completion(job, written);
};

// The engine's stated hooks, once each is checked against what it has.
template <StageEngine Engine>
constexpr StageHooks stated_hooks() {
  constexpr StageHooks hooks = Engine::hooks;
  static_assert(hooks.read == ReadsItsInput<Engine>,
                "hook read: stated but absent, or present but not stated");
  static_assert(hooks.before_completion == SettlesBeforeCompletion<Engine>,
                "hook before_completion: stated but absent, or present but "
                "not stated");
  static_assert(hooks.accounted == AccountsItsBytes<Engine>,
                "hook accounted: stated but absent, or present but not "
                "stated");
  static_assert(hooks.note == NotesANumber<Engine>,
                "hook note: stated but absent, or present but not stated");
  static_assert(hooks.after_completion == SettlesAfterCompletion<Engine>,
                "hook after_completion: stated but absent, or present but "
                "not stated");
  return hooks;
}

struct StageStream {
  // Bytes that reached the output file (for a replacement under a temporary
  // name: 0 after a failed write, as none of them will reach the
  // destination).
  std::uint64_t written = 0;
  // The whole input was read and every write and the flush worked.
  bool complete = false;
};

// The driver's buffers and counts while it streams one stage.
struct StageDrive {
  // Cleared when given back: they held the file's bytes, plain text too.
  WipedBytes in;
  WipedBytes out;  // when the engine writes apart
  std::size_t capacity = 0;
  std::uint64_t read_total = 0;  // input bytes read
  std::uint64_t taken = 0;       // input bytes the engine took
  std::uint64_t written = 0;
  std::uint64_t attempted = 0;  // bytes handed to the file up to an error
  std::size_t carry = 0;
  bool failed = false;
  StageProgress progress;
};

// The buffers for an engine of this unit and output, and the progress
// meter labelled with files.stage.
StageDrive start_drive(const OpenStage& files, std::size_t unit,
                       bool separate_output);
// Writes what a step gave, unless a write failed before.
void write_step(OpenStage& files, StageDrive& drive, const StageStep& step);
// Ends the meter, flushes the output, cuts a rewritten output to what it
// holds, and tells what the stream did.
StageStream end_drive(OpenStage& files, StageDrive& drive);
// For an engine that reads its input itself, through its stream: the
// stream of an input read at offsets is put at its start. False when it
// cannot be (nothing is read then).
bool input_stream_at_start(OpenStage& files);
// Reads up to size input bytes from offset on: at that offset for an input
// read at offsets, else through the stream where it stands.
std::size_t read_input(OpenStage& files, std::uint64_t offset,
                       unsigned char* data, std::size_t size);

// The frame's one streaming driver: reads at most files.length bytes of
// the input through a buffer as long as the input, up to files.buffer_size
// (a file that shrank ends early), hands them to the engine step by step
// with the carried-over bytes, writes what it gives, shows the progress
// meter labelled with files.stage and flushes the output. After a failed
// write it writes no more but still hands the engine the whole input, and
// counts only what the file really holds. A replacing output stays open:
// close_stage_files hands it on pending or gives it up.
template <StageEngine Engine>
StageStream drive_stage(OpenStage& files, Engine& engine) {
  std::FILE* const input = files.input.get();
  if (input == nullptr || output_of(files) == nullptr) return {};
  bool readable = true;
  if constexpr (stated_hooks<Engine>().read) {
    readable = input_stream_at_start(files);
  }
  StageDrive drive = start_drive(files, engine.unit, engine.separate_output);
  for (;;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(
        files.length - drive.read_total, drive.capacity - drive.carry));
    std::size_t got = 0;
    if (want > 0 && readable) {
      unsigned char* const at = drive.in.get() + drive.carry;
      if constexpr (stated_hooks<Engine>().read) {
        got = engine.read(input, at, want);
      } else {
        got = read_input(files, drive.read_total, at, want);
      }
    }
    drive.read_total += got;
    const bool at_end = drive.read_total == files.length || got < want;
    const std::size_t available = drive.carry + got;
    if (available == 0) break;
    const StageStep step = engine.step(drive.in.get(), available, drive.taken,
                                       at_end, drive.out.get());
    write_step(files, drive, step);
    drive.carry = available - step.used;
    if (drive.carry > 0) {
      std::memmove(drive.in.get(), drive.in.get() + step.used, drive.carry);
    }
    drive.taken += step.used;
    advance_stage_progress(drive.progress, drive.read_total);
    if (at_end || (step.used == 0 && got == 0)) break;
  }
  return end_drive(files, drive);
}

// An engine that transforms each chunk in place with
// transform(data, size, offset).
template <typename Transform>
struct InPlaceEngine {
  Transform& transform;
  static constexpr bool separate_output = false;
  static constexpr std::size_t unit = 1;
  static constexpr StageHooks hooks{};
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t offset,
                 bool, unsigned char*) {
    transform(data, size, offset);
    return {size, data, size};
  }
};

template <typename Transform>
InPlaceEngine<Transform> in_place_engine(Transform& transform) {
  return InPlaceEngine<Transform>{transform};
}

// Streams the whole input to the output through the driver, calling
// transform(data, size, offset) on each chunk in place before it is
// written. Returns the number of bytes written.
template <typename Transform>
std::uint64_t stream_stage(OpenStage& files, Transform&& transform) {
  InPlaceEngine<std::remove_reference_t<Transform>> engine{transform};
  return drive_stage(files, engine).written;
}

// The completion line: a line break, text, " con ", count, " bytes ", and
// a line break.
void write_completion_line(Console& console, std::string_view text,
                           std::uint64_t count);
// The same with a note after " bytes ": lead, number, tail.
struct CompletionNote {
  std::string_view lead;
  std::uint64_t number = 0;
  std::string_view tail;
};
void write_completion_line(Console& console, std::string_view text,
                           std::uint64_t count, const CompletionNote& note);

// The size check: when the bytes the stage accounts for (actual) are not
// the bytes expected, the lost-byte warning, and the stage is a failure,
// so a short output is never reported as a success.
void check_output_size(Console& console, OpenStage& files,
                       std::uint64_t expected, std::uint64_t actual);

// After the stage streamed its data: when a write failed, the line that
// says so in place of the completion line, whose count would be a cut size:
// the lost-byte warning for the bytes of expected that the output does not
// hold (actual), or, when none are missing by count, the write-failure
// line. True then; the stage writes no completion line nor size check.
bool report_failed_write(Console& console, OpenStage& files,
                         std::uint64_t expected, std::uint64_t actual);

// Does a stage set the job's input size to the length of its input, once
// that opened?
enum class InputSize { kept, set };
// Does the stage transform its data or, its key empty, make a plain copy?
enum class StagePath { transform, plain_copy };

// What a stage's completion line counts: its input's length or the bytes
// it wrote.
enum class CountedQuantity { input, output };
// The size the bytes a stage accounts for are checked against: its input's
// length, the run's expected size (the job's input size), or none (a short
// output then shows at the next stage; a failed write is still measured
// against the run's size).
enum class ExpectedSize { input, run, none };

// The line a stage ends with once its data went through: a line break,
// text, " con ", the count, " bytes ", the note if any (lead, the engine's
// note(), tail), a line break; then the size check. A failed write is told
// in their place (report_failed_write).
struct StageCompletion {
  std::string_view text;  // empty: no completion line
  CountedQuantity counted = CountedQuantity::input;
  ExpectedSize expected = ExpectedSize::input;
  std::string_view note_lead;  // empty: no note
  std::string_view note_tail;
};

// What the frame needs of a stage.
struct StagePlan {
  StageFileSpec files;                  // names and open modes (not open yet)
  Wording wording = Wording::encoding;  // of the open-failure message
  StagePath path = StagePath::transform;
  InputSize input_size = InputSize::kept;
  // The lead of the progress line; empty: the stage writes none.
  std::string_view progress;
  StageCompletion completion;
  // A line of its own after the completion (empty: none), written however
  // the stage went.
  std::string_view closing_line;
};

// The completion line and the size check of plan for a stage that wrote
// written bytes and accounts for accounted; note: the number of its note.
void write_stage_completion(Console& console, OpenStage& files,
                            const StageCompletion& completion,
                            std::uint64_t written, std::uint64_t accounted,
                            std::uint64_t note);

// The frame's end of a stage, with the engine's stated hooks (StageHooks):
// before_completion, the completion line (with the bytes accounted and the
// note), the size check, after_completion, the closing line.
template <StageEngine Engine>
void complete_stage(Console& console, OpenStage& files, const StagePlan& plan,
                    Engine& engine, std::uint64_t written) {
  constexpr StageHooks hooks = stated_hooks<Engine>();
  if constexpr (hooks.before_completion) {
    engine.before_completion(files, written);
  }
  std::uint64_t accounted = written;
  if constexpr (hooks.accounted) accounted = engine.accounted(written);
  std::uint64_t note = 0;
  if constexpr (hooks.note) note = engine.note();
  write_stage_completion(console, files, plan.completion, written, accounted,
                         note);
  if constexpr (hooks.after_completion) {
    engine.after_completion(files.job, written);
  }
  if (!plan.closing_line.empty()) write_own_line(console, plan.closing_line);
}

// How a stage stands once its files were opened.
struct StageOpening {
  bool ended = false;  // an open failure or the plain-copy path ended it
  StageEnd end;        // when ended: how
};

// The frame's steps up to the transform: opens the input, measures it,
// sets the job's input size when the plan says so, opens the output, then
// ends the stage on an open failure (its message, the files closed) or on
// the plain-copy path.
StageOpening open_stage(Console& console, const StagePlan& plan,
                        OpenStage& files);

// One stage through the frame, in its order: the files opened and measured,
// the early ends, the progress line (if any), then the engine made by
// make_engine(files) with the files open, the data streamed through it, the
// completion line and the size check of the plan, and the files closed.
// The job has been told of every failure.
template <typename MakeEngine>
StageEnd run_stage(Console& console, CipherJob& job, const StagePlan& plan,
                   MakeEngine&& make_engine) {
  OpenStage files(job, plan.files);
  StageOpening opening = open_stage(console, plan, files);
  if (opening.ended) return std::move(opening.end);
  if (!plan.progress.empty()) write_progress_line(console, job, plan.progress);
  flush_console(console);  // the lines so far, before the stage's work
  auto engine = make_engine(files);
  const StageStream stream = drive_stage(files, engine);
  complete_stage(console, files, plan, engine, stream.written);
  StageEnd end;
  end.destination = close_stage_files(files);
  end.whole = is_whole(files.outcome);
  return end;
}

// Copies the input file to the output file unchanged, both opened afresh
// (the input created empty when absent; the output as output_open says):
// the plain copy of the frame for the names, stage and source of file_spec, in
// the job.
StageEnd make_plain_copy(Console& console, CipherJob& job,
                         const StageFileSpec& file_spec);

}  // namespace tarvosen
