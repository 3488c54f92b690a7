// Files by name over C FILE handles in binary mode. Files the program
// creates may hold keys or key-derived data, so on POSIX they are created
// readable and writable by their owner only; existing files keep theirs.
#include "platform/files.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
std::FILE* open_descriptor(const std::string& name, int flags,
                           const char* mode) {
  int fd = -1;
  if (_sopen_s(&fd, disk_name(name).c_str(), flags | _O_BINARY, _SH_DENYNO,
               _S_IREAD | _S_IWRITE) != 0 ||
      fd < 0) {
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, mode);
  if (file == nullptr) _close(fd);
  return file;
}
#else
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
#endif

bool seek_to(std::FILE* file, std::int64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(file, offset, whence) == 0;
#else
  return ::fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

std::int64_t tell(std::FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return static_cast<std::int64_t>(::ftello(file));
#endif
}

bool truncate_descriptor(std::FILE* file, std::int64_t length) {
#ifdef _WIN32
  return _chsize_s(_fileno(file), length) == 0;
#else
  return ::ftruncate(::fileno(file), static_cast<off_t>(length)) == 0;
#endif
}

#ifndef _WIN32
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
#endif

NameTranslation name_translation = nullptr;

}  // namespace

void set_name_translation(NameTranslation translation) {
  name_translation = translation;
}

std::string disk_name(const std::string& name) {
  return name_translation != nullptr ? name_translation(name) : name;
}

std::FILE* open_for_reading(const std::string& name) {
#ifdef _WIN32
  return std::fopen(disk_name(name).c_str(), "rb");
#else
  // Only regular files are read: a folder, FIFO or device has no length to
  // measure. O_NONBLOCK: a FIFO without a writer is refused at once instead
  // of waiting forever for one.
  return keep_if_regular(open_descriptor(name, O_RDONLY | O_NONBLOCK, "rb"));
#endif
}

std::FILE* open_for_reading_creating(const std::string& name) {
  std::FILE* file = open_for_reading(name);
  if (file != nullptr) return file;
  if (!touch_file(name)) return nullptr;
  return open_for_reading(name);
}

std::FILE* open_for_writing(const std::string& name) {
#ifdef _WIN32
  return open_descriptor(name, _O_WRONLY | _O_CREAT | _O_TRUNC, "wb");
#else
  return open_descriptor(name, O_WRONLY | O_CREAT | O_TRUNC, "wb");
#endif
}

