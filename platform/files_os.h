// What the portable half of platform/files.h needs from the operating
// system besides the file system record (files_posix.cc, files_windows.cc).
#pragma once

#include <ctime>
#include <filesystem>

namespace files_os {

// The local date and time of seconds.
bool local_time(std::time_t seconds, std::tm& local);
// The path as two names of one file compare here (Windows folds case).
std::filesystem::path as_compared(const std::filesystem::path& path);

}  // namespace files_os
