// The file system of Windows. Every name is turned once from the program's
// code page into UTF-16 and reaches the system only through the wide calls;
// a name whose full form passes MAX_PATH goes in its extended-length form.
// Every file is opened with CreateFileW sharing deletion, so that the console
// handler can delete a work file this thread still holds; the handle is then
// handed to a C stream in binary mode.
#include "platform/files_windows.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <cwctype>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/files_os.h"

namespace tarvosen {

namespace {

constexpr UINT kProgramCodePage = 1252;
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's errors as the error numbers the program tells; any other
// is an input/output error.
struct SystemError {
  DWORD system;
  int error;
};
constexpr SystemError kSystemErrors[] = {
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_WRITE_PROTECT, EACCES},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_FILE_TOO_LARGE, EFBIG},
};

void set_errno_from_system() {
  const DWORD system = GetLastError();
  for (const SystemError& known : kSystemErrors) {
    if (known.system == system) {
      errno = known.error;
      return;
    }
  }
  errno = EIO;
}

// The UTF-16 of a name of the program's, as it was typed.
std::wstring typed_wide_name(const std::string& name) {
  return wide_text(name, kProgramCodePage);
}

bool is_wide_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "\\?\" and "\\.\" (either separator): names the system takes as they
// are, without the normal form.
bool has_device_prefix(const wchar_t* name) {
  return is_wide_separator(name[0]) && is_wide_separator(name[1]) &&
         (name[2] == L'?' || name[2] == L'.') && is_wide_separator(name[3]);
}

// Room kept before the full name for "\\?\UNC" (which takes the place of
// the first of its two separators).
constexpr std::size_t kExtendedRoom = 8;

// The system's name of a long name held in typed (zero-ended): the same
// name while its full form fits in MAX_PATH, else that full form (relative
// names, ".", ".." and "/" resolved) behind "\\?\", or "\\?\UNC\" for a
// "\\server\share" name. A name already in a device or extended form, or
// whose full form is one (a device), stays as it is. Written into out of
// capacity characters, its zero included, without allocating; gives the
// length without the zero (capacity or more: out was too small, nothing is
// written), 0 when the name cannot be told.
std::size_t system_name_into(const wchar_t* typed, wchar_t* out,
                             std::size_t capacity) {
  const std::size_t typed_length = std::wcslen(typed);
  if (typed_length == 0) return 0;
  const auto as_typed = [&]() {
    if (typed_length < capacity) std::wmemcpy(out, typed, typed_length + 1);
    return typed_length;
  };
  if (has_device_prefix(typed)) return as_typed();
  if (capacity <= kExtendedRoom) return typed_length + kExtendedRoom;
  wchar_t* const full = out + kExtendedRoom;
  const DWORD room = static_cast<DWORD>(capacity - kExtendedRoom);
  const DWORD length = GetFullPathNameW(typed, room, full, nullptr);
  if (length == 0) return 0;
  if (length >= room) return length + kExtendedRoom;
  if (length < MAX_PATH || has_device_prefix(full)) return as_typed();
  if (is_wide_separator(full[0]) && is_wide_separator(full[1])) {
    // "\\server\share..." becomes "\\?\UNC\server\share...".
    std::wmemmove(out + 7, full + 1, length);
    std::wmemcpy(out, L"\\\\?\\UNC", 7);
    return length + 6;
  }
  std::wmemmove(out + 4, full, length + 1);
  std::wmemcpy(out, L"\\\\?\\", 4);
  return length + 4;
}

// The same into a string.
std::wstring system_name(const std::wstring& typed) {
  if (typed.empty()) return {};
  std::wstring out(typed.size() + MAX_PATH + kExtendedRoom, L'\0');
  std::size_t length = system_name_into(typed.c_str(), out.data(), out.size());
  if (length >= out.size()) {
    out.resize(length + 1);
    length = system_name_into(typed.c_str(), out.data(), out.size());
  }
  if (length == 0 || length >= out.size()) return {};
  out.resize(length);
  return out;
}

