// What the portable half of platform/files.h needs from the operating
// system (files_posix.cc, files_windows.cc). Names are as the file system
// spells them: the callers have already applied disk_name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace files_os {

// Moves an open file's position, with 64-bit offsets (whence as for fseek).
bool seek(std::FILE* file, std::int64_t offset, int whence);
// The open file's position; -1 when unknown.
std::int64_t tell(std::FILE* file);
// Cuts or extends the open file to length bytes (the stream is flushed).
bool truncate(std::FILE* file, std::int64_t length);
// When the entry of that name was last written, in seconds.
bool modified_seconds(const std::filesystem::path& path, std::time_t& seconds);
// The local date and time of seconds.
bool local_time(std::time_t seconds, std::tm& local);
// The path as two names of one file compare here (Windows folds case).
std::filesystem::path as_compared(const std::filesystem::path& path);

}  // namespace files_os
