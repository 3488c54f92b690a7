// The frame every stage shares: the file table, opening and measuring, the
// open-failure message, the plain-copy path, the progress and completion
// lines, the lost-byte warning and the one streaming loop.
#include "stages/stage_frame.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/files.h"
#include "platform/terminal.h"
#include "stages/stage_progress.h"
#include "stages/stage_texts.h"

namespace {

// The length of an open file, 0 when it cannot be measured.
std::uint64_t measure(std::FILE* file) {
  if (file == nullptr) return 0;
  const std::int64_t length = file_length(file);
  return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

void close_file(std::FILE*& file) {
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
}

std::FILE* open_input(const std::string& name, InputOpen mode) {
  return mode == InputOpen::create_if_absent ? open_for_reading_creating(name)
                                             : open_for_reading(name);
}

std::FILE* open_output(const std::string& name, OutputOpen mode,
                       Replacement& replacement) {
  switch (mode) {
    case OutputOpen::must_exist_and_empty:
      return open_existing_for_writing(name);
    case OutputOpen::replace:
      return begin_replacement(name, replacement);
    case OutputOpen::create_or_empty:
      break;
  }
  return open_for_writing(name);
}

// Ends an open replacement (output is its handle): put in place when
// complete, given up otherwise. True when it now stands at the destination.
bool end_output(std::FILE*& output, Replacement& replacement, bool complete) {
  output = nullptr;
  if (complete) return finish_replacement(replacement);
  abandon_replacement(replacement);
  return false;
}

// Copies every byte of an open input to an open output; false when a read
// error or a failed write stopped it.
bool copy_all(std::FILE* input, std::FILE* output, std::uint64_t length) {
  std::vector<unsigned char> buffer(kStageBufferSize);
  std::uint64_t remaining = length;
  StageProgress progress = start_stage_progress(noted_progress_stage(), length);
  bool written = true;
  while (remaining > 0) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(remaining, buffer.size()));
    const std::size_t got = read_fully(input, buffer.data(), want);
    if (got == 0) break;  // the file shrank: copy what there was
    written = write_fully(output, buffer.data(), got);
    if (!written) break;
    remaining -= got;
    advance_stage_progress(progress, length - remaining);
  }
  end_stage_progress(progress);
  return written && std::fflush(output) == 0;
}

}  // namespace

StageFiles stage_files(const CipherJob& job, int stage, Direction direction,
                       const std::string& first, const std::string& second) {
  StageFiles files;
  note_progress_stage(stage);  // the label of this stage's progress meter
  const bool even = stage % 2 == 0;
  if (direction == Direction::encoding) {
    if (stage == 1) {
      files.input_name = job.source_path.value_or(std::string());
      files.output_name = first;
    } else {
      files.input_name = even ? first : second;
      files.output_name = even ? second : first;
    }
    files.input_open = InputOpen::must_exist;
    files.output_open = stage >= 3 && stage <= 12
                            ? OutputOpen::must_exist_and_empty
                            : OutputOpen::create_or_empty;
  } else {
    if (stage == 1) {
      files.input_name = first;
      files.output_name = job.destination_path.value_or(std::string());
      files.input_open = InputOpen::create_if_absent;
    } else {
      files.input_name = even ? second : first;
      files.output_name = even ? first : second;
      files.input_open = InputOpen::must_exist;
    }
    files.output_open = stage == 1   ? OutputOpen::replace
                        : stage == 9 ? OutputOpen::must_exist_and_empty
                                     : OutputOpen::create_or_empty;
  }
  return files;
}

bool open_stage_files(StageFiles& files) {
  files.input = open_input(files.input_name, files.input_open);
  files.length = measure(files.input);
  // The output is opened (created or emptied) even when the input failed.
  files.output =
      open_output(files.output_name, files.output_open, files.replacement);
  return files.input != nullptr && files.output != nullptr;
}

void close_stage_files(StageFiles& files) {
  close_file(files.input);
  if (files.replacement.file != nullptr) {
    end_output(files.output, files.replacement, false);
  } else {
    close_file(files.output);
  }
}

bool stage_ends_early(Console& console, const CipherJob& job, StageFiles& files,
                      bool opened, bool decoding_wording, bool plain_copy) {
  if (!opened) {
    write_open_failure(console, job, decoding_wording);
  } else if (plain_copy) {
    plain_copy_path(console, files);
  } else {
    return false;
  }
  close_stage_files(files);
  return true;
}

void write_open_failure(Console& console, const CipherJob& job,
                        bool decoding_wording) {
  write_line_break(console);
  write_text(console, stage_texts::kOpenFailureLead);
  write_text(console, job.source_path.value_or(std::string()));
  write_text(console, stage_texts::kOpenFailureOr);
  write_text(console, job.destination_path.value_or(std::string()));
  write_text(console, stage_texts::kOpenFailureTail);
  write_line_break(console);
  write_text(console, decoding_wording ? stage_texts::kOpenFailureDecoding
                                       : stage_texts::kOpenFailureEncoding);
  write_line_break(console);
}

