// Files by name on POSIX systems. Files the program creates may hold keys
// or key-derived data, so they are created readable and writable by their
// owner only; existing files keep theirs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/files_os.h"

namespace {

std::FILE* open_descriptor(const std::string& name, int flags,
                           const char* mode) {
  int fd = -1;
  do {
    fd = ::open(disk_name(name).c_str(), flags | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) ::close(fd);
  return file;
}

// Keeps a file opened with O_NONBLOCK only when it is a regular file (the
// check is on what was opened, not on the name), then makes its reads and
// writes blocking again; anything else is closed and refused.
std::FILE* keep_if_regular(std::FILE* file) {
  if (file == nullptr) return nullptr;
  const int fd = ::fileno(file);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file);
    errno = EINVAL;
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

}  // namespace

namespace files_os {

bool seek(std::FILE* file, std::int64_t offset, int whence) {
  return ::fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

std::int64_t tell(std::FILE* file) {
  return static_cast<std::int64_t>(::ftello(file));
}

bool truncate(std::FILE* file, std::int64_t length) {
  return ::ftruncate(::fileno(file), static_cast<off_t>(length)) == 0;
}

bool modified_seconds(const std::filesystem::path& path, std::time_t& seconds) {
  // lstat: the time of a link itself, as the listing shows the link.
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return false;
  seconds = entry.st_mtime;
  return true;
}

bool local_time(std::time_t seconds, std::tm& local) {
  return localtime_r(&seconds, &local) != nullptr;
}

std::filesystem::path as_compared(const std::filesystem::path& path) {
  return path;
}

}  // namespace files_os

std::FILE* open_for_reading(const std::string& name) {
  // Only regular files are read: a folder, FIFO or device has no length to
  // measure. O_NONBLOCK: a FIFO without a writer is refused at once instead
  // of waiting forever for one.
  return keep_if_regular(open_descriptor(name, O_RDONLY | O_NONBLOCK, "rb"));
}

std::FILE* open_for_writing(const std::string& name) {
  return open_descriptor(name, O_WRONLY | O_CREAT | O_TRUNC, "wb");
}

std::FILE* open_regular_for_update(const std::string& name) {
  // No following of a final link and no waiting on a FIFO; what was opened
  // is checked, not the name, so nothing can be swapped in between.
  return keep_if_regular(
      open_descriptor(name, O_RDWR | O_NOFOLLOW | O_NONBLOCK, "r+b"));
}

std::FILE* open_existing_regular_for_update(const std::string& name) {
  // What was opened is checked, not the name, so nothing can be swapped in
  // between; O_NONBLOCK: a FIFO is refused at once.
  return keep_if_regular(open_descriptor(name, O_RDWR | O_NONBLOCK, "r+b"));
}

std::FILE* create_exclusive(const std::string& name) {
  return open_descriptor(name, O_WRONLY | O_CREAT | O_EXCL, "wb");
}

bool exists_writable(const std::string& name) {
  // O_NONBLOCK: a FIFO without a reader answers at once instead of waiting.
  const int fd =
      ::open(disk_name(name).c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool touch_file(const std::string& name) {
  const int fd = ::open(disk_name(name).c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC,
                        0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool sync_to_device(std::FILE* file) {
  if (file == nullptr || std::fflush(file) != 0) return false;
  int result = 0;
  do {
    result = ::fsync(::fileno(file));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool delete_file(const std::string& name) {
  if (name.empty()) return false;
  // unlink, not remove: an empty directory of that name is never deleted.
  return ::unlink(disk_name(name).c_str()) == 0;
}

bool is_null_device(const std::string& name) {
  if (name.empty()) return false;
  struct stat named {};
  struct stat null_device {};
  return ::stat(disk_name(name).c_str(), &named) == 0 &&
         ::stat("/dev/null", &null_device) == 0 && S_ISCHR(named.st_mode) &&
         named.st_rdev == null_device.st_rdev;
}

std::string_view text_line_end() { return "\n"; }