// The system's name of a name of the program's whose UTF-16 is typed: a
// device name ("CON", "dir\\NUL.txt") stays as typed, whatever its length,
// so that it is refused as it always was.
std::wstring system_name_of(const std::string& name,
                            const std::wstring& typed) {
  if (files_os::name_fault(name) == files_os::NameFault::device_name) {
    return typed;
  }
  return system_name(typed);
}

HANDLE open_handle(const std::wstring& wide, DWORD access, DWORD disposition,
                   DWORD flags) {
  if (wide.empty()) {
    errno = ENOENT;
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle =
      CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                  flags | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) set_errno_from_system();
  return handle;
}

// The kind of the entry an open handle stands for.
EntryKind handle_kind(HANDLE handle) {
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) return windows_entry_kind(0, 0, type);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return EntryKind::none;
  return windows_entry_kind(info.dwFileAttributes, 0, type);
}

// Hands the handle to a C stream in binary mode; the handle is closed when
// that fails.
std::FILE* stream_of(OwnedHandle& handle, int crt_flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.handle),
                                 crt_flags | _O_BINARY);
  if (fd < 0) {
    // Closed now, before a temporary file of that name is deleted.
    CloseHandle(handle.release());
    errno = EMFILE;
    return nullptr;
  }
  handle.release();  // the descriptor holds it now
  _setmode(fd, _O_BINARY);
  std::FILE* file = _fdopen(fd, mode);
  if (file == nullptr) _close(fd);
  return file;
}

std::FILE* open_wide(const std::wstring& wide, FileOpen how) {
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  DWORD flags = 0;
  int crt_flags = 0;
  const char* mode = "r+b";
  bool regular_only = false;
  switch (how) {
    case FileOpen::reading:
      access = GENERIC_READ;
      crt_flags = _O_RDONLY;
      mode = "rb";
      regular_only = true;
      break;
    case FileOpen::own_reading:
      // The link itself is opened, and so refused, never its target.
      access = GENERIC_READ;
      flags = FILE_FLAG_OPEN_REPARSE_POINT;
      crt_flags = _O_RDONLY;
      mode = "rb";
      regular_only = true;
      break;
    case FileOpen::writing:
      access = GENERIC_WRITE;
      disposition = OPEN_ALWAYS;  // emptied below, keeping its attributes
      mode = "wb";
      break;
    case FileOpen::update:
      break;
    case FileOpen::regular_update:
    case FileOpen::own_update:
      // The link itself is opened, and so refused, never its target.
      flags = FILE_FLAG_OPEN_REPARSE_POINT;
      regular_only = true;
      break;
    case FileOpen::regular_target_update:
      regular_only = true;
      break;
    case FileOpen::appending:
      // Existing, links followed; the writes go to its end.
      access = GENERIC_WRITE;
      crt_flags = _O_APPEND;
      mode = "ab";
      break;
    case FileOpen::exclusive:
      access = GENERIC_WRITE;
      disposition = CREATE_NEW;
      mode = "wb";
      break;
    case FileOpen::own_creation:
      disposition = CREATE_NEW;
      mode = "w+b";
      break;
    case FileOpen::temporary:
      access = GENERIC_WRITE;
      disposition = CREATE_NEW;
      flags = FILE_FLAG_OPEN_REPARSE_POINT;
      mode = "wb";
      break;
  }
  OwnedHandle handle(open_handle(wide, access, disposition, flags));
  if (handle.handle == INVALID_HANDLE_VALUE) return nullptr;
  if (regular_only && handle_kind(handle.handle) != EntryKind::regular) {
    errno = EINVAL;
    return nullptr;
  }
  if (how == FileOpen::writing &&
      GetFileType(handle.handle) == FILE_TYPE_DISK &&
      !SetEndOfFile(handle.handle)) {
    set_errno_from_system();
    return nullptr;
  }
  std::FILE* file = stream_of(handle, crt_flags, mode);
  if (file == nullptr && how == FileOpen::temporary) {
    DeleteFileW(wide.c_str());
  }
  return file;
}

std::FILE* open_name(const std::string& name, FileOpen how) {
  return open_wide(wide_name(name), how);
}

