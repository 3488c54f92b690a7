// Files by name on Windows, through the C runtime's descriptors in binary
// mode.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <system_error>

#include "platform/files.h"
#include "platform/files_os.h"

namespace {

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

// Opens the name without creating it and closes it again.
bool opens_for(const std::string& name, int flags) {
  int fd = -1;
  if (_sopen_s(&fd, disk_name(name).c_str(), flags | _O_BINARY, _SH_DENYNO,
               _S_IREAD | _S_IWRITE) != 0 ||
      fd < 0) {
    return false;
  }
  _close(fd);
  return true;
}

}  // namespace

namespace files_os {

bool seek(std::FILE* file, std::int64_t offset, int whence) {
  return _fseeki64(file, offset, whence) == 0;
}

std::int64_t tell(std::FILE* file) { return _ftelli64(file); }

bool truncate(std::FILE* file, std::int64_t length) {
  return _chsize_s(_fileno(file), length) == 0;
}

bool modified_seconds(const std::filesystem::path& path, std::time_t& seconds) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return false;
  const auto system_time = std::chrono::file_clock::to_sys(written);
  seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          system_time));
  return true;
}

bool local_time(std::time_t seconds, std::tm& local) {
  return localtime_s(&local, &seconds) == 0;
}

std::filesystem::path as_compared(const std::filesystem::path& path) {
  // Names differing only in case name one file.
  std::wstring text = path.wstring();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return std::towlower(c); });
  return text;
}

}  // namespace files_os

std::FILE* open_for_reading(const std::string& name) {
  return std::fopen(disk_name(name).c_str(), "rb");
}

std::FILE* open_for_writing(const std::string& name) {
  return open_descriptor(name, _O_WRONLY | _O_CREAT | _O_TRUNC, "wb");
}

std::FILE* open_regular_for_update(const std::string& name) {
  if (!is_regular_file(name)) return nullptr;
  return open_existing_for_update(name);
}

std::FILE* open_existing_regular_for_update(const std::string& name) {
  if (!is_regular_target(name)) return nullptr;
  return open_existing_for_update(name);
}

std::FILE* create_exclusive(const std::string& name) {
  return open_descriptor(name, _O_WRONLY | _O_CREAT | _O_EXCL, "wb");
}

bool exists_writable(const std::string& name) {
  return opens_for(name, _O_WRONLY | _O_APPEND);
}

bool touch_file(const std::string& name) {
  return opens_for(name, _O_WRONLY | _O_APPEND | _O_CREAT);
}

bool sync_to_device(std::FILE* file) {
  if (file == nullptr || std::fflush(file) != 0) return false;
  return _commit(_fileno(file)) == 0;
}

bool delete_file(const std::string& name) {
  if (name.empty()) return false;
  return _unlink(disk_name(name).c_str()) == 0;
}

bool is_null_device(const std::string& name) {
  if (name.empty()) return false;
  std::string upper;
  for (const char c : name) {
    upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return upper == "NUL" || upper == "\\\\.\\NUL";
}

std::string_view text_line_end() { return "\r\n"; }
