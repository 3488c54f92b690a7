// Cleaning up the files a run owns when the process is interrupted.
#pragma once

#include <string>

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
// made, and taken out of it before the file is deleted or renamed, so an
// interrupt never touches a file that is not the run's: a user's file of
// that name, another run's file that took the name after this run gave it
// up, or a file someone swapped in under the name meanwhile.
//
// Names are given as the file system spells them (disk_name of a typed
// name, platform/files.h).

namespace tarvosen {

// Adds the file; false when the name does not fit or every place is taken
// (the file is then not cleaned up on an interrupt).
[[nodiscard]] bool guard_file(const std::string& name);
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

// A write into a closed pipe (SIGPIPE) or past the file-size limit (SIGXFSZ)
// then fails as a write error the program reports, instead of ending the
// process with its files left behind. Called once at start-up, before any
// file is guarded; a signal of the two that was ignored then stays ignored.
void ignore_failed_write_signals();

}  // namespace tarvosen