bool probe_name(const std::string& name, FileProbe how) {
  DWORD access = FILE_APPEND_DATA;
  DWORD disposition = OPEN_EXISTING;
  if (how == FileProbe::writing) access = GENERIC_WRITE;
  if (how == FileProbe::appending_creating) disposition = OPEN_ALWAYS;
  const OwnedHandle handle(
      open_handle(wide_name(name), access, disposition, 0));
  return handle.handle != INVALID_HANDLE_VALUE;
}

bool seek(std::FILE* file, std::int64_t offset, int whence) {
  return _fseeki64(file, offset, whence) == 0;
}

std::int64_t tell(std::FILE* file) { return _ftelli64(file); }

// The handle of an open stream and the offset of one read or write of size
// bytes given with the call: one call, wherever the handle stands. False
// (EINVAL) when the stream has no handle or size is too large for one call.
bool place_at(std::FILE* file, std::int64_t offset, std::size_t size,
              HANDLE& handle, OVERLAPPED& place) {
  handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || size > 0xFFFFFFFFu) {
    errno = EINVAL;
    return false;
  }
  place = OVERLAPPED{};
  place.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  place.OffsetHigh =
      static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return true;
}

std::int64_t write_at(std::FILE* file, std::int64_t offset, const void* data,
                      std::size_t size) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  OVERLAPPED place{};
  if (!place_at(file, offset, size, handle, place)) return -1;
  DWORD put = 0;
  if (!WriteFile(handle, data, static_cast<DWORD>(size), &put, &place)) {
    set_errno_from_system();
    return -1;
  }
  return static_cast<std::int64_t>(put);
}

std::int64_t read_at(std::FILE* file, std::int64_t offset, void* data,
                     std::size_t size) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  OVERLAPPED place{};
  if (!place_at(file, offset, size, handle, place)) return -1;
  DWORD got = 0;
  if (!ReadFile(handle, data, static_cast<DWORD>(size), &got, &place)) {
    // A read that starts at or past the end of a file fails so.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    set_errno_from_system();
    return -1;
  }
  return static_cast<std::int64_t>(got);
}

bool truncate(std::FILE* file, std::int64_t length) {
  return _chsize_s(_fileno(file), length) == 0;
}

bool sync(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return _commit(_fileno(file)) == 0;
}

bool identity(std::FILE* file, FileIdentity& identity) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  BY_HANDLE_FILE_INFORMATION info;
  // Only a regular file has an identity here, as on POSIX systems.
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info) ||
      windows_entry_kind(info.dwFileAttributes, 0, FILE_TYPE_DISK) !=
          EntryKind::regular) {
    return false;
  }
  identity.known = true;
  identity.device = info.dwVolumeSerialNumber;
  identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                  info.nFileIndexLow;
  identity.size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
      info.nFileSizeLow);
  return true;
}

std::int64_t stored_size(std::FILE* file) {
  return static_cast<std::int64_t>(_filelengthi64(_fileno(file)));
}

// ReplaceFileW gives the replacement the security descriptor and the
// attributes of the file it replaces (rename_name): nothing to do before.
TakenOver take_over_attributes(std::FILE*, const std::string&) {
  return TakenOver::all;
}

// A name renamed over or deleted while the file is open is still counted
// until the file is closed (files_os::counts_taken_names).
std::int64_t names_of(std::FILE* file) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  FILE_STANDARD_INFO info{};
  if (handle == INVALID_HANDLE_VALUE ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &info,
                                    sizeof info)) {
    return -1;
  }
  return static_cast<std::int64_t>(info.NumberOfLinks);
}

bool remove_name(const std::string& name) {
  const std::wstring wide = wide_name(name);
  return !wide.empty() && DeleteFileW(wide.c_str()) != 0;
}

// The full name of a name (the name itself when it cannot be told).
std::wstring full_name(const std::wstring& wide) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()),
                                  full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length + 1);
    length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()),
                              full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) return wide;
  full.resize(length);
  return full;
}

