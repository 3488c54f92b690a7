// The frame every stage shares: the file table, opening and measuring, the
// open-failure message, the plain-copy path, the progress and completion
// lines, the lost-byte warning and the one streaming loop.
#include "stages/stage_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "console/console.h"
#include "console/visible_text.h"
#include "platform/failure_reason.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "stages/stage_progress.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace {

// The length of an input just opened; false when it cannot be measured,
// which is never taken for an empty file. Every input is a regular file
// (its opening refuses any other kind) and stands at its start: its stored
// size is its length, asked once, with no seek to its end and back; a work
// file's was told with its identity at the opening (known, -1 when not).
bool measure(std::FILE* file, std::int64_t known, std::uint64_t& length) {
  length = 0;
  const std::int64_t measured = known >= 0 ? known : open_file_size(file);
  if (measured < 0) return false;
  length = static_cast<std::uint64_t>(measured);
  return true;
}

// Does the input end at the length it was measured at? False when a byte
// lies past it, or when that cannot be told. Asked at that offset, with no
// seek there first.
bool ends_at_length(std::FILE* input, std::uint64_t length) {
  return ends_at(input, static_cast<std::int64_t>(length));
}

// The named file when it is one the run made for itself.
OwnFile* own_file(OpenStage& files, const std::string& name) {
  if (name.empty()) return nullptr;
  for (OwnFile& own : files.job.own_files) {
    if (own.name == name) return &own;
  }
  return nullptr;
}

bool is_held(const OwnFile* own) { return own != nullptr && own->held; }

// The stream the run holds a work file by, for a stage to rewrite from its
// start (rewound), or to read from its start (at offsets, where rewind says
// no): a failed write of an earlier stage is no error of this one. Its size
// is what the run's writes left in it (-1: not known).
std::FILE* take_held(OwnFile& own, std::int64_t& size, bool rewind) {
  std::clearerr(own.held);
  if (rewind && !seek_file(own.held, 0)) return nullptr;
  size = own.size;
  return own.held;
}

// Closes a stage's stream, or lets go of one the run holds (left open).
void let_go(FileHandle& file, const OwnFile* own) {
  if (is_held(own) && file.get() == own->held) {
    (void)file.release();
  } else {
    file.reset();
  }
}

// What a rewritten work file holds now, for the next stage: length when
// known, -1 when not.
void note_held_size(OpenStage& files, std::int64_t length) {
  if (is_held(files.own_output)) files.own_output->size = length;
}

std::FILE* open_input(OpenStage& files) {
  const StageFileSpec& file_spec = files.file_spec;
  // A work file of the run's is never made anew: only the one it made.
  if (OwnFile* own = own_file(files, file_spec.input_name)) {
    files.own_input = own;
    if (own->held != nullptr) {
      files.input_at_offsets = true;
      return take_held(*own, files.input_size_at_opening, false);
    }
    return open_own_for_reading(file_spec.input_name, own->identity,
                                &files.input_size_at_opening);
  }
  std::FILE* input = file_spec.input_open == InputOpen::create_if_absent
                         ? open_for_reading_creating(file_spec.input_name)
                         : open_for_reading(file_spec.input_name);
  // Read in pieces of the stage's buffer only: a stream buffer of its own
  // would cost a status call at the first read, and split large reads.
  if (input != nullptr) std::setvbuf(input, nullptr, _IONBF, 0);
  return input;
}

// A work file for rewriting over its own blocks: not emptied, positioned at
// its start; created empty when it may be and is missing.
std::FILE* open_rewritten(OpenStage& files) {
  const std::string& name = files.file_spec.output_name;
  if (OwnFile* own = own_file(files, name)) {
    files.own_output = own;
    if (own->held != nullptr) {
      return take_held(*own, files.output_size_at_opening, true);
    }
    return open_own_for_update(name, own->identity,
                               &files.output_size_at_opening);
  }
  std::FILE* file = open_existing_for_update(name);
  if (file == nullptr &&
      files.file_spec.output_open == OutputOpen::create_or_empty &&
      !file_exists(name)) {
    file = open_for_writing(name);
  }
  return file;
}

