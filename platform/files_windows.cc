// The file system of Windows, through the C runtime's descriptors in binary
// mode.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/files_os.h"

namespace fs = std::filesystem;

namespace {

// Opens a descriptor; -1 with errno set on failure.
int open_descriptor(const std::string& name, int flags) {
  int fd = -1;
  const errno_t error = _sopen_s(&fd, name.c_str(), flags | _O_BINARY,
                                 _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (error != 0 || fd < 0) {
    errno = error != 0 ? error : EINVAL;
    return -1;
  }
  return fd;
}

std::FILE* open_stream(const std::string& name, int flags, const char* mode) {
  const int fd = open_descriptor(name, flags);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, mode);
  if (file == nullptr) _close(fd);
  return file;
}

EntryStatus status(const std::string& name, bool follow_links) {
  EntryStatus status;
  std::error_code error;
  const fs::path path(name);
  const fs::file_status found =
      follow_links ? fs::status(path, error) : fs::symlink_status(path, error);
  if (error || !fs::exists(found)) return status;
  if (fs::is_regular_file(found)) {
    status.kind = EntryKind::regular;
    const auto size = fs::file_size(path, error);
    status.size = error ? 0 : static_cast<std::int64_t>(size);
    const auto links = fs::hard_link_count(path, error);
    status.links = error || links == 0 ? 1 : static_cast<std::uint64_t>(links);
  } else if (fs::is_directory(found)) {
    status.kind = EntryKind::directory;
  } else if (fs::is_symlink(found)) {
    status.kind = EntryKind::link;
    const fs::path target = fs::read_symlink(path, error);
    if (!error) status.link_target = target.string();
  } else {
    status.kind = EntryKind::other;
  }
  const auto written = fs::last_write_time(path, error);
  if (!error) {
    const auto system_time = std::chrono::file_clock::to_sys(written);
    status.modified = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            system_time));
    status.has_modified = true;
  }
  return status;
}

std::FILE* open_name(const std::string& name, FileOpen how) {
  switch (how) {
    case FileOpen::reading:
      return std::fopen(name.c_str(), "rb");
    case FileOpen::writing:
      return open_stream(name, _O_WRONLY | _O_CREAT | _O_TRUNC, "wb");
    case FileOpen::update:
      return std::fopen(name.c_str(), "r+b");
    case FileOpen::regular_update:
      if (status(name, false).kind != EntryKind::regular) return nullptr;
      return std::fopen(name.c_str(), "r+b");
    case FileOpen::regular_target_update:
      if (status(name, true).kind != EntryKind::regular) return nullptr;
      return std::fopen(name.c_str(), "r+b");
    case FileOpen::appending:
      return open_stream(name, _O_WRONLY | _O_APPEND, "ab");
    case FileOpen::exclusive:
    case FileOpen::temporary: {
      const int fd = open_descriptor(name, _O_WRONLY | _O_CREAT | _O_EXCL);
      if (fd < 0) return nullptr;
      std::FILE* file = _fdopen(fd, "wb");
      if (file == nullptr) {
        _close(fd);
        if (how == FileOpen::temporary) _unlink(name.c_str());
      }
      return file;
    }
  }
  return nullptr;
}

bool probe_name(const std::string& name, FileProbe how) {
  int flags = _O_WRONLY;
  if (how != FileProbe::writing) flags |= _O_APPEND;
  if (how == FileProbe::appending_creating) flags |= _O_CREAT;
  const int fd = open_descriptor(name, flags);
  if (fd < 0) return false;
  _close(fd);
  return true;
}

bool seek(std::FILE* file, std::int64_t offset, int whence) {
  return _fseeki64(file, offset, whence) == 0;
}

std::int64_t tell(std::FILE* file) { return _ftelli64(file); }

bool truncate(std::FILE* file, std::int64_t length) {
  return _chsize_s(_fileno(file), length) == 0;
}

bool sync(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return _commit(_fileno(file)) == 0;
}

std::int64_t stored_size(std::FILE* file) {
  return static_cast<std::int64_t>(_filelengthi64(_fileno(file)));
}

// A writable file has no read-only attribute to carry over; its security
// descriptor is left to the folder's inheritance.
bool take_over_attributes(std::FILE*, const std::string&) { return true; }

bool remove_name(const std::string& name) { return _unlink(name.c_str()) == 0; }

bool rename_name(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void sync_folder(const std::string&) {}

bool equivalent(const std::string& a, const std::string& b) {
  std::error_code error;
  const bool same = fs::equivalent(a, b, error);
  return !error && same;
}

bool is_null_device(const std::string& name) {
  std::string upper;
  for (const char c : name) {
    upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return upper == "NUL" || upper == "\\\\.\\NUL";
}

bool list(const std::string& folder, std::vector<std::string>& names) {
  std::error_code error;
  fs::directory_iterator entries(folder.empty() ? "." : folder, error);
  if (error) return false;
  for (const auto& entry : entries) {
    names.push_back(entry.path().filename().string());
  }
  return true;
}

constexpr FileSystem kWindowsFileSystem = {
    .open = open_name,
    .probe = probe_name,
    .seek = seek,
    .tell = tell,
    .truncate = truncate,
    .sync = sync,
    .stored_size = stored_size,
    .take_over_attributes = take_over_attributes,
    .remove = remove_name,
    .rename = rename_name,
    .sync_folder = sync_folder,
    .status = status,
    .equivalent = equivalent,
    .is_null_device = is_null_device,
    .list = list,
};

}  // namespace

const FileSystem& platform_file_system() { return kWindowsFileSystem; }

namespace files_os {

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

std::string_view text_line_end() { return "\r\n"; }