void copy_unchanged(Console& console, const std::string& input_name,
                    const std::string& output_name, OutputOpen output_open) {
  std::FILE* input = open_for_reading_creating(input_name);
  const std::uint64_t length = measure(input);
  Replacement replacement;
  std::FILE* output = open_output(output_name, output_open, replacement);
  bool failed = false;
  if (input == nullptr || output == nullptr) {
    failed = true;
    write_line_break(console);
    write_text(console, stage_texts::kCopyError);
  } else if (!copy_all(input, output, length)) {
    // A failed write is reported like a failed open: never silently short.
    failed = true;
    write_line_break(console);
    write_text(console, stage_texts::kCopyError);
  }
  close_file(input);
  if (replacement.file != nullptr) {
    if (!end_output(output, replacement, !failed) && !failed) {
      failed = true;
      write_line_break(console);
      write_text(console, stage_texts::kCopyError);
    }
  } else if (output != nullptr && std::fclose(output) != 0 && !failed) {
    failed = true;
    write_line_break(console);
    write_text(console, stage_texts::kCopyError);
  }
  if (failed) write_text(console, stage_texts::kCopyDiskError);
}

void plain_copy_path(Console& console, StageFiles& files) {
  close_stage_files(files);
  copy_unchanged(console, files.input_name, files.output_name,
                 files.output_open);
}

void write_progress_line(Console& console, const CipherJob& job,
                         std::string_view lead) {
  write_line_break(console);
  write_text(console, lead);
  write_text(console, job.source_name);
  write_text(console, stage_texts::kProgressDestination);
  write_text(console, job.destination_name);
  write_line_break(console);
  // The progress meter on a terminal starts at a line of its own.
  if (stderr_is_terminal()) flush_console(console);
}

void write_completion_line(Console& console, std::string_view text,
                           std::uint64_t count) {
  write_line_break(console);
  write_text(console, text);
  write_text(console, stage_texts::kCompletionWith);
  write_unsigned(console, count);
  write_text(console, stage_texts::kCompletionBytes);
  write_line_break(console);
}

void write_lost_bytes_warning(Console& console, std::uint64_t expected,
                              std::uint64_t actual) {
  write_line_break(console);
  write_text(console, stage_texts::kLostBytesHeader);
  write_line_break(console);
  write_text(console, stage_texts::kLostBytesLead);
  constexpr std::uint64_t k32 = std::numeric_limits<std::uint32_t>::max();
  if (expected <= k32 && actual <= k32) {
    // Byte counts of files under 4 GiB: the 32-bit difference, which wraps
    // when more bytes arrived than expected.
    write_unsigned(console, static_cast<std::uint32_t>(expected - actual));
  } else if (expected >= actual) {
    write_unsigned(console, expected - actual);
  } else {
    write_number(console, -static_cast<std::int64_t>(actual - expected));
  }
  write_text(console, stage_texts::kLostBytesTail);
}

void write_completion_and_check(Console& console, std::string_view text,
                                const StageFiles& files, std::uint64_t written,
                                bool check_input_size,
                                std::uint64_t input_size) {
  write_completion_line(console, text, files.length);
  if (check_input_size) {
    if (input_size != written) {
      write_lost_bytes_warning(console, input_size, written);
    }
  } else if (written != files.length) {
    write_lost_bytes_warning(console, files.length, written);
  }
}

std::uint64_t stream_stage_chunks(StageFiles& files, ChunkTransform transform,
                                  void* context) {
  if (files.input == nullptr || files.output == nullptr) return 0;
  std::vector<unsigned char> buffer(kStageBufferSize);
  std::uint64_t offset = 0;
  bool failed = false;
  StageProgress progress =
      start_stage_progress(noted_progress_stage(), files.length);
  while (offset < files.length) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(files.length - offset, buffer.size()));
    const std::size_t got = read_fully(files.input, buffer.data(), want);
    if (got == 0) break;  // the input shrank after it was measured
    transform(context, buffer.data(), got, offset);
    if (!write_fully(files.output, buffer.data(), got)) {
      failed = true;
      break;
    }
    offset += got;
    advance_stage_progress(progress, offset);
    if (got < want) break;
  }
  end_stage_progress(progress);
  if (std::fflush(files.output) != 0) failed = true;
  if (files.replacement.file != nullptr) {
    // The destination: in its place only when complete; otherwise the
    // earlier destination stays and none of these bytes reached it.
    const bool in_place = files.replacement.temporary.empty();
    const long long on_disk = open_file_size(files.output);
    const bool finished = end_output(files.output, files.replacement, !failed);
    if (finished) return offset;
    if (!in_place || on_disk < 0) return 0;
    return std::min<std::uint64_t>(offset, static_cast<std::uint64_t>(on_disk));
  }
  if (!failed) return offset;
  // After a failed write, count only what the file really holds.
  const long long on_disk = open_file_size(files.output);
  if (on_disk < 0) return 0;
  return std::min<std::uint64_t>(offset, static_cast<std::uint64_t>(on_disk));
}
