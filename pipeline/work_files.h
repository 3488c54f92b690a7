// The two work files of the process, and the file operations around them:
// secure clearing, deletion, discarding and copying.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

struct WorkFiles {
  std::string first;   // "qvt01.qvt" or derived from parameter 4
  std::string second;  // "qvt02.qvt" or derived from parameter 4
};

// Chooses the two names once at start-up from the parameters (parameter 1
// at index 0) and the clock seconds.
WorkFiles choose_work_file_names(const std::vector<std::string>& parameters,
                                 std::int64_t now_seconds);

// Overwrites the file with '0' bytes, makes that reach the device, then cuts
// it to the single byte '0'. Messages as the work files specify them.
bool secure_clear(Console& console, const std::string& name);
// Deletes the file; the result is not looked at by the runs.
bool delete_work_file(const std::string& name);
// Secure clearing then deletion; which = 1 or 2 names the message.
void discard_work_file(Console& console, const std::string& name, int which);
// Copies source to target ("error copiando ficheros" on an open failure).
bool copy_file(Console& console, const std::string& source,
               const std::string& target);
