// Shared pieces of the fuzz targets: the file system they run on, held in
// memory and emptied before every execution, and whole-file helpers over
// it. No execution writes to the disk or waits for it to sync. The process
// still works in a private directory of its own, so that nothing could
// reach the user's files even through a path outside the file system
// record.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/memory_file_system.h"

namespace tarvosen {

namespace fuzz_support {

// Made once, entered with chdir, removed when the process ends normally.
// The path is never destroyed, so the removal at exit can still use it.
inline const std::filesystem::path& work_directory() {
  static const std::filesystem::path* const path = [] {
    std::random_device device;
    auto* made = new std::filesystem::path(
        std::filesystem::temp_directory_path() /
        ("tarvosen_fuzz_" + std::to_string(::getpid()) + "_" +
         std::to_string(device())));
    std::filesystem::create_directories(*made);
    std::filesystem::current_path(*made);
    return made;
  }();
  static const bool removal_registered = [] {
    return std::atexit([] {
             std::error_code error;
             std::filesystem::current_path(
                 std::filesystem::temp_directory_path(), error);
             std::filesystem::remove_all(*path, error);
           }) == 0;
  }();
  (void)removal_registered;
  return *path;
}

// The memory file system every target runs on, put in place at start-up.
inline MemoryFileSystem& memory() {
  static auto* const held = [] {
    auto* made = new MemoryFileSystem();
    use_memory_file_system(made);
    return made;
  }();
  return *held;
}

// Enters the private directory and puts the memory file system in place.
inline void set_up() {
  work_directory();
  memory();
}

// Empties the memory file system again when it goes out of scope.
struct EmptiedAtEnd {
  EmptiedAtEnd() = default;
  EmptiedAtEnd(const EmptiedAtEnd&) = delete;
  EmptiedAtEnd& operator=(const EmptiedAtEnd&) = delete;
  ~EmptiedAtEnd() { clear_memory_file_system(memory()); }
};

// Every execution starts from an empty memory file system and leaves it
// empty: what an execution allocates it also frees, so libFuzzer's leak
// check (made whenever the counts of allocations and frees of a run
// differ) is not set off by the files of the one before.
[[nodiscard]] inline EmptiedAtEnd start_empty() {
  clear_memory_file_system(memory());
  return {};
}

// Puts a file of those bytes in the memory file system.
inline void write_bytes(const std::string& name, const void* data,
                        std::size_t size) {
  put_file(memory(), name, std::string(static_cast<const char*>(data), size));
}

// The content of a file; empty when there is none of that name.
inline std::string read_bytes(const std::string& name) {
  return file_content(memory(), name).value_or(std::string());
}

// The console output of an execution, emptied for it. The stream is kept
// from one execution to the next with the capacity its buffer grew to, so
// a long output (a search that reports every position of a book) is not
// grown again, page by page, on every execution.
inline std::ostringstream& emptied_output() {
  static auto* const out = new std::ostringstream();
  std::string held = std::move(*out).str();
  held.clear();
  out->str(std::move(held));
  out->clear();
  return *out;
}

}  // namespace fuzz_support

}  // namespace tarvosen
