// The frame every stage shares: the file table, opening and measuring, the
// open-failure message, the plain-copy path, the progress and completion
// lines, the lost-byte warning and the one streaming loop.
#include "stages/stage_frame.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "stages/stage_progress.h"
#include "stages/stages_texts.h"

namespace {

// The length of an open file; false when it cannot be measured (a failed
// seek), which is never taken for an empty file.
bool measure(std::FILE* file, std::uint64_t& length) {
  length = 0;
  const std::int64_t measured = file_length(file);
  if (measured < 0) return false;
  length = static_cast<std::uint64_t>(measured);
  return true;
}

void close_file(std::FILE*& file) {
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
}

// The identity of the named file when it is one the run made for itself.
const FileIdentity* own_identity(const StageFiles& files,
                                 const std::string& name) {
  if (files.job == nullptr || name.empty()) return nullptr;
  for (const OwnFile& own : files.job->own_files) {
    if (own.name == name) return &own.identity;
  }
  return nullptr;
}

std::FILE* open_input(const StageFiles& files) {
  // A work file of the run's is never made anew: only the one it made.
  if (const FileIdentity* own = own_identity(files, files.input_name)) {
    return open_own_for_reading(files.input_name, *own);
  }
  return files.input_open == InputOpen::create_if_absent
             ? open_for_reading_creating(files.input_name)
             : open_for_reading(files.input_name);
}

// A work file for rewriting over its own blocks: not emptied, positioned at
// its start; created empty when it may be and is missing.
std::FILE* open_rewritten(const StageFiles& files) {
  const std::string& name = files.output_name;
  if (const FileIdentity* own = own_identity(files, name)) {
    return open_own_for_update(name, *own);
  }
  std::FILE* file = open_existing_for_update(name);
  if (file == nullptr && files.output_open == OutputOpen::create_or_empty &&
      !file_exists(name)) {
    file = open_for_writing(name);
  }
  return file;
}

std::FILE* open_output(StageFiles& files) {
  files.rewrite = false;
  if (files.output_open == OutputOpen::replace) {
    return begin_replacement(files.output_name, files.replacement);
  }
  std::FILE* file = open_rewritten(files);
  files.rewrite = file != nullptr;
  return file;
}

// The output is the run's destination, which the job refuses to write.
bool refuses_output(const StageFiles& files) {
  return files.output_open == OutputOpen::replace && files.job != nullptr &&
         files.job->outcome.refusal != DestinationRefusal::none;
}

void note_failure(StageFiles& files,
                  RunFailure failure = RunFailure::incomplete) {
  note_failure(files.outcome, failure);
}

// The stage's source check: a changed source is a failure of the stage.
bool stage_source_unchanged(StageFiles& files) {
  if (source_unchanged(*files.job)) return true;
  note_failure(files, RunFailure::source_changed);
  return false;
}

// Hands an open replacement on to the run when the stage's data went
// through whole; gives it up otherwise. The run commits it.
PendingDestination hand_over(StageFiles& files) {
  files.output = nullptr;
  PendingDestination pending;
  if (!files.driven || !is_whole(files.outcome)) {
    abandon_replacement(files.replacement);
    return pending;
  }
  pending.replacement = std::exchange(files.replacement, Replacement{});
  pending.name = files.output_name;
  if (files.job != nullptr) {
    pending.replacement.clear_replaced = files.job->clears_replaced;
    pending.source_path = files.job->source_path;
    pending.source_stamp = files.job->source_stamp;
  }
  return pending;
}

// The engine of the plain copy: every byte as it is.
struct CopyEngine {
  static constexpr bool separate_output = false;
  static constexpr std::size_t unit = 1;
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t, bool,
                 unsigned char*) {
    return {size, data, size};
  }
};

