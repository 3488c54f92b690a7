// Replacing a file as a whole: the new content is written under a temporary
// name beside the file and renamed over it once it is complete and on the
// device, so the earlier file stays exactly as it was until that moment, and
// does so for good when the writing fails or is interrupted.
#pragma once

#include <cstdio>
#include <string>

#include "platform/failure_reason.h"

#include "platform/file_system.h"

namespace tarvosen {

// Why a name cannot be written through a replacement.
enum class DestinationProblem {
  none,
  empty_name,
  not_regular,     // a FIFO, a device other than the null device, a folder
  link_loop,       // symbolic links that never end at a file
  not_writable,    // an existing file that may not be written
  no_folder,       // the folder it would be made in is missing
  folder_is_file,  // the name of that folder is a file, not a folder
  folder_closed,   // no new file may be made in its folder
  // Names no file system here could make (platform/files_os.h, name_fault):
  name_too_long,       // a part longer than its file system allows
  device_name,         // a Windows device (CON, PRN, COM1, ...)
  foreign_characters,  // Windows: a character its code page or names lack
};

// What stands in the way of replacing the named file, found without
// opening it (a FIFO is never waited on); none when it can be replaced or
// is the null device.
DestinationProblem destination_problem(const std::string& name);

// What a finished replacement tells beyond whether it was put in place.
enum class ReplacementNote {
  none,
  // Not put in place: the new file could not be given the owner and group
  // of the file it would replace.
  owner_not_kept,
  // Put in place; the replaced file was to be cleared, but it has other
  // names, which still hold its content: nothing was cleared.
  other_names,
  // Put in place; the replaced file was to be cleared, and its content
  // could not be overwritten (or the file could not be opened to do so).
  not_cleared,
};

struct Replacement {
  std::string target;     // the file replaced (a link's final target)
  std::string temporary;  // the name written meanwhile; empty when in place
  std::FILE* file = nullptr;
  // The temporary file as it was made: its name is opened again, cleared,
  // deleted or renamed only while it still stands for this file.
  FileIdentity made;
  // Why begin_replacement refused the name (none when it did not).
  DestinationProblem problem = DestinationProblem::none;
  // Set before finish_replacement: the content of the file replaced is
  // overwritten once it has no name left (it held what must not stay on
  // the disk, as the plain text of a file encoded in place).
  bool clear_replaced = false;
  // Set before finish_replacement by a run whose result this is: from the
  // rename on, the run finishes whatever arrives (begin_finishing,
  // platform/interrupt_cleanup.h), and ends that itself with end_finishing.
  bool finishes_run = false;
  // What finish_replacement had to tell; with failure, the fields it
  // leaves set.
  ReplacementNote note = ReplacementNote::none;
  // Why finish_replacement failed, as the system told it (none when it did
  // not fail or nothing was told).
  FailureReason failure;
};

// Opens the stream that will replace the named file:
// - an existing regular file (links followed to their final target) that
//   can be opened for writing, or a file that does not exist yet: a new
//   file in the target's folder, created exclusively (readable and
//   writable by its owner only), held by the interrupt guard while it
//   exists;
// - the null device: opened for writing in place.
// nullptr, touching nothing, for any other name that is not a regular file
// (a FIFO, a device, a folder, a link loop), an existing file that cannot be
// written, or a folder where no temporary file can be created; problem then
// tells why.
[[nodiscard]] std::FILE* begin_replacement(const std::string& name,
                                           Replacement& replacement);

// Flushes the content to the device, gives it the owner and group, the
// permission bits and the extended attributes of the file it replaces,
// closes it and renames it over the target. False when any step failed
// (note owner_not_kept when it was the owner or group): the temporary file
// is then cleared and deleted and the target left as it was.
// With clear_replaced, the replaced file is held open across the rename;
// once the rename reached the device and the file has no name left, its
// content is overwritten with '0' and that made to reach the device, as
// secure clearing does. With another name left nothing is cleared (note
// other_names).
[[nodiscard]] bool finish_replacement(Replacement& replacement);

// Closes, clears and deletes the temporary file; the target stays as it
// was. Nothing when no replacement is open.
void abandon_replacement(Replacement& replacement);

// The size of an open file as the file system holds it (what reached it).
// -1 when it cannot be told.
long long open_file_size(std::FILE* file);

}  // namespace tarvosen
