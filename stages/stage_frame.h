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
#include <type_traits>

#include "console/console.h"
#include "stages/stage_job.h"
#include "platform/files_replacement.h"

enum class Direction { encoding, decoding };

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
  Replacement replacement;   // the open replacement when output_open is replace
};

// The input and output names and open modes of stage 1 .. 22 in a direction,
// from the stage file table (source/destination paths of the job, work files
// first and second).
StageFiles stage_files(const CipherJob& job, int stage, Direction direction,
                       const std::string& first, const std::string& second);

// Opens the input (and measures it), then the output. True when both opened.
bool open_stage_files(StageFiles& files);
// Closes both; a replacement not yet finished is given up (the destination
// stays as it was).
void close_stage_files(StageFiles& files);

// The two-line open-failure message naming the job's source and destination.
// decoding_wording selects " ... para decodificar" (decoding stages 1 to 10).
void write_open_failure(Console& console, const CipherJob& job,
                        bool decoding_wording);

// The plain-copy path: closes both files, reopens the input (creating it
// empty when absent) and the output, copies every byte unchanged; writes
// only its own failure messages.
void plain_copy_path(Console& console, StageFiles& files);

// The frame's two early ends once the files were opened: an open failure
// (its message, decoding_wording as for write_open_failure) or, when
// plain_copy holds, the plain-copy path. Closes the files and returns true
// when the stage ends there.
bool stage_ends_early(Console& console, const CipherJob& job, StageFiles& files,
                      bool opened, bool decoding_wording, bool plain_copy);

// "<lead>" + source_name + " en el Destino " + destination_name, with a line
// break before and after; lead is e.g. "Codificando el fichero :_".
void write_progress_line(Console& console, const CipherJob& job,
                         std::string_view lead);
// Line break, text, " con ", count, " bytes ", line break.
void write_completion_line(Console& console, std::string_view text,
                           std::uint64_t count);
// The lost-byte warning: expected - actual bytes lost.
void write_lost_bytes_warning(Console& console, std::uint64_t expected,
                              std::uint64_t actual);

// Streams the whole input to the output through buffers of kStageBufferSize,
// calling transform(data, size, offset) on each chunk in place before it is
// written. Returns the number of bytes written.
template <typename Transform>
std::uint64_t stream_stage(StageFiles& files, Transform&& transform);

// The one streaming loop behind stream_stage: reads at most files.length
// bytes of the input chunk by chunk (a file that shrank ends early), hands
// each chunk to transform(context, data, size, offset), writes it, and
// flushes the output. Stops at the first failed write. A replacing output is
// then finished (put in place) when every byte was written, and given up
// otherwise. Returns the number of bytes that reached the output file (for
// a replacement: 0 when it did not take the destination's place).
using ChunkTransform = void (*)(void* context, unsigned char* data,
                                std::size_t size, std::uint64_t offset);
std::uint64_t stream_stage_chunks(StageFiles& files, ChunkTransform transform,
                                  void* context);

template <typename Transform>
std::uint64_t stream_stage(StageFiles& files, Transform&& transform) {
  using Function = std::remove_reference_t<Transform>;
  ChunkTransform thunk = [](void* context, unsigned char* data,
                            std::size_t size, std::uint64_t offset) {
    (*static_cast<Function*>(context))(data, size, offset);
  };
  return stream_stage_chunks(
      files, thunk,
      const_cast<void*>(static_cast<const void*>(std::addressof(transform))));
}

// The frame's ending of a transforming stage: the completion line with the
// input length, then the lost-byte check. A stage that makes the byte-count
// check compares expected (input_size) with the bytes written; every other
// stage still warns when fewer than the input length reached the output
// (a failed write or a shrinking input), so a short output is never
// reported as a success.
void write_completion_and_check(Console& console, std::string_view text,
                                const StageFiles& files,
                                std::uint64_t written, bool check_input_size,
                                std::uint64_t input_size);

// Copies the input file to the output file unchanged, both opened afresh
// (the input created empty when absent; the output as output_open says):
// the unchanged-copy path of the frame for files that are not open yet.
void copy_unchanged(Console& console, const std::string& input_name,
                    const std::string& output_name,
                    OutputOpen output_open = OutputOpen::create_or_empty);
