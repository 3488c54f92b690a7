// Secure clearing of a file and its deletion: the run's work files and the
// universal eraser's chosen file both go through them.
#pragma once

#include <string>

#include "console/console.h"
#include "platform/file_system.h"
#include "platform/files.h"

namespace tarvosen {

// Overwrites the file with '0' bytes, makes that reach the device, then cuts
// it to the single byte '0'. Anything that is no regular file itself (a
// folder, device, FIFO, symbolic link) is refused with a message and left
// untouched; false, with a message, when the clearing fails. With own (a
// file the program made for itself), a name that no longer stands for that
// file is refused the same way: nothing is written through it.
bool secure_clear(Console& console, const std::string& name,
                  const FileIdentity* own = nullptr);
// The same for a file the program holds open, through its stream file (its
// name only for the messages), whatever the name stands for now. Its size
// is asked once: whatever the file holds is overwritten, the program's own
// writes and any other. Closes the stream when the clearing held; after a
// failure it may be left open, for leave_held_empty.
bool secure_clear_held(Console& console, const std::string& name,
                       FileHandle& file);
// Cuts the held file to nothing, makes that reach the device and closes
// it; true when it is left empty.
bool leave_held_empty(FileHandle& file);
// Opens the regular file itself (with own: only while the name stands for
// that file), cuts it to nothing and makes that reach the device; true when
// it is left empty.
bool leave_empty(const std::string& name, const FileIdentity* own = nullptr);
// Deletes the file by its typed name, taking the name out of the interrupt
// guard (platform/interrupt_cleanup.h) in the same step, so no interrupt
// falls between the two. A name the guard does not hold is just deleted.
// True when it was deleted.
bool delete_and_unguard(const std::string& name);

}  // namespace tarvosen
