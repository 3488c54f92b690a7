// Shared pieces of the fuzz targets: a private working directory for the
// whole process, emptied before every execution, and whole-file helpers.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace fuzz_support {

// Made once, entered with chdir, removed when the process ends normally, so
// every relative name a target uses stays inside it. The path is never
// destroyed, so the removal at exit can still use it.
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
      std::filesystem::current_path(std::filesystem::temp_directory_path(),
                                    error);
      std::filesystem::remove_all(*path, error);
    }) == 0;
  }();
  (void)removal_registered;
  return *path;
}

// Removes every entry of the working directory (and re-enters it).
inline void clean_work_directory() {
  const std::filesystem::path& path = work_directory();
  std::error_code error;
  std::filesystem::current_path(path, error);
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// Writes bytes to a file in the working directory; false when it failed.
inline bool write_bytes(const std::string& name, const void* data,
                        std::size_t size) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

inline std::string read_bytes(const std::string& name) {
  std::string bytes;
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, got);
  }
  std::fclose(file);
  return bytes;
}

}  // namespace fuzz_support