std::FILE* open_existing_for_writing(const std::string& name) {
  std::FILE* file = open_existing_for_update(name);
  if (file == nullptr) return nullptr;
  if (!truncate_open_file(file)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

std::FILE* open_existing_for_update(const std::string& name) {
  return std::fopen(disk_name(name).c_str(), "r+b");
}

std::FILE* open_regular_for_update(const std::string& name) {
#ifdef _WIN32
  if (!is_regular_file(name)) return nullptr;
  return open_existing_for_update(name);
#else
  // No following of a final link and no waiting on a FIFO; what was opened
  // is checked, not the name, so nothing can be swapped in between.
  return keep_if_regular(
      open_descriptor(name, O_RDWR | O_NOFOLLOW | O_NONBLOCK, "r+b"));
#endif
}

std::FILE* create_exclusive(const std::string& name) {
#ifdef _WIN32
  return open_descriptor(name, _O_WRONLY | _O_CREAT | _O_EXCL, "wb");
#else
  return open_descriptor(name, O_WRONLY | O_CREAT | O_EXCL, "wb");
#endif
}

bool exists_writable(const std::string& name) {
#ifdef _WIN32
  int fd = -1;
  if (_sopen_s(&fd, disk_name(name).c_str(), _O_WRONLY | _O_APPEND | _O_BINARY,
               _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0 ||
      fd < 0) {
    return false;
  }
  _close(fd);
  return true;
#else
  // O_NONBLOCK: a FIFO without a reader answers at once instead of waiting.
  const int fd =
      ::open(disk_name(name).c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
#endif
}

bool touch_file(const std::string& name) {
#ifdef _WIN32
  int fd = -1;
  if (_sopen_s(&fd, disk_name(name).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY,
               _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0 ||
      fd < 0) {
    return false;
  }
  _close(fd);
  return true;
#else
  const int fd = ::open(disk_name(name).c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC,
                        0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
#endif
}

bool file_exists(const std::string& name) {
  if (name.empty()) return false;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(disk_name(name), error);
  return !error && std::filesystem::exists(status);
}

bool is_regular_file(const std::string& name) {
  if (name.empty()) return false;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(disk_name(name), error);
  return !error && std::filesystem::is_regular_file(status);
}

bool is_symbolic_link(const std::string& name) {
  if (name.empty()) return false;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(disk_name(name), error);
  return !error && std::filesystem::is_symlink(status);
}

std::int64_t file_length(std::FILE* file) {
  if (file == nullptr || !seek_to(file, 0, SEEK_END)) return -1;
  const std::int64_t length = tell(file);
  if (!seek_to(file, 0, SEEK_SET)) return -1;
  return length;
}

bool sync_to_device(std::FILE* file) {
  if (file == nullptr || std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  int result = 0;
  do {
    result = ::fsync(::fileno(file));
  } while (result != 0 && errno == EINTR);
  return result == 0;
#endif
}

bool truncate_open_file(std::FILE* file) {
  if (file == nullptr || std::fflush(file) != 0) return false;
  if (!truncate_descriptor(file, 0)) return false;
  return seek_to(file, 0, SEEK_SET);
}

bool delete_file(const std::string& name) {
  if (name.empty()) return false;
#ifdef _WIN32
  return _unlink(disk_name(name).c_str()) == 0;
#else
  // unlink, not remove: an empty directory of that name is never deleted.
  return ::unlink(disk_name(name).c_str()) == 0;
#endif
}

std::size_t read_fully(std::FILE* file, void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t got = std::fread(bytes + done, 1, size - done, file);
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool write_fully(std::FILE* file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t put = std::fwrite(bytes + done, 1, size - done, file);
    if (put == 0) return false;
    done += put;
  }
  return true;
}

bool describe_entry(const std::string& name, EntryInfo& info) {
  if (name.empty()) return false;
  std::error_code error;
  const std::filesystem::path path(disk_name(name));
  const auto status = std::filesystem::symlink_status(path, error);
  if (error || !std::filesystem::exists(status)) return false;

  info = EntryInfo{};
  info.name = name;
  info.regular = std::filesystem::is_regular_file(status);
  info.directory = std::filesystem::is_directory(status);
  if (info.regular) {
    const auto size = std::filesystem::file_size(path, error);
    info.size = error ? 0 : static_cast<std::int64_t>(size);
    const auto links = std::filesystem::hard_link_count(path, error);
    info.links = error || links == 0 ? 1 : static_cast<std::uint64_t>(links);
  }

  std::time_t seconds = 0;
  bool have_time = false;
#ifdef _WIN32
  const auto written = std::filesystem::last_write_time(path, error);
  if (!error) {
    const auto system_time = std::chrono::file_clock::to_sys(written);
    seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            system_time));
    have_time = true;
  }
#else
  struct stat entry {};
  if (::lstat(disk_name(name).c_str(), &entry) == 0) {
    seconds = entry.st_mtime;
    have_time = true;
  }
#endif
  if (have_time) {
    std::tm local{};
#ifdef _WIN32
    const bool converted = localtime_s(&local, &seconds) == 0;
#else
    const bool converted = localtime_r(&seconds, &local) != nullptr;
#endif
    if (converted) {
      char text[64];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d",
                    local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour, local.tm_min);
      info.modified = text;
    }
  }
  return true;
}

std::FILE* open_existing_regular_for_update(const std::string& name) {
#ifdef _WIN32
  if (!is_regular_target(name)) return nullptr;
  return open_existing_for_update(name);
#else
  // What was opened is checked, not the name, so nothing can be swapped in
  // between; O_NONBLOCK: a FIFO is refused at once.
  return keep_if_regular(open_descriptor(name, O_RDWR | O_NONBLOCK, "r+b"));
#endif
}

bool is_regular_target(const std::string& name) {
  if (name.empty()) return false;
  std::error_code error;
  const auto status = std::filesystem::status(disk_name(name), error);
  return !error && std::filesystem::is_regular_file(status);
}

bool is_null_device(const std::string& name) {
  if (name.empty()) return false;
#ifdef _WIN32
  std::string upper;
  for (const char c : name) {
    upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return upper == "NUL" || upper == "\\\\.\\NUL";
#else
  struct stat named {};
  struct stat null_device {};
  return ::stat(disk_name(name).c_str(), &named) == 0 &&
         ::stat("/dev/null", &null_device) == 0 && S_ISCHR(named.st_mode) &&
         named.st_rdev == null_device.st_rdev;
#endif
}

bool seek_file(std::FILE* file, std::int64_t offset) {
  return file != nullptr && offset >= 0 && seek_to(file, offset, SEEK_SET);
}