// After a failed write or flush: what the output file really holds, never
// more than was counted. A rewritten work file still holds its earlier
// content beyond the written bytes: there the stream's position tells how
// far the writes reached (the stream drops what it could not write).
std::uint64_t held_after_failure(const StageFiles& files,
                                 const StageDrive& drive) {
  const std::uint64_t counted = std::max(drive.written, drive.attempted);
  const std::int64_t reached = files.rewrite
                                   ? current_file_system().tell(files.output)
                                   : open_file_size(files.output);
  if (reached < 0) return files.rewrite ? drive.written : 0;
  return std::min<std::uint64_t>(counted, static_cast<std::uint64_t>(reached));
}

// The lost-byte warning: expected - actual bytes lost.
void write_lost_bytes_warning(Console& console, std::uint64_t expected,
                              std::uint64_t actual) {
  write_line_break(console);
  write_text(console, stages_texts::kLostBytesHeader);
  write_line_break(console);
  write_text(console, stages_texts::kLostBytesLead);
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
  write_text(console, stages_texts::kLostBytesTail);
}

}  // namespace

StageFiles stage_files(CipherJob& job, int stage, Direction direction,
                       const std::string& first, const std::string& second) {
  StageFiles files;
  files.stage = stage;
  files.job = &job;
  files.buffer_size = job.buffer_size;
  files.reads_source = direction == Direction::encoding && stage == 1;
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
  files.input = open_input(files);
  // An input that cannot be measured is not read: its length is unknown.
  if (files.input != nullptr && !measure(files.input, files.length)) {
    close_file(files.input);
  }
  if (files.reads_source && files.input != nullptr && files.job != nullptr &&
      !files.job->source_stamp.taken) {
    const SourceStamp stamp = stamp_of(files.input_name);
    // A source whose state cannot be told can never be found unchanged.
    if (stamp.size < 0) {
      close_file(files.input);
    } else {
      files.job->source_stamp = stamp;
    }
  }
  // The output is opened (created or emptied) even when the input failed.
  files.output = refuses_output(files) ? nullptr : open_output(files);
  return files.input != nullptr && files.output != nullptr;
}

PendingDestination close_stage_files(StageFiles& files) {
  close_file(files.input);
  // A source read in full that has grown or was written meanwhile.
  if (files.driven && files.reads_source && files.job != nullptr) {
    stage_source_unchanged(files);
  }
  // A rewritten output whose stage never streamed its data is left empty,
  // as opening it for writing would have left it.
  if (files.rewrite && !files.driven && files.output != nullptr &&
      !cut_open_file(files.output, 0)) {
    note_failure(files);
  }
  // The run learns how the stage went.
  if (files.job != nullptr) {
    note_failure(files.job->outcome, files.outcome.failure);
  }
  if (files.replacement.file != nullptr) return hand_over(files);
  close_file(files.output);
  return {};
}

bool source_unchanged(const CipherJob& job) {
  return source_unchanged(job.source_path, job.source_stamp);
}

StageOpening open_stage(Console& console, CipherJob& job,
                        const StagePlan& plan, StageFiles& files) {
  const bool opened = open_stage_files(files);
  if (plan.input_size == InputSize::set && files.input != nullptr) {
    job.input_size = files.length;
  }
  if (!opened) {
    write_open_failure(console, job, plan.wording);
    write_why_not_written(console, files);
    note_failure(files, RunFailure::open_failed);
    close_stage_files(files);
    return {true, {}};
  }
  if (plan.path == StagePath::plain_copy) {
    return {true, plain_copy_path(console, files)};
  }
  return {false, {}};
}