// An existing target is replaced with ReplaceFileW, which keeps its
// security descriptor and attributes; when they cannot be kept it fails and
// the target stays as it was. A new target is a plain move.
bool rename_name(const std::string& from, const std::string& to) {
  const std::wstring wide_from = wide_name(from);
  const std::wstring wide_to = wide_name(to);
  if (wide_from.empty() || wide_to.empty()) return false;
  if (GetFileAttributesW(wide_to.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // Full names: Wine's ReplaceFileW finds no folder in a bare leaf.
    const std::wstring full_to = full_name(wide_to);
    const std::wstring full_from = full_name(wide_from);
    return ReplaceFileW(full_to.c_str(), full_from.c_str(), nullptr, 0, nullptr,
                        nullptr) != 0;
  }
  return MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                     MOVEFILE_WRITE_THROUGH) != 0;
}

void sync_folder(const std::string&) {}

std::time_t seconds_of(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  // 100-nanosecond ticks since 1601 to seconds since 1970.
  constexpr unsigned long long kEpochTicks = 116444736000000000ULL;
  if (ticks.QuadPart < kEpochTicks) return 0;
  return static_cast<std::time_t>((ticks.QuadPart - kEpochTicks) / 10000000ULL);
}

// The full name of the file a link finally stands for, in the program's
// code page; empty when it cannot be told or holds a character the code
// page lacks.
std::string final_name(const std::wstring& wide) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = 0;
  {
    const OwnedHandle handle(CreateFileW(wide.c_str(), 0, kShareAll, nullptr,
                                         OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.handle == INVALID_HANDLE_VALUE) return {};
    length = GetFinalPathNameByHandleW(handle.handle, path.data(),
                                       static_cast<DWORD>(path.size()), 0);
    if (length >= path.size()) {
      path.resize(length + 1);
      length = GetFinalPathNameByHandleW(handle.handle, path.data(),
                                         static_cast<DWORD>(path.size()), 0);
    }
  }
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  const std::string name = code_page_name(path);
  return typed_wide_name(name) == path ? name : std::string();
}

EntryStatus status(const std::string& name, bool follow_links) {
  EntryStatus status;
  const std::wstring wide = wide_name(name);
  if (wide.empty()) return status;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  DWORD type = FILE_TYPE_DISK;
  // A handle that only reads attributes opens whatever sharing the file's
  // users asked for.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS |
                      (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  if (const OwnedHandle handle(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                           kShareAll, nullptr, OPEN_EXISTING,
                                           flags, nullptr));
      handle.handle != INVALID_HANDLE_VALUE) {
    type = GetFileType(handle.handle);
    BY_HANDLE_FILE_INFORMATION info;
    if (type != FILE_TYPE_DISK) {
      attributes = 0;
    } else if (GetFileInformationByHandle(handle.handle, &info)) {
      attributes = info.dwFileAttributes;
      ULARGE_INTEGER size;
      size.LowPart = info.nFileSizeLow;
      size.HighPart = info.nFileSizeHigh;
      status.size = static_cast<std::int64_t>(size.QuadPart);
      status.links = info.nNumberOfLinks == 0 ? 1 : info.nNumberOfLinks;
      status.modified = seconds_of(info.ftLastWriteTime);
      status.has_modified = true;
    }
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // What the folder says of the name itself; a link whose target cannot
    // be reached is no target at all.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
      return status;
    if (follow_links && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return status;
    attributes = data.dwFileAttributes;
    ULARGE_INTEGER size;
    size.LowPart = data.nFileSizeLow;
    size.HighPart = data.nFileSizeHigh;
    status.size = static_cast<std::int64_t>(size.QuadPart);
    status.modified = seconds_of(data.ftLastWriteTime);
    status.has_modified = true;
  }
  DWORD tag = 0;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    WIN32_FIND_DATAW found;
    const OwnedSearch search(FindFirstFileW(wide.c_str(), &found));
    if (search.search != INVALID_HANDLE_VALUE) tag = found.dwReserved0;
  }
  status.kind = windows_entry_kind(attributes, tag, type);
  if (status.kind != EntryKind::regular) {
    status.size = 0;
    status.links = 1;
  }
  if (status.kind == EntryKind::link) status.link_target = final_name(wide);
  return status;
}