// Opens the output as the replacement, or as a work file rewritten.
void open_output(OpenStage& files) {
  files.rewrite = false;
  if (files.file_spec.output_open == OutputOpen::replace) {
    // The stream stays in the record (replacement.file), where the stage
    // takes it from; a refusal leaves it null there.
    (void)begin_replacement(files.file_spec.output_name, files.replacement);
    return;
  }
  files.written.reset(open_rewritten(files));
  files.rewrite = files.written != nullptr;
}

// The output is the run's destination, which the job refuses to write.
bool refuses_output(const OpenStage& files) {
  return files.file_spec.output_open == OutputOpen::replace &&
         files.job.outcome.refusal != DestinationRefusal::none;
}

void note_failure(OpenStage& files,
                  RunFailure failure = RunFailure::incomplete) {
  note_failure(files.outcome, failure);
}

// The stage's source check: a changed source is a failure of the stage.
bool stage_source_unchanged(OpenStage& files) {
  if (source_unchanged(files.job)) return true;
  note_source_changed(files.outcome, files.file_spec.input_name);
  return false;
}

// The run's source opened for the first time: its size and time are kept.
// A source whose state cannot be told can never be found unchanged: it is
// not read.
void stamp_source(OpenStage& files) {
  if (!files.file_spec.reads_source || !files.input ||
      files.job.source_stamp.taken) {
    return;
  }
  const SourceStamp stamp = stamp_of(files.file_spec.input_name);
  if (stamp.size < 0) {
    let_go(files.input, files.own_input);
  } else {
    files.job.source_stamp = stamp;
  }
}

// Hands an open replacement on to the run when the stage's data went
// through whole; gives it up otherwise. The run commits it.
PendingDestination hand_over(OpenStage& files) {
  PendingDestination pending;
  if (!files.driven || !is_whole(files.outcome)) {
    abandon_replacement(files.replacement);
    return pending;
  }
  pending.replacement = std::exchange(files.replacement, Replacement{});
  pending.name = files.file_spec.output_name;
  pending.replacement.clear_replaced = files.job.clears_replaced;
  pending.source_path = files.job.source_path;
  pending.source_stamp = files.job.source_stamp;
  return pending;
}

// Closes both files unused, telling no one: a replacement is given up, and
// a rewritten work file is not cut (it is written over again).
void give_up_unused(OpenStage& files) {
  let_go(files.input, files.own_input);
  let_go(files.written, files.own_output);
  abandon_replacement(files.replacement);
}

// Why a stage file did not open: a work file the run gave up has no name
// (nothing by it was opened); otherwise what the failed open found.
FailureReason why_not_opened(const std::string& name, bool reading) {
  if (name.empty()) return FailureReason{ReasonKind::no_work_file, 0};
  return open_failure_reason(name, reading);
}

// A failed write, flush, cut or close of the output: why, as the system
// told it right after the failing call.
void note_write_trouble(OpenStage& files) {
  note_trouble(files.outcome, files.file_spec.output_name,
               last_system_reason());
}

// The engine of the plain copy: every byte as it is.
struct CopyEngine {
  static constexpr bool separate_output = false;
  static constexpr std::size_t unit = 1;
  static constexpr StageHooks hooks{};
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t, bool,
                 unsigned char*) {
    return {size, data, size};
  }
};