void write_destination_problem(Console& console, const std::string& name,
                               DestinationProblem problem) {
  std::string_view tail;
  switch (problem) {
    case DestinationProblem::none:
      return;
    case DestinationProblem::empty_name:
      write_own_line(console, stages_texts::kDestinationEmptyName);
      return;
    case DestinationProblem::not_regular:
      tail = stages_texts::kDestinationNotRegular;
      break;
    case DestinationProblem::link_loop:
      tail = stages_texts::kDestinationLinkLoop;
      break;
    case DestinationProblem::not_writable:
      tail = stages_texts::kDestinationNotWritable;
      break;
    case DestinationProblem::no_folder:
      tail = stages_texts::kDestinationNoFolder;
      break;
    case DestinationProblem::folder_closed:
      tail = stages_texts::kDestinationFolderClosed;
      break;
    case DestinationProblem::name_too_long:
      tail = stages_texts::kDestinationNameTooLong;
      break;
    case DestinationProblem::device_name:
      tail = stages_texts::kDestinationDeviceName;
      break;
    case DestinationProblem::foreign_characters:
      tail = stages_texts::kDestinationForeignCharacters;
      break;
  }
  std::string line(stages_texts::kDestinationProblemLead);
  line += name;
  line += tail;
  write_own_line(console, line);
}

void write_why_not_written(Console& console, const StageFiles& files) {
  if (refuses_output(files)) {
    write_own_line(console, refusal_reason(files.job->outcome.refusal));
    return;
  }
  write_destination_problem(console, files.output_name,
                            files.replacement.problem);
}

std::string_view refusal_reason(DestinationRefusal refusal) {
  return refusal == DestinationRefusal::key_book
             ? stages_texts::kDestinationIsKeyBook
             : stages_texts::kConfirmationIsDestination;
}

void write_open_failure(Console& console, const CipherJob& job,
                        Wording wording) {
  write_line_break(console);
  write_text(console, stages_texts::kOpenFailureLead);
  write_text(console, job.source_path.value_or(std::string()));
  write_text(console, stages_texts::kOpenFailureOr);
  write_text(console, job.destination_path.value_or(std::string()));
  write_text(console, stages_texts::kOpenFailureTail);
  write_line_break(console);
  write_text(console, wording == Wording::decoding
                         ? stages_texts::kOpenFailureDecoding
                         : stages_texts::kOpenFailureEncoding);
  write_line_break(console);
}

StageEnd make_plain_copy(Console& console, const StageFiles& plan) {
  StageFiles files;
  files.input_name = plan.input_name;
  files.output_name = plan.output_name;
  files.input_open = InputOpen::create_if_absent;
  files.output_open = plan.output_open;
  files.stage = plan.stage;
  files.buffer_size = plan.buffer_size;
  files.job = plan.job;
  files.reads_source = plan.reads_source;
  // A failed write or a short read is reported like a failed open: never
  // silently short. A destination the run cannot put in place is reported
  // so when the run commits it.
  bool failed = !open_stage_files(files);
  if (!failed) {
    CopyEngine copy;
    failed = !drive_stage(files, copy).complete;
  }
  if (failed) {
    write_line_break(console);
    write_text(console, stages_texts::kCopyError);
  } else if (files.replacement.file == nullptr) {
    const bool closed = std::fclose(files.output) == 0;
    files.output = nullptr;
    if (!closed) {
      failed = true;
      write_line_break(console);
      write_text(console, stages_texts::kCopyError);
    }
  }
  if (failed) note_failure(files);
  StageEnd end;
  end.destination = close_stage_files(files);
  end.destination.plain_copy = true;
  if (failed) {
    write_text(console, stages_texts::kCopyDiskError);
    write_why_not_written(console, files);
  }
  end.whole = !failed && is_whole(files.outcome);
  return end;
}

StageEnd plain_copy_path(Console& console, StageFiles& files) {
  // The files opened for the transform are given up unused: a replacement
  // opened then is discarded, the copy makes its own.
  StageFiles opened_first = files;
  files.input = nullptr;
  files.output = nullptr;
  files.replacement = Replacement{};
  opened_first.job = nullptr;
  opened_first.reads_source = false;
  // Not cut: the copy writes its output over the same blocks again.
  opened_first.rewrite = false;
  close_stage_files(opened_first);
  return make_plain_copy(console, files);
}

void write_progress_line(Console& console, const CipherJob& job,
                         std::string_view lead) {
  write_line_break(console);
  write_text(console, lead);
  write_text(console, job.source_name);
  write_text(console, stages_texts::kProgressDestination);
  write_text(console, job.destination_name);
  write_line_break(console);
  // The progress meter on a terminal starts at a line of its own.
  if (stderr_is_terminal()) flush_console(console);
}

