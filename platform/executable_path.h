// The running program's own executable file: its path as the system names
// it, and opening it by that path.
#pragma once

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

}  // namespace tarvosen
