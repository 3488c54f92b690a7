// The program's own executable file, from /proc/self/exe.
#include <unistd.h>

#include <vector>

#include "platform/executable_path.h"
#include "platform/file_system.h"

namespace tarvosen {

std::string own_executable_path(const char* argv0) {
  std::vector<char> buffer(4096);
  for (int round = 0; round < 8; ++round) {
    const ssize_t length =
        ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) break;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

std::FILE* open_executable(const std::string& path) {
  return current_file_system().open(path, FileOpen::reading);
}

}  // namespace tarvosen