// After a failed write or flush: what the output file really holds, never
// more than was counted. A rewritten work file still holds its earlier
// content beyond the written bytes: there the stream's position tells how
// far the writes reached (the stream drops what it could not write).
std::uint64_t held_after_failure(const OpenStage& files,
                                 const StageDrive& drive) {
  const std::uint64_t counted = std::max(drive.written, drive.attempted);
  std::FILE* const output = output_of(files);
  const std::int64_t reached = files.rewrite
                                   ? current_file_system().tell(output)
                                   : open_file_size(output);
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

OpenStage::OpenStage(CipherJob& job_in, const StageFileSpec& spec_in)
    : job(job_in), file_spec(spec_in), buffer_size(job_in.buffer_size) {}

OpenStage::~OpenStage() {
  let_go(input, own_input);
  let_go(written, own_output);
  abandon_replacement(replacement);
}

std::FILE* output_of(const OpenStage& files) {
  return files.replacement.file != nullptr ? files.replacement.file
                                           : files.written.get();
}

namespace {

// Stage 23: encoding writes the run's destination, which is replaced only
// once the whole run has written it whole; decoding reads the run's source.
StageFileSpec confirmation_spec(const CipherJob& job, Direction direction,
                                const std::string& second) {
  StageFileSpec file_spec;
  file_spec.stage = kConfirmationStage;
  if (direction == Direction::encoding) {
    file_spec.input_name = second;
    file_spec.output_name = job.destination_path.value_or(std::string());
    file_spec.output_open = OutputOpen::replace;
  } else {
    file_spec.input_name = job.source_path.value_or(std::string());
    file_spec.output_name = second;
    file_spec.reads_source = true;
  }
  return file_spec;
}

StageFileSpec encoding_spec(const CipherJob& job, int stage,
                            const std::string& first,
                            const std::string& second) {
  StageFileSpec file_spec;
  file_spec.stage = stage;
  file_spec.reads_source = stage == 1;
  const bool even = stage % 2 == 0;
  if (stage == 1) {
    file_spec.input_name = job.source_path.value_or(std::string());
    file_spec.output_name = first;
  } else {
    file_spec.input_name = even ? first : second;
    file_spec.output_name = even ? second : first;
  }
  file_spec.output_open = stage >= 3 && stage <= 12
                              ? OutputOpen::must_exist_and_empty
                              : OutputOpen::create_or_empty;
  return file_spec;
}

StageFileSpec decoding_spec(const CipherJob& job, int stage,
                            const std::string& first,
                            const std::string& second) {
  StageFileSpec file_spec;
  file_spec.stage = stage;
  const bool even = stage % 2 == 0;
  if (stage == 1) {
    file_spec.input_name = first;
    file_spec.output_name = job.destination_path.value_or(std::string());
    file_spec.input_open = InputOpen::create_if_absent;
  } else {
    file_spec.input_name = even ? second : first;
    file_spec.output_name = even ? first : second;
  }
  file_spec.output_open = stage == 1   ? OutputOpen::replace
                          : stage == 9 ? OutputOpen::must_exist_and_empty
                                       : OutputOpen::create_or_empty;
  return file_spec;
}

}  // namespace

StageFileSpec stage_file_spec(const CipherJob& job, int stage,
                              Direction direction, const std::string& first,
                              const std::string& second) {
  if (stage == kConfirmationStage) {
    return confirmation_spec(job, direction, second);
  }
  return direction == Direction::encoding
             ? encoding_spec(job, stage, first, second)
             : decoding_spec(job, stage, first, second);
}

bool open_stage_files(OpenStage& files) {
  files.input_size_at_opening = -1;
  files.output_size_at_opening = -1;
  files.input.reset(open_input(files));
  if (!files.input) {
    note_trouble(files.outcome, files.file_spec.input_name,
                 why_not_opened(files.file_spec.input_name, true));
  }
  // An input that cannot be measured is not read: its length is unknown.
  if (files.input &&
      !measure(files.input.get(), files.input_size_at_opening, files.length)) {
    let_go(files.input, files.own_input);
  }
  stamp_source(files);
  // The output is opened (created or emptied) even when the input failed.
  if (!refuses_output(files)) {
    open_output(files);
    if (output_of(files) == nullptr &&
        files.replacement.problem == DestinationProblem::none) {
      note_trouble(files.outcome, files.file_spec.output_name,
                   why_not_opened(files.file_spec.output_name, false));
    }
  }
  return files.input != nullptr && output_of(files) != nullptr;
}

PendingDestination close_stage_files(OpenStage& files) {
  let_go(files.input, files.own_input);
  // A source read in full that has grown or was written meanwhile.
  if (files.driven && files.file_spec.reads_source)
    stage_source_unchanged(files);
  // A rewritten output whose stage never streamed its data is left empty,
  // as opening it for writing would have left it.
  if (files.rewrite && !files.driven && files.written) {
    const bool cut =
        cut_open_file(files.written.get(), 0, files.output_size_at_opening);
    if (!cut) note_failure(files);
    note_held_size(files, cut ? 0 : -1);
  }
  // The run learns how the stage went, and why.
  note_failure(files.job.outcome, files.outcome.failure);
  if (!is_whole(files.outcome)) {
    const RunTrouble& trouble = files.outcome.trouble;
    note_trouble(files.job.outcome, trouble.subject, trouble.reason,
                 trouble.words);
  }
  if (files.replacement.file != nullptr) return hand_over(files);
  let_go(files.written, files.own_output);
  return {};
}

bool source_unchanged(const CipherJob& job) {
  return source_unchanged(job.source_path, job.source_stamp);
}

StageOpening open_stage(Console& console, const StagePlan& plan,
                        OpenStage& files) {
  const bool opened = open_stage_files(files);
  if (plan.input_size == InputSize::set && files.input) {
    files.job.input_size = files.length;
  }
  if (!opened) {
    write_open_failure(console, files.job, plan.wording);
    write_why_not_written(console, files);
    write_reason_line(console, files.outcome.trouble.reason);
    note_failure(files, RunFailure::open_failed);
    close_stage_files(files);
    return {true, {}};
  }
  if (plan.path == StagePath::plain_copy) {
    return {true, plain_copy_path(console, files)};
  }
  return {false, {}};
}

namespace {

// The tail of the line that tells a destination problem (after the lead
// and the name); empty for none and for an empty name.
std::string_view destination_problem_tail(DestinationProblem problem) {
  switch (problem) {
    case DestinationProblem::none:
    case DestinationProblem::empty_name:
      return {};
    case DestinationProblem::not_regular:
      return stages_texts::kDestinationNotRegular;
    case DestinationProblem::link_loop:
      return stages_texts::kDestinationLinkLoop;
    case DestinationProblem::not_writable:
      return stages_texts::kDestinationNotWritable;
    case DestinationProblem::no_folder:
      return stages_texts::kDestinationNoFolder;
    case DestinationProblem::folder_is_file:
      return stages_texts::kDestinationFolderIsFile;
    case DestinationProblem::folder_closed:
      return stages_texts::kDestinationFolderClosed;
    case DestinationProblem::name_too_long:
      return stages_texts::kDestinationNameTooLong;
    case DestinationProblem::device_name:
      return stages_texts::kDestinationDeviceName;
    case DestinationProblem::foreign_characters:
      return stages_texts::kDestinationForeignCharacters;
  }
  return {};
}

}  // namespace

std::string_view destination_problem_words(DestinationProblem problem) {
  if (problem == DestinationProblem::empty_name) {
    return stages_texts::kDestinationEmptyNameReason;
  }
  std::string_view tail = destination_problem_tail(problem);
  if (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
  return tail;
}

void write_destination_problem(Console& console, const std::string& name,
                               DestinationProblem problem) {
  if (problem == DestinationProblem::none) return;
  if (problem == DestinationProblem::empty_name) {
    write_own_line(console, stages_texts::kDestinationEmptyName);
    return;
  }
  std::string line(stages_texts::kDestinationProblemLead);
  line += visible_text(console, name);
  line += destination_problem_tail(problem);
  write_own_line(console, line);
}

void write_why_not_written(Console& console, const OpenStage& files) {
  if (refuses_output(files)) {
    write_own_line(console, refusal_reason(files.job.outcome.refusal));
    return;
  }
  write_destination_problem(console, files.file_spec.output_name,
                            files.replacement.problem);
}

std::string_view refusal_reason(DestinationRefusal refusal) {
  switch (refusal) {
    case DestinationRefusal::key_book:
      return stages_texts::kDestinationIsKeyBook;
    case DestinationRefusal::confirmation_not_kept:
      return stages_texts::kConfirmationNotKept;
    case DestinationRefusal::none:
    case DestinationRefusal::confirmation_file:
      break;
  }
  return stages_texts::kConfirmationIsDestination;
}

void write_open_failure(Console& console, const CipherJob& job,
                        Wording wording) {
  write_line_break(console);
  write_text(console, stages_texts::kOpenFailureLead);
  write_visible(console, job.source_path.value_or(std::string()));
  write_text(console, stages_texts::kOpenFailureOr);
  write_visible(console, job.destination_path.value_or(std::string()));
  write_text(console, stages_texts::kOpenFailureTail);
  write_line_break(console);
  write_text(console, wording == Wording::decoding
                          ? stages_texts::kOpenFailureDecoding
                          : stages_texts::kOpenFailureEncoding);
  write_line_break(console);
}

namespace {

// Closes the rewritten output, or for one the run holds makes sure every
// write reached it (the stream stays open); false when a write failed.
bool close_output(OpenStage& files) {
  if (!is_held(files.own_output)) return close_handle(files.written);
  std::FILE* const held = files.written.release();
  return std::fflush(held) == 0 && std::ferror(held) == 0;
}

// The plain copy over the stage's files as they were opened (failed: they
// did not open), its failure reported, the files closed. A failed write or
// a short read is reported like a failed open: never silently short. A
// destination the run cannot put in place is reported so when the run
// commits it.
StageEnd copy_opened_files(Console& console, OpenStage& files, bool failed) {
  if (!failed) {
    CopyEngine copy;
    failed = !drive_stage(files, copy).complete;
  }
  if (!failed && files.written && !close_output(files)) {
    failed = true;
    note_write_trouble(files);
  }
  if (failed) {
    write_line_break(console);
    write_text(console, stages_texts::kCopyError);
    // The two messages of a failed copy each get their line.
    write_line_break(console);
    note_failure(files);
  }
  StageEnd end;
  end.destination = close_stage_files(files);
  end.destination.plain_copy = true;
  if (failed) {
    write_text(console, stages_texts::kCopyDiskError);
    write_why_not_written(console, files);
    if (files.replacement.problem == DestinationProblem::none) {
      write_reason_line(console, files.outcome.trouble.reason);
    }
  }
  end.whole = !failed && is_whole(files.outcome);
  return end;
}

}  // namespace

StageEnd make_plain_copy(Console& console, CipherJob& job,
                         const StageFileSpec& file_spec) {
  flush_console(console);  // the lines so far, before the copy's work
  OpenStage files(job, file_spec);
  files.file_spec.input_open = InputOpen::create_if_absent;
  const bool failed = !open_stage_files(files);
  return copy_opened_files(console, files, failed);
}

StageEnd plain_copy_path(Console& console, OpenStage& files) {
  // Work files opened for the transform are the copy's as they are: the
  // input open at its start and measured, the output rewritten over its
  // own blocks from its start, as the copy would open them again.
  if (files.input != nullptr && files.rewrite) {
    flush_console(console);  // the lines so far, before the copy's work
    return copy_opened_files(console, files, false);
  }
  // Otherwise they are given up unused: a replacement opened for the
  // transform is discarded, the copy makes its own.
  give_up_unused(files);
  return make_plain_copy(console, files.job, files.file_spec);
}

void write_progress_line(Console& console, const CipherJob& job,
                         std::string_view lead) {
  write_line_break(console);
  write_text(console, lead);
  write_visible(console, job.source_name);
  write_text(console, stages_texts::kProgressDestination);
  write_visible(console, job.destination_name);
  write_line_break(console);
  // The progress meter on a terminal starts at a line of its own.
  flush_console(console);
}

StageDrive start_drive(const OpenStage& files, std::size_t unit,
                       bool separate_output) {
  StageDrive drive;
  // The buffer: as long as the input, at most the buffer size, a whole
  // number of units. Left uninitialised: every byte used is read first.
  unit = std::max<std::size_t>(unit, 1);
  std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(
      files.length, std::max<std::size_t>(files.buffer_size, 1)));
  if (capacity > 0) capacity = std::max(unit, capacity / unit * unit);
  drive.capacity = capacity;
  drive.in = make_wiped_bytes(capacity);
  if (separate_output) drive.out = make_wiped_bytes(capacity);
  drive.progress = start_stage_progress(files.file_spec.stage, files.length);
  return drive;
}

bool input_stream_at_start(OpenStage& files) {
  if (!files.input_at_offsets) return true;
  files.input_at_offsets = false;
  return seek_file(files.input.get(), 0);
}

std::size_t read_input(OpenStage& files, std::uint64_t offset,
                       unsigned char* data, std::size_t size) {
  return files.input_at_offsets
             ? read_fully_at(files.input.get(),
                             static_cast<std::int64_t>(offset), data, size)
             : read_fully(files.input.get(), data, size);
}

void write_step(OpenStage& files, StageDrive& drive, const StageStep& step) {
  if (drive.failed || step.output_size == 0) return;
  if (write_fully(output_of(files), step.output, step.output_size)) {
    drive.written += step.output_size;
  } else {
    // Part of this chunk may have reached the file before the error.
    drive.attempted = drive.written + step.output_size;
    drive.failed = true;
    note_write_trouble(files);
  }
}

namespace {

// Did the stage do its whole work? Not after a failed write, nor on an
// input that ended early (it shrank after it was measured), nor on one
// that holds more than its measured length (a file whose size the system
// gives wrongly, as a file of /proc reports 0, or one that grew
// meanwhile: never taken as cut to its size). The failure is noted.
bool drive_complete(OpenStage& files, const StageDrive& drive) {
  if (drive.failed || drive.read_total != files.length) {
    note_failure(files);
    return false;
  }
  // A work file the run holds is written only through the run's own
  // stream: where its size is known from those writes, nothing lies past it.
  if (is_held(files.own_input) && files.input_size_at_opening >= 0) {
    return true;
  }
  if (ends_at_length(files.input.get(), files.length)) return true;
  note_failure(files, files.file_spec.reads_source ? RunFailure::source_longer
                                                   : RunFailure::incomplete);
  return false;
}

}  // namespace

StageStream end_drive(OpenStage& files, StageDrive& drive) {
  StageStream result;
  end_stage_progress(drive.progress);
  std::FILE* const output = output_of(files);
  if (std::fflush(output) != 0 || std::ferror(output) != 0) {
    drive.failed = true;
    note_write_trouble(files);
  }
  files.driven = true;
  if (files.replacement.file != nullptr &&
      !files.replacement.temporary.empty()) {
    // Under a temporary name: after a failed write none of these bytes
    // will reach the destination.
    result.written = drive.failed ? 0 : drive.written;
  } else {
    result.written =
        drive.failed ? held_after_failure(files, drive) : drive.written;
    // A rewritten work file keeps only what this stage wrote: the earlier
    // content beyond it goes. After whole writes from its start its size is
    // known without asking: what it held at its opening, or the written
    // bytes where they reach further.
    const std::int64_t size =
        !drive.failed && files.output_size_at_opening >= 0
            ? std::max(files.output_size_at_opening,
                       static_cast<std::int64_t>(result.written))
            : -1;
    if (files.rewrite) {
      if (!cut_open_file(output, static_cast<std::int64_t>(result.written),
                         size)) {
        drive.failed = true;
        note_write_trouble(files);
      }
      // The next stage knows its size only after whole writes and a cut.
      note_held_size(
          files, drive.failed ? -1 : static_cast<std::int64_t>(result.written));
    }
  }
  files.write_failed = drive.failed;
  result.complete = drive_complete(files, drive);
  return result;
}

bool report_failed_write(Console& console, OpenStage& files,
                         std::uint64_t expected, std::uint64_t actual) {
  if (!files.write_failed) return false;
  note_failure(files);
  if (actual < expected) {
    write_lost_bytes_warning(console, expected, actual);
  } else {
    write_line_break(console);
    write_text(console, stages_texts::kCopyError);
    write_line_break(console);
    write_text(console, stages_texts::kCopyDiskError);
    write_line_break(console);
  }
  write_reason_line(console, files.outcome.trouble.reason);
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

void check_output_size(Console& console, OpenStage& files,
                       std::uint64_t expected, std::uint64_t actual) {
  if (actual == expected) return;
  write_lost_bytes_warning(console, expected, actual);
  // The stage's own writes went whole, but its input was already shorter
  // than the run's data: an earlier stage did not write its file whole.
  if (files.length < expected) {
    write_reason_words(console, stages_texts::kShortInputReason);
  }
  note_failure(files);
}

void write_stage_completion(Console& console, OpenStage& files,
                            const StageCompletion& completion,
                            std::uint64_t written, std::uint64_t accounted,
                            std::uint64_t note) {
  const std::uint64_t expected = completion.expected == ExpectedSize::input
                                     ? files.length
                                     : files.job.input_size;
  if (report_failed_write(console, files, expected, accounted)) return;
  if (!completion.text.empty()) {
    const std::uint64_t count =
        completion.counted == CountedQuantity::input ? files.length : written;
    if (completion.note_lead.empty()) {
      write_completion_line(console, completion.text, count);
    } else {
      write_completion_line(console, completion.text, count,
                            {completion.note_lead, note, completion.note_tail});
    }
  }
  if (completion.expected != ExpectedSize::none) {
    check_output_size(console, files, expected, accounted);
  }
}

}  // namespace tarvosen
