// The program's own executable file, from /proc/self/exe.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include <vector>

#include "platform/executable_path.h"
#include "platform/file_system.h"

namespace tarvosen {

// readlink neither ends the text with a zero nor tells that it cut it. A result that fills the
// buffer may therefore be cut, and is read again into one twice as large: from 4096 bytes up to
// 524288 in the eighth round. After that, or on an error, argv0 serves.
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

MappedFile::~MappedFile() {
  if (data != nullptr) ::munmap(const_cast<unsigned char*>(data), size);
}

void map_running_executable(std::FILE* file, MappedFile& mapped) {
  const int fd = file == nullptr ? -1 : ::fileno(file);
  // A record already holding a mapping is left alone: overwriting it would lose the address its
  // destructor has to unmap.
  if (fd < 0 || mapped.data != nullptr) return;
  struct stat opened {};
  struct stat running {};
  // Device and inode together tell the same file whatever name opened it. An empty file is turned
  // away here because mmap refuses a length of 0.
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_size <= 0 ||
      static_cast<std::uintmax_t>(opened.st_size) >
          std::numeric_limits<std::size_t>::max() ||
      ::stat("/proc/self/exe", &running) != 0 ||
      opened.st_dev != running.st_dev || opened.st_ino != running.st_ino) {
    return;
  }
  const auto size = static_cast<std::size_t>(opened.st_size);
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (at == MAP_FAILED) return;
  mapped.data = static_cast<const unsigned char*>(at);
  mapped.size = size;
}

}  // namespace tarvosen
