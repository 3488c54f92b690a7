// The run's destination between the last stage and the run's commit.
#include "stages/pending_destination.h"

#include <utility>

#include "platform/file_system.h"
#include "platform/files.h"
#include "stages/stage_frame.h"
#include "stages/stages_texts.h"

namespace tarvosen {

SourceStamp stamp_of(const std::string& name) {
  SourceStamp stamp;
  const EntryStatus status =
      current_file_system().status(disk_name(name), true);
  stamp.taken = true;
  // Anything but a regular file gets size -1, so a 500-byte source that has since become something
  // else compares 500 with -1 and counts as changed.
  stamp.size = status.kind == EntryKind::regular ? status.size : -1;
  stamp.modified = status.modified;
  stamp.modified_nanoseconds = status.modified_nanoseconds;
  return stamp;
}

bool source_unchanged(const std::optional<std::string>& path,
                      const SourceStamp& stamp) {
  if (!stamp.taken || !path.has_value()) return true;
  const SourceStamp now = stamp_of(*path);
  // The size alone would miss a rewrite of the same length, and whole seconds would miss one
  // within the same second, so all three values must agree.
  return now.size == stamp.size && now.modified == stamp.modified &&
         now.modified_nanoseconds == stamp.modified_nanoseconds;
}

void note_source_changed(RunOutcome& outcome, const std::string& source) {
  // This failure replaces an earlier one, but the trouble below does not: after an earlier told
  // trouble, the outcome holds source_changed beside that first trouble's subject and words.
  note_failure(outcome, RunFailure::source_changed);
  note_trouble(outcome, source, {}, stages_texts::kSourceChangedReason);
}

// The exchange leaves other with an empty replacement, so its destructor finds nothing pending and
// the temporary file has one owner.
PendingDestination::PendingDestination(PendingDestination&& other) noexcept
    : replacement(std::exchange(other.replacement, Replacement{})),
      name(std::move(other.name)),
      plain_copy(other.plain_copy),
      source_path(std::move(other.source_path)),
      source_stamp(other.source_stamp) {}

PendingDestination& PendingDestination::operator=(
    PendingDestination&& other) noexcept {
  if (this != &other) {
    // The replacement held so far is given up before it is overwritten, since nothing else refers
    // to it afterwards. The self-check above keeps an assignment to itself from giving up its own
    // file.
    abandon_replacement(replacement);
    replacement = std::exchange(other.replacement, Replacement{});
    name = std::move(other.name);
    plain_copy = other.plain_copy;
    source_path = std::move(other.source_path);
    source_stamp = other.source_stamp;
  }
  return *this;
}

PendingDestination::~PendingDestination() {
  if (is_pending(*this)) abandon_replacement(replacement);
}

bool is_pending(const PendingDestination& pending) {
  return pending.replacement.file != nullptr;
}

namespace {

// A plain copy whose result could not take the destination's name: told as
// a copy error, with the reason when one is known.
void write_copy_not_in_place(Console& console,
                             const PendingDestination& pending) {
  write_line_break(console);
  write_text(console, stages_texts::kCopyError);
  write_line_break(console);
  write_text(console, stages_texts::kCopyDiskError);
  write_destination_problem(console, pending.name, pending.replacement.problem);
  write_reason_line(console, pending.replacement.failure);
}

}  // namespace

void commit_destination(Console& console, RunOutcome& outcome,
                        PendingDestination pending) {
  // The parameter is taken by value, so each early return here ends its life and the destructor
  // gives up the replacement.
  if (!is_pending(pending) || !is_whole(outcome)) return;
  // Checked just before the replacement, after the stages have read the source, so that a change
  // during their work still keeps the earlier file.
  if (!source_unchanged(pending.source_path, pending.source_stamp)) {
    note_source_changed(outcome, pending.source_path.value_or(std::string()));
    return;
  }
  const bool finished = finish_replacement(pending.replacement);
  // Copied before the result is looked at, because a note such as not_cleared must reach the
  // outcome even when the replacement succeeded.
  outcome.note = pending.replacement.note;
  // The plain text the encoded file replaced stays on the disk.
  if (outcome.note == ReplacementNote::not_cleared) {
    note_trace(outcome, pending.name);
  }
  if (finished) return;
  note_failure(outcome, RunFailure::not_put_in_place);
  note_trouble(outcome, pending.name, pending.replacement.failure,
               outcome.note == ReplacementNote::owner_not_kept
                   ? stages_texts::kOwnerNotKeptReason
                   : stages_texts::kNotPutInPlaceReason);
  // A plain copy tells its whole copy error on the console; other destinations add just the reason
  // line.
  if (pending.plain_copy) {
    write_copy_not_in_place(console, pending);
  } else {
    write_reason_line(console, pending.replacement.failure);
  }
}

}  // namespace tarvosen
