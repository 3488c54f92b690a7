// The path of the program's own executable file.
#include "platform/executable_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <vector>
#endif

std::string own_executable_path(const char* argv0) {
#ifdef _WIN32
  std::string buffer(MAX_PATH, '\0');
  for (int round = 0; round < 8; ++round) {
    const DWORD length = GetModuleFileNameA(
        nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) break;
    // A name that does not fit is cut and the buffer size returned, so an equal length means
    // another try with twice the room: 260, 520, up to 33280 in the eighth round.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
#else
  std::vector<char> buffer(4096);
  for (int round = 0; round < 8; ++round) {
    const ssize_t length =
        ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) break;
    // readlink cuts silently, so a full buffer may hold a cut path.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
#endif
  return argv0 != nullptr ? std::string(argv0) : std::string();
}
