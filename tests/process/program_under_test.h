// The program the process tests start: TARVOSEN_EXE when it is set, else
// the program of this build (TARVOSEN_PROGRAM, set by the build).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarvosen {

inline std::string program_under_test() {
  if (const char* given = std::getenv("TARVOSEN_EXE")) {
    return std::filesystem::absolute(given).string();
  }
  return TARVOSEN_PROGRAM;
}

}  // namespace tarvosen
