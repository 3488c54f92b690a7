// Cleaning up the work files when the process is interrupted.
#pragma once

#include <string>

// While guarded, an interrupt (Ctrl-C, SIGINT, SIGTERM, SIGHUP, closing the
// console window) overwrites both files with '0', makes that reach the
// device, cuts them to one byte, deletes them, and ends the process as the
// interrupt would have. Guarding again replaces the names.
void guard_work_files(const std::string& first, const std::string& second);
// Ends the guard; interrupts act as before it.
void release_work_files();
