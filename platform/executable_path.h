// The running program's own executable file: its path as the system names
// it, and opening it by that path.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tarvosen {

// The path of the program's own executable file as the system gives it: on
// Windows the UTF-8 form of its wide name, whatever characters the folders
// hold; elsewhere the bytes of the file system. argv0 is the fallback; empty
// when neither is known.
std::string own_executable_path(const char* argv0);
// Opens for reading the file such a path names, as the system names it (on
// Windows by the wide name), never through the translation of typed names;
// nullptr when it cannot be opened.
[[nodiscard]] std::FILE* open_executable(const std::string& path);

// The whole of an open file as one read-only piece of memory, given back
// when the record goes out of scope; data is nullptr when there is none.
struct MappedFile {
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};
// Maps the file, read from its start, when it is the very file this
// process runs: nobody may write to that while it runs, so it cannot shrink
// under the mapping. None for any other file or stream, for an empty file,
// and on Windows; the caller then reads the stream.
void map_running_executable(std::FILE* file, MappedFile& mapped);

}  // namespace tarvosen
