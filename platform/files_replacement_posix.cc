// Replacing a file on POSIX systems.
#include "platform/files_replacement_os.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace replacement_os {

Created create_new(const std::string& name, std::FILE*& file) {
  file = nullptr;
  int fd = -1;
  do {
    fd = ::open(name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == EEXIST) return Created::taken;
    if (errno == ENAMETOOLONG) return Created::name_too_long;
    return Created::failed;
  }
  file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    ::close(fd);
    ::unlink(name.c_str());
    return Created::failed;
  }
  return Created::created;
}

bool can_write(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::FILE* open_in_place(const std::string& name) {
  int fd = -1;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) ::close(fd);
  return file;
}

bool take_over_attributes(std::FILE* file, const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return true;  // a new file
  const int fd = ::fileno(file);
  struct stat own {};
  if (::fstat(fd, &own) == 0 &&
      (own.st_uid != info.st_uid || own.st_gid != info.st_gid)) {
    // Only a privileged user may give a file away; a file of someone else's
    // that this user may write becomes this user's, as any new file.
    if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
      // Keep at least the group where the user belongs to it.
      (void)::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
    }
  }
  return ::fchmod(fd, info.st_mode & 07777) == 0;
}

bool rename_over(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

long long size_of(std::FILE* file) {
  struct stat info {};
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}

}  // namespace replacement_os
