// The frame every stage shares: which files it reads and writes, opening and
// measuring them, the plain-copy path, and the progress, completion and
// lost-byte messages. Stages stream their files through large buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <memory>
#include <optional>

#include "console/console.h"
#include "stages/stage_job.h"
#include "platform/files_replacement.h"

enum class Direction { encoding, decoding };
// The words of a stage's open-failure message: " ... para codificar" or
// " ... para decodificar".
enum class Wording { encoding, decoding };

// Size of the stream buffers every stage reads and writes through.
inline constexpr std::size_t kStageBufferSize = std::size_t{1} << 20;

// How a stage opens its files.
enum class InputOpen { must_exist, create_if_absent };
// replace: the run's destination, written under a temporary name beside it
// and renamed over it only once complete (platform/files_replacement.h), so
// an interrupted or failed stage leaves the earlier destination as it was.
enum class OutputOpen { create_or_empty, must_exist_and_empty, replace };

struct StageFiles {
  std::string input_name;
  std::string output_name;
  InputOpen input_open = InputOpen::must_exist;
  OutputOpen output_open = OutputOpen::create_or_empty;
  std::FILE* input = nullptr;
  std::FILE* output = nullptr;
  std::uint64_t length = 0;  // input length L, measured after opening
  int stage = 0;             // the stage number its progress meter shows
  Replacement replacement;   // the open replacement when output_open is replace
  // The run's job, told of every failure of the stage (none: a stage
  // outside a run). reads_source: the input is the run's source, whose
  // size and time the job keeps from its first opening.
  CipherJob* job = nullptr;
  bool reads_source = false;
  // The stage read its whole input and wrote its whole output so far;
  // driven: its data went through the driver.
  bool whole = true;
  bool driven = false;
};

// The input and output names and open modes of stage 1 .. 22 in a direction,
// from the stage file table (source/destination paths of the job, work files
// first and second); the files report to job.
StageFiles stage_files(CipherJob& job, int stage, Direction direction,
                       const std::string& first, const std::string& second);

// Opens the input (and measures it), then the output. True when both opened.
// The run's source, opened for the first time, has its size and time kept
// in the job. A destination the job refuses is never opened.
bool open_stage_files(StageFiles& files);
// Closes both and tells the job whether the stage was whole. A replacement
// is put in place only when the stage's data went through whole and the
// job (if any) is whole with its source unchanged; otherwise it is given
// up and the destination stays as it was.
void close_stage_files(StageFiles& files);

// The two-line open-failure message naming the job's source and destination
// (which also counts as a failure of the run).
void write_open_failure(Console& console, CipherJob& job, Wording wording);
// The line that says why a destination is never written; nothing for
// DestinationProblem::none.
void write_destination_problem(Console& console, const std::string& name,
                               DestinationProblem problem);
// After a failed open: the job's refusal of the destination when the output
// is the refused destination, else the destination problem line (if any).
void write_why_not_written(Console& console, const StageFiles& files);

// The plain-copy path: closes both files, reopens the input (creating it
// empty when absent) and the output, copies every byte unchanged; writes
// only its own failure messages. True when the copy was whole.
bool plain_copy_path(Console& console, StageFiles& files);

// The frame's two early ends once the files were opened: an open failure
// (its message in the given wording) or, when plain_copy holds, the
// plain-copy path. Closes the files and returns true when the stage ends
// there.
bool stage_ends_early(Console& console, CipherJob& job, StageFiles& files,
                      bool opened, Wording wording, bool plain_copy);

// Does the run's source still have the size and time it had when the run
// first opened it? True when it was never opened. A change is noted in the
// job as a failure.
bool source_unchanged(CipherJob& job);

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

// A stage's engine as the driver runs it: input bytes in, output bytes out,
// its carried state behind state.
struct StageEngine {
  void* state = nullptr;
  // data[0, size) holds the input bytes from offset on, the bytes carried
  // over from the last step first; at_end: no input follows them (the end,
  // or the input ended early). out is a buffer as large as the input
  // buffer when separate_output holds. An engine that takes nothing must
  // not be left with a full buffer before the end.
  StageStep (*step)(void* state, unsigned char* data, std::size_t size,
                    std::uint64_t offset, bool at_end,
                    unsigned char* out) = nullptr;
  // Reads up to size input bytes in the order the engine takes them (fewer
  // only at the end or on an error); null: the input read straight through.
  std::size_t (*read)(void* state, std::FILE* input, unsigned char* data,
                      std::size_t size) = nullptr;
  bool separate_output = false;
  // The input buffer holds a whole number of units (at most
  // kStageBufferSize bytes, unless one unit is longer).
  std::size_t unit = 1;
};

struct StageStream {
  // Bytes that reached the output file (for a replacement under a temporary
  // name: 0 after a failed write, as none of them will reach the
  // destination).
  std::uint64_t written = 0;
  // The whole input was read and every write and the flush worked.
  bool complete = false;
};

// The frame's one streaming driver: reads at most files.length bytes of
// the input through a buffer as long as the input, up to kStageBufferSize
// (a file that shrank ends early), hands them to the engine step by step
// with the carried-over bytes, writes what it gives, shows the progress
// meter labelled with files.stage and flushes the output. After a failed
// write it writes no more but still hands the engine the whole input, and
// counts only what the file really holds. A replacing output stays open:
// close_stage_files puts it in place or gives it up.
StageStream drive_stage(StageFiles& files, const StageEngine& engine);

// How a transforming stage ends once its data went through the driver.
struct StageEnding {
  // The completion line: text + " con " + count + " bytes " (+ the note)
  // between line breaks; empty text: no completion line.
  std::string_view completion;
  bool count_written = false;  // the count is the bytes written, else L
  // A note after " bytes ": note_lead, *note, note_tail (read once the
  // data went through, e.g. an engine's own count).
  std::string_view note_lead;
  const std::uint64_t* note = nullptr;
  std::string_view note_tail;
  // The size check: the lost-byte warning when the bytes written (plus
  // *also_counted) are not expected, by default the input length L, so a
  // short output is never reported as a success.
  bool check_size = true;
  std::optional<std::uint64_t> expected;
  const std::uint64_t* also_counted = nullptr;
};

// Streams the stage's data through the driver, then writes its ending. A
// lost-byte warning makes the stage a failure. Returns the bytes written.
std::uint64_t run_stage_stream(Console& console, StageFiles& files,
                               const StageEngine& engine,
                               const StageEnding& ending);

// An engine that transforms each chunk in place with
// transform(data, size, offset).
template <typename Transform>
StageEngine in_place_engine(Transform& transform) {
  StageEngine engine;
  engine.state = std::addressof(transform);
  engine.step = [](void* state, unsigned char* data, std::size_t size,
                   std::uint64_t offset, bool, unsigned char*) {
    (*static_cast<Transform*>(state))(data, size, offset);
    return StageStep{size, data, size};
  };
  return engine;
}

// Streams the whole input to the output through the driver, calling
// transform(data, size, offset) on each chunk in place before it is
// written. Returns the number of bytes written.
template <typename Transform>
std::uint64_t stream_stage(StageFiles& files, Transform&& transform) {
  return drive_stage(files, in_place_engine(transform)).written;
}

// Copies the input file to the output file unchanged, both opened afresh
// (the input created empty when absent; the output as output_open says):
// the unchanged-copy path of the frame for the names, stage, job and source
// of plan, whose files are not open. True when the copy was whole.
bool copy_unchanged(Console& console, const StageFiles& plan);
