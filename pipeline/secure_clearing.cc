// Secure clearing of a file, and the deletion that follows it. The work
// files of a run and the universal eraser's file go through the same two
// steps.
#include "pipeline/secure_clearing.h"

#include <cstdio>
#include <memory>

#include "console/visible_text.h"
#include "pipeline/pipeline_texts.h"
#include "platform/file_extents.h"
#include "platform/files.h"
#include "platform/interrupt_cleanup.h"

namespace tarvosen {

namespace t = pipeline_texts;

namespace {

void report_write_failure(Console& console, const std::string& name,
                          const FailureReason& why) {
  write_text(console, t::kClearWriteHead);
  write_visible(console, name);
  write_text(console, t::kClearWriteTail);
  write_line_break(console);
  write_reason_line(console, why);
}

// Notes why a step of the clearing failed, right after it: the first
// failure is the one told.
bool noted(bool done, FailureReason& why) {
  if (!done && !reason_known(why)) why = last_system_reason();
  return done;
}

// " el Archivo " + name + what is wrong, a line end, then the not-opened
// line: the file is left untouched and the clearing fails.
bool refuse_clearing(Console& console, const std::string& name,
                     std::string_view tail) {
  write_text(console, t::kClearFileWord);
  write_visible(console, name);
  write_text(console, tail);
  write_line_break(console);
  write_text(console, t::kClearNotOpened);
  return false;
}

// Whose the stream is: opened by its name for the clearing (closed by it,
// and a failed last byte emptied by the name again), or held open by the
// program (none: left open after a failure for the caller to empty). The
// cut goes through the same stream either way.
enum class Reopening { by_name, none };

// The clearing of a file open in file: overwritten, made to reach the
// device, cut to the single byte '0'; size is its length (-1: measured
// here). Closes the stream, except after a failure of a held file (then
// left open for the caller to empty).
bool clear_opened(Console& console, const std::string& name, FileHandle& file,
                  std::int64_t size, const FileIdentity* own,
                  Reopening reopening);

// Opens the regular file itself (never through a link) for update; with
// own, only while the name stands for that file, whose stored size then
// goes to size when given (-1 when not told).
std::FILE* open_to_clear(const std::string& name, const FileIdentity* own,
                         std::int64_t* size = nullptr) {
  return own != nullptr ? open_own_for_update(name, *own, size)
                        : open_regular_for_update(name);
}

}  // namespace

bool leave_empty(const std::string& name, const FileIdentity* own) {
  FileHandle file(open_to_clear(name, own));
  return leave_held_empty(file);
}

bool secure_clear(Console& console, const std::string& name,
                  const FileIdentity* own) {
  // The entry itself, asked once (a final link not followed).
  const EntryKind kind = entry_kind(name);
  if (kind == EntryKind::none) {
    return refuse_clearing(console, name, t::kClearMissingTail);
  }
  // A folder, device, FIFO or symbolic link is never overwritten or cut,
  // and a link's target is never followed. The caller has already asked
  // every question of its dialogue: the refusal comes here, where the
  // overwrite would start, so a script of answers stays in step.
  if (kind == EntryKind::link) {
    return refuse_clearing(console, name, t::kClearLinkTail);
  }
  if (kind != EntryKind::regular) {
    return refuse_clearing(console, name, t::kClearNotRegularTail);
  }
  // A name that stands for another file than the one made is as good as
  // missing: that file is not the one to clear. A work file's size comes
  // with its identity at the opening.
  std::int64_t size = -1;
  FileHandle file(open_to_clear(name, own, &size));
  if (!file) {
    // The refusal's words say "does not exist"; the reason line says what
    // was found (a file this user may not write, another file by that
    // name).
    const FailureReason why = open_failure_reason(name, false);
    refuse_clearing(console, name, t::kClearMissingTail);
    write_reason_line(console, why);
    return false;
  }
  return clear_opened(console, name, file, size, own, Reopening::by_name);
}

bool secure_clear_held(Console& console, const std::string& name,
                       FileHandle& file) {
  if (!file) return refuse_clearing(console, name, t::kClearMissingTail);
  // An earlier failed write of the run is no error of the clearing.
  std::clearerr(file.get());
  return clear_opened(console, name, file,
                      current_file_system().stored_size(file.get()), nullptr,
                      Reopening::none);
}

bool leave_held_empty(FileHandle& file) {
  const bool emptied =
      file && truncate_open_file(file.get()) && sync_to_device(file.get());
  return close_handle(file) && emptied;
}

namespace {

bool clear_opened(Console& console, const std::string& name, FileHandle& file,
                  std::int64_t size, const FileIdentity* own,
                  Reopening reopening) {
  const bool by_name = reopening == Reopening::by_name;
  // Overwrite every byte of data with '0' and make it reach the device
  // before the file is cut, so the old content cannot survive in freed
  // blocks. Only the data ranges are written: a sparse file's holes hold
  // nothing, and writing them would only fill the disk. Content that never
  // reached the device (asked once the '0's are written, so no write of the
  // old bytes can start after the answer) is in no block at all: then no
  // sync of this clearing makes a trace less likely, and none is made.
  if (size < 0) size = file_length(file.get());
  FailureReason why;
  bool written = noted(size >= 0 && overwrite_with_zeros(file.get(), size) &&
                           std::fflush(file.get()) == 0,
                       why);
  const bool on_device = written && !never_reached_device(file.get(), 0, size);
  written = written && (!on_device || noted(sync_to_device(file.get()), why));
  if (!written) {
    if (by_name) (void)noted(close_handle(file), why);
    report_write_failure(console, name, why);
    return false;
  }

  // Then, through the same stream (the file overwritten, whatever its name
  // stands for by now), the cut to the single byte, which then becomes '0'
  // at its place. A file that held bytes is cut to one, not to nothing:
  // ext4 pushes a file cut to nothing and written again out to the device
  // when it is closed, a write and a block for a byte that protects
  // nothing. An empty one is not made longer (a full disk may have no room
  // for it).
  if (!set_open_file_length(file.get(), size > 0 ? 1 : 0)) {
    if (by_name) file.reset();
    write_text(console, t::kClearReopenHead);
    write_visible(console, name);
    write_text(console, t::kClearReopenTail);
    write_line_break(console);
    return false;
  }
  const char zero = '0';
  written = write_whole_at(file.get(), 0, &zero, 1) &&
            (!on_device || sync_to_device(file.get()));
  // No room for that one byte (a full disk) leaves nothing of the old
  // content either: the file stays cut to nothing and the clearing holds.
  bool cleared = false;
  if (by_name) {
    cleared = (close_handle(file) && written) || leave_empty(name, own);
  } else if (!written) {
    std::clearerr(file.get());
    cleared = leave_held_empty(file);
  } else {
    cleared = close_handle(file);
  }
  if (!cleared) report_write_failure(console, name, last_system_reason());
  return cleared;
}

}  // namespace

bool delete_and_unguard(const std::string& name) {
  // Out of the interrupt guard in the same step: once the name is free,
  // another run may create a file of that name, which this run's interrupt
  // cleanup must never touch. A name the guard does not hold (a user's own
  // file) is simply deleted.
  return delete_guarded_file(disk_name(name));
}

}  // namespace tarvosen