bool same_identity(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
  const std::wstring wide = wide_name(name);
  if (wide.empty()) return false;
  const OwnedHandle handle(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                       kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (handle.handle == INVALID_HANDLE_VALUE) return false;
  return GetFileInformationByHandle(handle.handle, &info) != 0;
}

bool equivalent(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return same_identity(a, first) && same_identity(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// A folder that exists; whether its access list lets this user make a file
// there is learnt when the file is made.
bool may_create_in(const std::string& folder) {
  return folder.empty() || status(folder, true).kind == EntryKind::directory;
}

bool is_null_device(const std::string& name) {
  std::string upper;
  for (const char c : name) {
    upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A')
                                         : c);
  }
  return upper == "NUL" || upper == "\\\\.\\NUL";
}

bool list(const std::string& folder, std::vector<std::string>& names) {
  const std::string searched = folder.empty() ? "." : folder;
  std::wstring typed = typed_wide_name(searched);
  if (typed.empty()) return false;
  const wchar_t last = typed.back();
  if (last != L'\\' && last != L'/' && last != L':') typed += L'\\';
  typed += L'*';
  // The pattern may pass MAX_PATH where the folder's name does not.
  const std::wstring pattern = system_name_of(searched, typed);
  if (pattern.empty()) return false;
  WIN32_FIND_DATAW found;
  const OwnedSearch search(FindFirstFileW(pattern.c_str(), &found));
  if (search.search == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty folder
  }
  do {
    const std::wstring entry = found.cFileName;
    if (entry != L"." && entry != L"..") names.push_back(code_page_name(entry));
  } while (FindNextFileW(search.search, &found));
  return true;
}

constexpr FileSystem kWindowsFileSystem = {
    .open = open_name,
    .probe = probe_name,
    .seek = seek,
    .tell = tell,
    .write_at = write_at,
    .read_at = read_at,
    .truncate = truncate,
    .sync = sync,
    .identity = identity,
    .stored_size = stored_size,
    .take_over_attributes = take_over_attributes,
    .names_of = names_of,
    .remove = remove_name,
    .rename = rename_name,
    .sync_folder = sync_folder,
    .status = status,
    .equivalent = equivalent,
    .is_null_device = is_null_device,
    .may_create_in = may_create_in,
    .list = list,
};

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Where the folder part of a name ends: after a drive ("C:") or at the
// last separator; 0 for a bare leaf.
std::size_t leaf_start(const std::string& name) {
  std::size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  for (std::size_t i = start; i < name.size(); ++i) {
    if (is_separator(name[i])) start = i + 1;
  }
  return start;
}

}  // namespace

std::wstring wide_text(const std::string& text, UINT code_page) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::FILE* open_wide_name(const std::wstring& name, FileOpen how) {
  return open_wide(system_name(name), how);
}

std::wstring wide_name(const std::string& name) {
  return system_name_of(name, typed_wide_name(name));
}

bool wide_name_into(const char* name, wchar_t* typed, wchar_t* buffer,
                    int capacity) {
  if (capacity <= 0) return false;
  if (MultiByteToWideChar(kProgramCodePage, 0, name, -1, typed, capacity) <= 0)
    return false;
  const std::size_t length =
      system_name_into(typed, buffer, static_cast<std::size_t>(capacity));
  return length > 0 && length < static_cast<std::size_t>(capacity);
}

std::string code_page_name(const std::wstring& name) {
  if (name.empty()) return {};
  const int size = static_cast<int>(name.size());
  const int length =
      WideCharToMultiByte(kProgramCodePage, WC_NO_BEST_FIT_CHARS, name.data(),
                          size, nullptr, 0, "?", nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(kProgramCodePage, WC_NO_BEST_FIT_CHARS, name.data(), size,
                      text.data(), length, "?", nullptr);
  return text;
}

EntryKind windows_entry_kind(DWORD attributes, DWORD reparse_tag,
                             DWORD file_type) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::none;
  // A reparse point is a link whatever its tag (symbolic link, junction,
  // app link, cloud placeholder ...): no tag makes it the entry it names.
  (void)reparse_tag;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::link;
  if (file_type != FILE_TYPE_DISK) return EntryKind::other;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
  return EntryKind::regular;
}

const FileSystem& platform_file_system() { return kWindowsFileSystem; }

// The wide calls take names of up to 32767 characters.
std::size_t longest_file_name() { return 32767; }

namespace files_os {

bool counts_taken_names() { return true; }

bool local_time(std::time_t seconds, std::tm& local) {
  return localtime_s(&local, &seconds) == 0;
}

std::string comparable_name(const std::string& name) {
  // The full name without regard to case, as the system compares names.
  const std::wstring wide = typed_wide_name(name);
  if (wide.empty()) return {};
  std::wstring full = full_name(wide);
  for (wchar_t& c : full) {
    c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  }
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return std::string(reinterpret_cast<const char*>(full.data()),
                     full.size() * sizeof(wchar_t));
}

bool is_absolute_name(const std::string& name) {
  if (!name.empty() && is_separator(name[0])) return true;
  return name.size() >= 3 && name[1] == ':' && is_separator(name[2]);
}

namespace {

constexpr std::size_t kLongestPart = 255;

char upper_case(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A part whose base (up to its first dot, trailing blanks left out) is a
// device: the system opens the device, whatever the extension.
bool is_device_part(const std::string& part) {
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = upper_case(c);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" ||
      base == "CONIN$" || base == "CONOUT$") {
    return true;
  }
  if (base.size() != 4) return false;
  const std::string head = base.substr(0, 3);
  if (head != "COM" && head != "LPT") return false;
  // 1 to 9, and the superscript digits one, two and three of Windows-1252.
  const char digit = base[3];
  return (digit >= '1' && digit <= '9') || digit == '\xB9' || digit == '\xB2' ||
         digit == '\xB3';
}

// Characters no part of a file name may hold.
bool has_foreign_character(const std::string& part) {
  for (const char c : part) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return true;
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '?':
      case '*':
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

NameFault name_fault(const std::string& name) {
  std::size_t start = 0;
  // The prefixes of device and long names (two separators, a dot or a
  // question mark, a separator), then a drive.
  if (name.size() >= 4 && is_separator(name[0]) && is_separator(name[1]) &&
      (name[2] == '.' || name[2] == '?') && is_separator(name[3])) {
    start = 4;
  }
  if (name.size() >= start + 2 && name[start + 1] == ':') start += 2;
  while (start < name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string part = name.substr(start, end - start);
    if (!part.empty() && part != "." && part != "..") {
      if (part.size() > kLongestPart) return NameFault::part_too_long;
      if (has_foreign_character(part)) return NameFault::foreign_characters;
      if (is_device_part(part)) return NameFault::device_name;
    }
    start = end + 1;
  }
  return NameFault::none;
}

std::string folder_of(const std::string& name) {
  std::string folder = name.substr(0, leaf_start(name));
  // Separators before the leaf go, but never those of the root ("C:\\",
  // "\\").
  std::size_t root = folder.size() >= 2 && folder[1] == ':' ? 2 : 0;
  if (root < folder.size() && is_separator(folder[root])) ++root;
  while (folder.size() > root && is_separator(folder.back())) folder.pop_back();
  return folder;
}

std::string leaf_of(const std::string& name) {
  return name.substr(leaf_start(name));
}

std::string joined_name(const std::string& folder, const std::string& leaf) {
  if (folder.empty()) return leaf;
  const char last = folder.back();
  if (is_separator(last) || (folder.size() == 2 && last == ':')) {
    return folder + leaf;
  }
  return folder + "\\" + leaf;
}

}  // namespace files_os

// Names are held to one fixed length here: nothing to remember.
FolderLimitsRemembered::FolderLimitsRemembered() = default;
FolderLimitsRemembered::~FolderLimitsRemembered() = default;

std::string_view text_line_end() { return "\r\n"; }

}  // namespace tarvosen
