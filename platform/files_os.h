// What the portable half of platform/files.h needs from the operating
// system besides the file system record (files_posix.cc, files_windows.cc).
// Names are as the file system spells them (disk_name applied), and are
// worked on as the system's own strings, never through std::filesystem.
#pragma once

#include <ctime>
#include <string>

namespace tarvosen {

namespace files_os {

// The local date and time of seconds.
[[nodiscard]] bool local_time(std::time_t seconds, std::tm& local);
// The name as two names of one file compare here, for names that do not
// exist yet: the full, normalized name (Windows folds case).
std::string comparable_name(const std::string& name);

// Does the count of an open file's names still include a name that was
// renamed over or deleted while the file is open, until the file is closed?
// (Windows, and Wine, keep such a name until the last handle closes.)
[[nodiscard]] bool counts_taken_names();

// Why the system could never make a file of that name, whatever the disk
// holds: a part of it longer than its file system allows (NAME_MAX, or the
// folder's own limit; 255 characters on Windows), a device name of Windows
// (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$, in any
// case and with any extension), or on Windows a character no file name may
// hold, among them the '?' that stands for a character the program's code
// page lacks. The null device itself is no fault.
enum class NameFault { none, part_too_long, device_name, foreign_characters };
NameFault name_fault(const std::string& name);

// Name arithmetic on the system's separators ('/' on POSIX; '\' and '/',
// and a drive "C:", on Windows).
[[nodiscard]] bool is_absolute_name(const std::string& name);
// The folder part without its final separators, the root kept; empty for a
// bare leaf.
std::string folder_of(const std::string& name);
std::string leaf_of(const std::string& name);
// The leaf in the folder (the leaf alone when the folder is empty).
std::string joined_name(const std::string& folder, const std::string& leaf);

}  // namespace files_os

}  // namespace tarvosen
