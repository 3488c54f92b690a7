// Cleaning up the files a run owns when the process is interrupted.
#pragma once

#include <cstdio>
#include <string>

#include "platform/file_system.h"

// The guard holds the names of the files the run created and still owns.
// While it holds any, an interrupt (Ctrl-C, closing the console window, and
// every catchable signal whose default ends the process: SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
// on Linux SIGPWR, SIGIO and SIGSTKFLT, and SIGPIPE and SIGXFSZ sent by
// another process) overwrites each of them
// with '0', makes that reach the device, cuts it to one byte, deletes it,
// and ends the process as the interrupt would have. The SIGPIPE or SIGXFSZ
// of the process's own write (into a pipe without a reader, past the
// file-size limit) ends nothing: the write fails with EPIPE or EFBIG and is
// reported as a write error.
//
// A name is given to the guard only after the run created that file itself
// (an exclusive creation that succeeded), with the identity of the file it
// made as the stream of that creation tells it (never a look-up of the
// name, which someone may have swapped already), and taken out of it before
// the file is deleted or renamed. The cleanup clears and deletes a name only
// while it still stands for that file, so an interrupt never touches a file
// that is not the run's: a user's file of that name, another run's file that
// took the name after this run gave it up, or a file someone swapped in
// under the name meanwhile.
//
// Names are given as the file system spells them (disk_name of a typed
// name, platform/files.h). While a file system other than the platform's is
// in place (a test's, platform/file_system.h), the cleanup goes through it.

namespace tarvosen {

// Adds the file the run made, of that identity (file_identity of the stream
// its creation opened); false when the name does not fit or every place is
// taken (the file is then not cleaned up on an interrupt). A file whose
// identity is not known is never touched by the cleanup. With held, the
// stream the run holds the file open by: the cleanup clears the file
// through it (on POSIX systems and a test's file system; on Windows by
// name), even once its name stands for another file or none, until
// release_held_stream.
[[nodiscard]] bool guard_file(const std::string& name, const FileIdentity& made,
                              std::FILE* held = nullptr);
// The held stream of the guarded file is about to be closed: from now on
// the cleanup reaches the file by its name again. Called before the close,
// so that no interrupt ever writes through a descriptor the system may
// have given to another file.
void release_held_stream(const std::string& name);
// Takes the file out of the guard; nothing when it is not in it.
void unguard_file(const std::string& name);
// Takes the file out of the guard and deletes it, with no interrupt acting
// in between. True when it was deleted.
[[nodiscard]] bool delete_guarded_file(const std::string& name);
// Takes every file out of the guard; interrupts act as before it.
void unguard_all_files();

// While one is in scope, the interrupt cleanup waits (the signal is kept
// pending, or on Windows the console handler waits) so that a step such as
// "rename the file, then take its name out of the guard" is never split by
// an interrupt. Holds nest; the last one to end lets a waiting interrupt act.
struct InterruptHold {
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
};

// A run whose result is in place finishes, whatever arrives, what it still
// has to clear: the plain text its encoded file replaced, its work files.
// begin_finishing is called in the step that puts the result in place,
// while interrupts are held; from then on an ending interrupt neither cleans
// up nor ends the process: it is noted, and the run goes on to its end.
// end_finishing ends that (interrupts act again) and tells the interrupt
// noted meanwhile: 0 for none, else a signal number (on Windows, the
// console event plus one). Nothing when no finishing had begun.
void begin_finishing();
int end_finishing();
// Ends the process as the noted interrupt would have ended it, for a run
// that does not end with a status of its own (one at the console's menu).
[[noreturn]] void end_as_interrupted(int noted);

// A write into a closed pipe (SIGPIPE) or past the file-size limit (SIGXFSZ)
// then fails as a write error the program reports, instead of ending the
// process with its files left behind. Called once at start-up, before any
// file is guarded; a signal of the two that was ignored then stays ignored.
void ignore_failed_write_signals();

}  // namespace tarvosen
