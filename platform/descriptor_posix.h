// What the POSIX halves of the platform layer share: a descriptor of the
// system and a folder being read, each given back when its scope ends.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace tarvosen {

// An open descriptor that is closed when it goes out of scope (-1: none).
// Closing is async-signal-safe: the interrupt cleanup holds one too.
struct Descriptor {
  explicit Descriptor(int opened) : fd(opened) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // Gives the descriptor up to a new owner; none is left here.
  int release() { return std::exchange(fd, -1); }
  int fd;
};

// A folder opened for reading its names, closed when it goes out of scope.
struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};
using FolderHandle = std::unique_ptr<DIR, FolderCloser>;

}  // namespace tarvosen
