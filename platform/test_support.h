// Helpers the tests share: a fresh temporary folder removed at the end,
// whole-file reads and writes, and pseudo-random bytes. Used only by tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tarvosen {

namespace test_support {

// Do the system's files have what POSIX gives them: permission bits that
// show an owner-only file, FIFOs, symbolic links any user may make?
#ifdef _WIN32
inline constexpr bool kPosixFiles = false;
#else
inline constexpr bool kPosixFiles = true;
#endif

// Makes a FIFO of that name, readable and writable by its owner; false
// where the system has none.
[[nodiscard]] inline bool make_fifo(const std::string& name) {
#ifdef _WIN32
  (void)name;
  return false;
#else
  return ::mkfifo(name.c_str(), 0600) == 0;
#endif
}

// Creates a folder of a unique name (prefix, then random and serial numbers)
// under the system's temporary folder and returns its path.
inline std::filesystem::path make_temp_folder(std::string_view prefix) {
  static std::atomic<unsigned> serial{0};
  std::random_device device;
  const auto stamp =
      std::chrono::steady_clock::now().time_since_epoch().count();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (std::string(prefix) + std::to_string(device()) + "_" +
       std::to_string(stamp) + "_" + std::to_string(serial++));
  std::filesystem::create_directories(folder);
  return folder;
}

// Removes the folder and everything in it, ignoring errors; a test that took
// its own rights on the folder away gets them back first.
inline void remove_temp_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(folder, ignored);
}

// A fresh temporary folder for the lifetime of the object.
struct TempFolder {
  std::filesystem::path path;

  explicit TempFolder(std::string_view prefix = "tarvosen_test_")
      : path(make_temp_folder(prefix)) {}
  ~TempFolder() { remove_temp_folder(path); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The name of a file in the folder.
  std::string file(const std::string& name) const {
    return (path / name).string();
  }
};

// A file name of exactly `length` characters inside the folder: folders of
// 100 characters made up to about 250, then a leaf of `leaf` characters
// holding the rest (and so every character past 250), whatever the
// temporary folder's own length. The file itself is not made.
inline std::string deep_file_name(const TempFolder& folder, std::size_t length,
                                  char leaf) {
  std::string name = folder.path.string();
  while (name.size() < 230) {
    name += "/" + std::string(100, 'd');
    std::filesystem::create_directory(name);
  }
  name += "/" + std::string(length - name.size() - 1, leaf);
  return name;
}

// The names in a folder, sorted; none when it cannot be listed.
inline std::vector<std::string> sorted_entries(
    const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end;
       !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

#ifndef _WIN32
// The permission bits (with set-id and sticky) of a file, links followed;
// 0 when there is no such file.
inline mode_t mode_of(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}
#endif

// The whole content of a file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The same as bytes.
inline std::vector<unsigned char> read_file_bytes(
    const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

// Writes the file anew with the given content.
inline void write_file(const std::filesystem::path& name,
                       std::string_view content) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Pseudo-random bytes: the same size and seed give the same bytes.
inline std::vector<unsigned char> random_bytes(std::size_t size,
                                               std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::vector<unsigned char> bytes(size);
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(engine());
  return bytes;
}

// The same bytes as a string.
inline std::string random_text(std::size_t size, std::uint64_t seed) {
  const std::vector<unsigned char> bytes = random_bytes(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace test_support

}  // namespace tarvosen