StageDrive start_drive(const StageFiles& files, std::size_t unit,
                       bool separate_output) {
  StageDrive drive;
  // The buffer: as long as the input, at most the buffer size, a whole
  // number of units. Left uninitialised: every byte used is read first.
  unit = std::max<std::size_t>(unit, 1);
  std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(
      files.length, std::max<std::size_t>(files.buffer_size, 1)));
  if (capacity > 0) capacity = std::max(unit, capacity / unit * unit);
  drive.capacity = capacity;
  drive.in.reset(new unsigned char[capacity]);
  if (separate_output) drive.out.reset(new unsigned char[capacity]);
  drive.progress = start_stage_progress(files.stage, files.length);
  return drive;
}

void write_step(StageFiles& files, StageDrive& drive, const StageStep& step) {
  if (drive.failed || step.output_size == 0) return;
  if (write_fully(files.output, step.output, step.output_size)) {
    drive.written += step.output_size;
  } else {
    // Part of this chunk may have reached the file before the error.
    drive.attempted = drive.written + step.output_size;
    drive.failed = true;
  }
}

StageStream end_drive(StageFiles& files, StageDrive& drive) {
  StageStream result;
  end_stage_progress(drive.progress);
  if (std::fflush(files.output) != 0 || std::ferror(files.output) != 0) {
    drive.failed = true;
  }
  files.driven = true;
  if (files.replacement.file != nullptr &&
      !files.replacement.temporary.empty()) {
    // Under a temporary name: after a failed write none of these bytes
    // will reach the destination.
    result.written = drive.failed ? 0 : drive.written;
  } else {
    result.written = drive.failed ? held_after_failure(files, drive)
                                  : drive.written;
    // A rewritten work file keeps only what this stage wrote: the earlier
    // content beyond it goes.
    if (files.rewrite &&
        !cut_open_file(files.output,
                       static_cast<std::int64_t>(result.written))) {
      drive.failed = true;
    }
  }
  files.write_failed = drive.failed;
  files.output_length = result.written;
  // An input that ended early (it shrank after it was measured) or a
  // failed write: the stage did not do its whole work.
  result.complete = !drive.failed && drive.read_total == files.length;
  if (!result.complete) note_failure(files);
  return result;
}

bool report_failed_write(Console& console, StageFiles& files,
                         std::uint64_t expected, std::uint64_t actual) {
  if (!files.write_failed) return false;
  note_failure(files);
  if (actual < expected) {
    write_lost_bytes_warning(console, expected, actual);
  } else {
    write_line_break(console);
    write_text(console, stages_texts::kCopyError);
    write_text(console, stages_texts::kCopyDiskError);
    write_line_break(console);
  }
  return true;
}

namespace {

// Line break, text, " con ", count, " bytes ": the completion line up to
// its note and its line break.
void write_completion_start(Console& console, std::string_view text,
                            std::uint64_t count) {
  write_line_break(console);
  write_text(console, text);
  write_text(console, stages_texts::kCompletionWith);
  write_unsigned(console, count);
  write_text(console, stages_texts::kCompletionBytes);
}

}  // namespace

void write_completion_line(Console& console, std::string_view text,
                           std::uint64_t count) {
  write_completion_start(console, text, count);
  write_line_break(console);
}

void write_completion_line(Console& console, std::string_view text,
                           std::uint64_t count, const CompletionNote& note) {
  write_completion_start(console, text, count);
  write_text(console, note.lead);
  write_unsigned(console, note.number);
  write_text(console, note.tail);
  write_line_break(console);
}

void check_output_size(Console& console, StageFiles& files,
                       std::uint64_t expected, std::uint64_t actual) {
  if (actual == expected) return;
  write_lost_bytes_warning(console, expected, actual);
  note_failure(files);
}
