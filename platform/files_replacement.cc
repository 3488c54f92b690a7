// Replacing a file: the temporary file beside the target, its clearing when
// the replacement is given up, and the rename that puts it in place.
#include "platform/files_replacement.h"

#include <cerrno>
#include <utility>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/files_os.h"
#include "platform/interrupt_cleanup.h"

namespace tarvosen {

namespace {

constexpr int kLinkLimit = 40;
constexpr int kNameTries = 100;

// The file a name finally stands for: symbolic links are followed, relative
// ones from the folder of the link, so the link itself stays. Its path, and
// the status of that path itself (a final link not followed: a link only
// when the links lead on past the limit).
struct FinalTarget {
  std::string path;
  EntryStatus status;
};

FinalTarget final_target(const std::string& name) {
  FinalTarget target{name, {}};
  for (int depth = 0; depth < kLinkLimit; ++depth) {
    target.status = current_file_system().status(target.path, false);
    if (target.status.kind != EntryKind::link ||
        target.status.link_target.empty()) {
      return target;
    }
    const std::string& points_to = target.status.link_target;
    target.path = files_os::is_absolute_name(points_to)
                      ? points_to
                      : files_os::joined_name(files_os::folder_of(target.path),
                                              points_to);
  }
  target.status = current_file_system().status(target.path, false);
  return target;
}

enum class Created { created, taken, name_too_long, failed };

// Creates the file new (never an existing one, a final link not followed).
Created create_new(const std::string& name, std::FILE*& file) {
  file = current_file_system().open(name, FileOpen::temporary);
  if (file != nullptr) return Created::created;
  if (errno == EEXIST) return Created::taken;
  if (errno == ENAMETOOLONG) return Created::name_too_long;
  return Created::failed;
}

// The replacement's open stream, taken out of the record into a scope that
// closes it.
FileHandle take_file(Replacement& replacement) {
  return FileHandle(std::exchange(replacement.file, nullptr));
}

// The temporary name opened again (its name as the file system spells
// it), only while it is still the file the replacement made: no link, no
// other file swapped in under it.
FileHandle reopen_made_file(const Replacement& replacement, FileOpen how) {
  return FileHandle(
      open_own_disk_name(replacement.temporary, how, replacement.made));
}

bool still_made_file(const Replacement& replacement) {
  return reopen_made_file(replacement, FileOpen::own_reading) != nullptr;
}

// Clears and deletes the temporary file (closing it first); a name that no
// longer stands for the file the replacement made is left alone.
void discard_temporary(Replacement& replacement) {
  FileHandle file = take_file(replacement);
  if (file == nullptr) {
    file = reopen_made_file(replacement, FileOpen::regular_update);
  }
  // Deleted whether or not the clearing held: kept, the file would hold
  // under its name what it held; the caller's failure is said already.
  if (file != nullptr) (void)clear_open_file(file.get());
  file.reset();
  if (still_made_file(replacement)) {
    // A temporary file that cannot be deleted stays as cleared; nothing
    // else can be done about it here.
    (void)delete_guarded_file(replacement.temporary);
  } else {
    unguard_file(replacement.temporary);  // another file now: left alone
  }
  replacement = Replacement{};
}

// Gives the replacement up after a failing step, keeping why it failed:
// false, the caller's result.
bool give_up_replacement(Replacement& replacement, const FailureReason& why) {
  discard_temporary(replacement);
  replacement.failure = why;
  return false;
}

// The problem of a name whose final target is found (links followed).
DestinationProblem problem_of(const FinalTarget& found, bool& in_place) {
  in_place = false;
  const FileSystem& disk = current_file_system();
  const std::string& target = found.path;
  const EntryKind kind = found.status.kind;
  // Writes into the null device vanish: nothing to replace.
  if (disk.is_null_device(target)) {
    in_place = true;
    return DestinationProblem::none;
  }
  switch (files_os::name_fault(target)) {
    case files_os::NameFault::none:
      break;
    case files_os::NameFault::part_too_long:
      return DestinationProblem::name_too_long;
    case files_os::NameFault::device_name:
      return DestinationProblem::device_name;
    case files_os::NameFault::foreign_characters:
      return DestinationProblem::foreign_characters;
  }
  // Links that still lead on after the limit never end at a file.
  if (kind == EntryKind::link) return DestinationProblem::link_loop;
  // No link: the name's own status is its target's. Where there is none,
  // the target's own call tells a missing name from a loop of links in
  // its folders.
  const EntryKind target_kind =
      kind == EntryKind::none ? disk.status(target, true).kind : kind;
  const bool exists = target_kind != EntryKind::none;
  if (exists && target_kind != EntryKind::regular) {
    return DestinationProblem::not_regular;
  }
  if (exists && !disk.probe(target, FileProbe::writing)) {
    return DestinationProblem::not_writable;
  }
  const std::string folder = files_os::folder_of(target);
  if (!folder.empty()) {
    const EntryKind kind = disk.status(folder, true).kind;
    if (kind == EntryKind::none) return DestinationProblem::no_folder;
    if (kind != EntryKind::directory) return DestinationProblem::folder_is_file;
  }
  if (!disk.may_create_in(folder)) return DestinationProblem::folder_closed;
  return DestinationProblem::none;
}

}  // namespace

DestinationProblem destination_problem(const std::string& name) {
  const std::string on_disk = disk_name(name);
  if (on_disk.empty()) return DestinationProblem::empty_name;
  bool in_place = false;
  return problem_of(final_target(on_disk), in_place);
}

std::FILE* begin_replacement(const std::string& name,
                             Replacement& replacement) {
  replacement = Replacement{};
  const std::string on_disk = disk_name(name);
  if (on_disk.empty()) {
    replacement.problem = DestinationProblem::empty_name;
    return nullptr;
  }
  // The target and the temporary names beside it, in one folder.
  const FolderLimitsRemembered remembered;
  const FinalTarget found = final_target(on_disk);
  const std::string& target = found.path;
  bool in_place = false;
  replacement.problem = problem_of(found, in_place);
  if (replacement.problem != DestinationProblem::none) return nullptr;
  if (in_place) {
    replacement.target = target;
    replacement.file =
        current_file_system().open(replacement.target, FileOpen::writing);
    return replacement.file;
  }

  const std::string folder = files_os::folder_of(target);
  const std::string leaf = files_os::leaf_of(target);
  bool short_names = false;
  for (int attempt = 1; attempt <= kNameTries; ++attempt) {
    const std::string number = std::to_string(attempt);
    std::string candidate = files_os::joined_name(
        folder, short_names ? "tarvosen" + number + ".tmp"
                            : leaf + "." + number + ".tmp");
    // A name after the target that its folder cannot take goes to the
    // short form at once: not every system says so when it refuses it
    // (Windows under Wine gives no name-too-long error).
    if (!short_names &&
        files_os::name_fault(candidate) == files_os::NameFault::part_too_long) {
      short_names = true;
      candidate = files_os::joined_name(folder, "tarvosen" + number + ".tmp");
    }
    std::FILE* file = nullptr;
    // Creating the file and guarding it are one step for an interrupt: one
    // that arrives meanwhile waits until the guard holds the new file, and
    // then removes it. Both know the file by the stream that made it.
    const Created created = [&] {
      const InterruptHold hold;
      const Created made = create_new(candidate, file);
      // Best effort, as for the work files: a name the guard cannot hold is
      // only left behind by an interrupt.
      if (made == Created::created) {
        replacement.made = file_identity(file);
        (void)guard_file(candidate, replacement.made);
      }
      return made;
    }();
    switch (created) {
      case Created::created:
        replacement.target = target;
        replacement.temporary = candidate;
        replacement.file = file;
        return file;
      case Created::taken:
        continue;
      case Created::name_too_long:
        if (short_names) return nullptr;
        short_names = true;
        --attempt;
        continue;
      case Created::failed:
        return nullptr;
    }
  }
  return nullptr;
}

namespace {

// Overwrites the content of a replaced file that no name leads to any more;
// names_before: the names it had before the rename took one of them. The
// note tells what could not be done.
ReplacementNote clear_replaced(FileHandle replaced, std::int64_t names_before) {
  if (replaced == nullptr) return ReplacementNote::not_cleared;
  // Where the rename's name is still counted, the names left are those it
  // had besides that one.
  const std::int64_t names_left =
      files_os::counts_taken_names()
          ? (names_before > 0 ? names_before - 1 : -1)
          : current_file_system().names_of(replaced.get());
  ReplacementNote note = ReplacementNote::none;
  if (names_left > 0) {
    note = ReplacementNote::other_names;
  } else {
    const std::int64_t size = file_length(replaced.get());
    const bool cleared = names_left == 0 && size >= 0 &&
                         overwrite_with_zeros(replaced.get(), size) &&
                         sync_to_device(replaced.get());
    if (!cleared) note = ReplacementNote::not_cleared;
  }
  return note;
}

// A replacement written in place (the null device, no temporary file):
// its stream flushed and closed, and why kept when that failed.
bool finish_in_place(Replacement& replacement) {
  FileHandle file = take_file(replacement);
  const bool flushed = std::fflush(file.get()) == 0;
  const bool done = close_handle(file) && flushed;
  const FailureReason why = done ? FailureReason{} : last_system_reason();
  replacement = Replacement{};
  replacement.failure = why;
  return done;
}

}  // namespace

bool finish_replacement(Replacement& replacement) {
  if (replacement.file == nullptr) return false;
  if (replacement.temporary.empty()) return finish_in_place(replacement);
  const bool synced = sync_to_device(replacement.file);
  const FailureReason sync_failure =
      synced ? FailureReason{} : last_system_reason();
  const TakenOver taken = synced ? current_file_system().take_over_attributes(
                                       replacement.file, replacement.target)
                                 : TakenOver::not_all;
  if (taken != TakenOver::all) {
    give_up_replacement(replacement, sync_failure);
    if (taken == TakenOver::not_owner) {
      replacement.note = ReplacementNote::owner_not_kept;
    }
    return false;
  }
  FileHandle written = take_file(replacement);
  // A name swapped for a link or another file since it was made is never
  // renamed over the destination.
  if (!close_handle(written)) {
    return give_up_replacement(replacement, last_system_reason());
  }
  if (!still_made_file(replacement)) {
    return give_up_replacement(replacement, FailureReason{});
  }
  // The file about to be replaced, held so that its content can still be
  // reached once the rename has taken its name.
  const bool clear =
      replacement.clear_replaced &&
      current_file_system().status(replacement.target, false).kind ==
          EntryKind::regular;
  FileHandle replaced(clear ? current_file_system().open(
                                  replacement.target, FileOpen::regular_update)
                            : nullptr);
  const std::int64_t names_before =
      replaced != nullptr ? current_file_system().names_of(replaced.get()) : -1;
  // The rename and the end of the guard's hold on the name are one step
  // for an interrupt: it finds either the temporary file or the target.
  // Once a run's result has the name, the run finishes whatever arrives:
  // an interrupt is only noted, and its clearing goes on.
  const bool renamed = [&] {
    const InterruptHold hold;
    const bool moved =
        current_file_system().rename(replacement.temporary, replacement.target);
    if (moved) unguard_file(replacement.temporary);
    if (moved && replacement.finishes_run) begin_finishing();
    return moved;
  }();
  if (!renamed) {
    const FailureReason why = last_system_reason();
    replaced.reset();
    return give_up_replacement(replacement, why);
  }
  current_file_system().sync_folder(files_os::folder_of(replacement.target));
  const ReplacementNote note =
      clear ? clear_replaced(std::move(replaced), names_before)
            : ReplacementNote::none;
  replacement = Replacement{};
  replacement.note = note;
  return true;
}

void abandon_replacement(Replacement& replacement) {
  if (replacement.temporary.empty()) {
    take_file(replacement).reset();
    replacement = Replacement{};
    return;
  }
  discard_temporary(replacement);
}

long long open_file_size(std::FILE* file) {
  return file == nullptr ? -1 : current_file_system().stored_size(file);
}

}  // namespace tarvosen
