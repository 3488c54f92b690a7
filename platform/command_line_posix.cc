// The parameters on POSIX systems: bytes, as the shell gave them.
#include "platform/command_line.h"

namespace tarvosen {

std::vector<std::string> program_parameters(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace tarvosen
