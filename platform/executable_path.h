// The path of the running program's own executable file.
#pragma once

#include <string>

// Empty when it cannot be found; argv0 is the fallback.
std::string own_executable_path(const char* argv0);
