// The two work files of the process: their names, claiming them before a
// run and discarding them after it (secure clearing and deletion are in
// pipeline/secure_clearing.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "pipeline/secure_clearing.h"
#include "platform/file_system.h"
#include "platform/files.h"

namespace tarvosen {

struct WorkFiles {
  std::string first;   // "qvt01.qvt" or derived from parameter 4
  std::string second;  // "qvt02.qvt" or derived from parameter 4
};

// Chooses the two names once at start-up from the parameters (parameter 1
// at index 0) and the clock seconds.
// With six parameters and a parameter 4 other than "0" the names are
// parameter 4, the digits of a random number times 1000 and "qvt01.qvt" and
// "qvt02.qvt" (cut as the naming rule says); otherwise those two alone.
WorkFiles choose_work_file_names(const std::vector<std::string>& parameters,
                                 std::int64_t now_seconds);
// The names derived from source and the digits, with the leaf of source cut
// to the longest (in whole characters) for which both names, with the
// longest counter a claim may append, fit their folder's name limit.
WorkFiles shortened_work_file_names(const std::string& source,
                                    const std::string& digits);

// Secure clearing then deletion; which = 1 or 2 names the message. An
// empty name (a work file the run could not create) is left alone. With
// own, the identity of the file the run made: a name that now stands for
// anything else is never written nor cut. With held (and own), the stream
// the run holds the file by: the file is cleared through it, whatever its
// name stands for now, then closed, and its name deleted only while it
// still stands for that file. False when the file could not be cleared: a
// trace of it is left (on the disk, or in the file itself).
bool discard_work_file(Console& console, const std::string& name, int which,
                       const FileIdentity* own = nullptr,
                       FileHandle* held = nullptr);

// Closes the stream a work file of that name is held by (nothing when none
// is), the interrupt guard told first, so that it reaches the file by its
// name from then on.
void close_held(FileHandle& held, const std::string& name);

// What a failed claim means for the run, which its message says: the run
// is cancelled (batch mode), or it goes on and its stages report that they
// cannot open the work files (at the prompts, where the run still asks
// every question).
enum class ClaimFailure { cancels_run, run_goes_on };

// Creates both work files new and empty before a run, never touching an
// existing file: a name already taken gets "_1", "_2", ... appended until
// one is free (the two names always stay different); the names are
// updated in place. Each file is given to the interrupt guard
// (platform/interrupt_cleanup.h) once this run has created it, and taken out
// of it when it is deleted, so an interrupt clears and deletes exactly the
// work files the run holds at that moment. False, with a message, when no
// free name could be created within a bounded number of tries. The
// distinguishing suffixes are plain counters, not clock readings. Where
// given, the identities of the two files made are kept in first_made and
// second_made. After a failure, why_not (where given) holds why the name
// could not be made, which the message's reason line has told. Where
// first_held and second_held are given, each file is made for reading and
// writing and its stream kept open there, for the run to hold it by;
// otherwise it is closed once made.
bool claim_work_files(Console& console, WorkFiles& files,
                      ClaimFailure failure = ClaimFailure::cancels_run,
                      FileIdentity* first_made = nullptr,
                      FileIdentity* second_made = nullptr,
                      FailureReason* why_not = nullptr,
                      FileHandle* first_held = nullptr,
                      FileHandle* second_held = nullptr);
// The same for one work file (decoding recreates the first one before
// stage 10); other is the other work file's name, never chosen for this
// one. Guards the file it created against interrupts.
bool claim_work_file(Console& console, std::string& name,
                     const std::string& other,
                     ClaimFailure failure = ClaimFailure::cancels_run,
                     FileIdentity* made = nullptr,
                     FailureReason* why_not = nullptr,
                     FileHandle* held = nullptr);

}  // namespace tarvosen
