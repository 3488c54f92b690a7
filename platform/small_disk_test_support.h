// A small memory file system (tmpfs) mounted on a folder of a test, where
// the process may mount one: full-disk cases on a real file system. Linux
// only; used only by tests.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tarvosen {

namespace test_support {

struct SmallDisk {
  SmallDisk() = default;
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() { unmount(); }

  // Creates the folder and mounts a file system of that size on it ("1m",
  // "2m"); false when mounting is refused.
  bool mount(const std::filesystem::path& folder, const std::string& size) {
    path = folder;
    std::filesystem::create_directories(path);
    const std::string options = "size=" + size;
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    return mounted;
  }
  void unmount() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    mounted = false;
  }
  // Fills the file system to the last byte.
  void fill() const {
    std::ofstream filler(path / "filler", std::ios::binary);
    const std::string block(65536, 'x');
    while (filler.write(block.data(),
                        static_cast<std::streamsize>(block.size()))) {
    }
  }

  std::filesystem::path path;
  bool mounted = false;
};

}  // namespace test_support

}  // namespace tarvosen
