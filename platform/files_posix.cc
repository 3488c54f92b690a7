// The file system of POSIX systems. Files the program creates may hold keys
// or key-derived data, so they are created readable and writable by their
// owner only; existing files keep theirs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/descriptor_posix.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/files_os.h"

namespace tarvosen {

namespace {

int open_flags(FileOpen how) {
  switch (how) {
    case FileOpen::reading:
      // Only regular files are read: a folder, FIFO or device has no length
      // to measure. O_NONBLOCK: a FIFO without a writer is refused at once
      // instead of waiting forever for one.
      return O_RDONLY | O_NONBLOCK;
    case FileOpen::own_reading:
      return O_RDONLY | O_NOFOLLOW | O_NONBLOCK;
    case FileOpen::writing:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case FileOpen::update:
      return O_RDWR;
    case FileOpen::regular_update:
    case FileOpen::own_update:
      // No following of a final link and no waiting on a FIFO.
      return O_RDWR | O_NOFOLLOW | O_NONBLOCK;
    case FileOpen::regular_target_update:
      return O_RDWR | O_NONBLOCK;
    case FileOpen::exclusive:
      return O_WRONLY | O_CREAT | O_EXCL;
    case FileOpen::own_creation:
      return O_RDWR | O_CREAT | O_EXCL;
    case FileOpen::temporary:
      return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    case FileOpen::appending:
      // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO).
      return O_WRONLY | O_APPEND | O_NONBLOCK;
  }
  return O_RDONLY;
}

const char* stream_mode(FileOpen how) {
  switch (how) {
    case FileOpen::reading:
    case FileOpen::own_reading:
      return "rb";
    case FileOpen::writing:
    case FileOpen::exclusive:
    case FileOpen::temporary:
      return "wb";
    case FileOpen::appending:
      return "ab";
    case FileOpen::own_creation:
      return "w+b";
    default:
      return "r+b";
  }
}

// The opens that take only a regular file check what was opened, not the
// name, so nothing can be swapped in between.
bool regular_only(FileOpen how) {
  return how == FileOpen::reading || how == FileOpen::regular_update ||
         how == FileOpen::regular_target_update;
}

// Keeps a file opened with O_NONBLOCK when its kind is one it may be;
// anything else is closed and refused. O_NONBLOCK changes nothing of a
// regular file's reads and writes, so only a FIFO or a device has its reads
// and writes made blocking again (the status flags it was opened with are
// known: no need to ask for them).
std::FILE* keep_if(std::FILE* opened, int flags,
                   bool (*kind_allowed)(mode_t mode)) {
  FileHandle file(opened);
  if (file == nullptr) return nullptr;
  const int fd = ::fileno(file.get());
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !kind_allowed(info.st_mode)) {
    file.reset();
    errno = EINVAL;
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file.release();
}

bool regular_kind(mode_t mode) { return S_ISREG(mode); }

// A file opened for appending may also be a character device or a FIFO
// (a FIFO's reader takes the writes as it reads).
bool appendable_kind(mode_t mode) {
  return S_ISREG(mode) || S_ISCHR(mode) || S_ISFIFO(mode);
}

std::FILE* open_name(const std::string& name, FileOpen how) {
  Descriptor opened(-1);
  do {
    opened.fd = ::open(name.c_str(), open_flags(how) | O_CLOEXEC, 0600);
  } while (opened.fd < 0 && errno == EINTR);
  if (opened.fd < 0) return nullptr;
  std::FILE* file = ::fdopen(opened.fd, stream_mode(how));
  if (file == nullptr) {
    const int error = errno;
    ::close(opened.release());
    if (how == FileOpen::temporary) ::unlink(name.c_str());
    errno = error;
    return nullptr;
  }
  opened.release();  // the stream holds it now
  // The program's own files (work files, a temporary to clear, the
  // temporary file a stage writes the destination into) and files to clear
  // are read and written in large pieces only: the stream needs no buffer
  // of its own, whose making would ask the system for the file's status
  // once more, and whose block reads would follow every seek.
  const bool own = how == FileOpen::own_reading ||
                   how == FileOpen::own_update || how == FileOpen::own_creation;
  if (own || how == FileOpen::regular_update || how == FileOpen::temporary) {
    std::setvbuf(file, nullptr, _IONBF, 0);
  }
  // Its identity, asked next, tells its kind (only a regular file has one,
  // and O_NONBLOCK changes nothing of its reads and writes): no status call
  // here.
  if (own) return file;
  if (how == FileOpen::appending) {
    return keep_if(file, open_flags(how), appendable_kind);
  }
  return regular_only(how) ? keep_if(file, open_flags(how), regular_kind)
                           : file;
}

bool probe_name(const std::string& name, FileProbe how) {
  // O_NONBLOCK: a FIFO without a reader answers at once instead of waiting.
  int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
  if (how != FileProbe::writing) flags |= O_APPEND;
  if (how == FileProbe::appending_creating) flags |= O_CREAT;
  const Descriptor probed(::open(name.c_str(), flags, 0600));
  return probed.fd >= 0;
}

bool seek(std::FILE* file, std::int64_t offset, int whence) {
  return ::fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

std::int64_t tell(std::FILE* file) {
  return static_cast<std::int64_t>(::ftello(file));
}

std::int64_t write_at(std::FILE* file, std::int64_t offset, const void* data,
                      std::size_t size) {
  ssize_t put = 0;
  do {
    put = ::pwrite(::fileno(file), data, size, static_cast<off_t>(offset));
  } while (put < 0 && errno == EINTR);
  return static_cast<std::int64_t>(put);
}

std::int64_t read_at(std::FILE* file, std::int64_t offset, void* data,
                     std::size_t size) {
  ssize_t got = 0;
  do {
    got = ::pread(::fileno(file), data, size, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return static_cast<std::int64_t>(got);
}

bool truncate(std::FILE* file, std::int64_t length) {
  return ::ftruncate(::fileno(file), static_cast<off_t>(length)) == 0;
}

bool sync(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  int result = 0;
  do {
    result = ::fsync(::fileno(file));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool identity(std::FILE* file, FileIdentity& identity) {
  struct stat info {};
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    return false;
  }
  identity.known = true;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.file = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::int64_t>(info.st_size);
  return true;
}

std::int64_t stored_size(std::FILE* file) {
  struct stat info {};
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

// Reads one extended attribute of the named file (links followed) into
// value; false when it cannot be read.
bool read_attribute(const std::string& target, const char* name,
                    std::string& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::getxattr(target.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got =
        ::getxattr(target.c_str(), name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // it grew meanwhile: again
  }
  return false;
}

// The names of the extended attributes of the named file (links followed),
// each ended by a zero byte; empty where the file system keeps none.
bool attribute_names(const std::string& target, std::string& names) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::listxattr(target.c_str(), nullptr, 0);
    if (size < 0) {
      names.clear();
      return errno == ENOTSUP;
    }
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::listxattr(target.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// Gives the open file every extended attribute of target, its POSIX access
// list (system.posix_acl_access) among them; false when one cannot be read
// or kept.
bool take_over_extended_attributes(int fd, const std::string& target) {
  std::string names;
  if (!attribute_names(target, names)) return false;
  std::string value;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find('\0', at);
    if (end == std::string::npos) break;
    const std::string name = names.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    if (!read_attribute(target, name.c_str(), value)) {
      // Gone meanwhile: nothing to keep.
      if (errno == ENODATA) continue;
      return false;
    }
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
      return false;
    }
  }
  return true;
}

TakenOver take_over_attributes(std::FILE* file, const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    // Only a target that is not there is a new file; one that cannot be
    // looked at (a loop of symbolic links, a folder that may not be
    // searched) cannot have its attributes kept.
    return errno == ENOENT ? TakenOver::all : TakenOver::not_all;
  }
  const int fd = ::fileno(file);
  struct stat own {};
  if (::fstat(fd, &own) != 0) return TakenOver::not_all;
  if (own.st_uid != info.st_uid || own.st_gid != info.st_gid) {
    // Only a privileged user may give a file away, and only a member of a
    // group may give a file to it: a file of someone else's stays theirs
    // or is not replaced at all.
    if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
      return TakenOver::not_owner;
    }
  }
  // The mode first, then the attributes: an access list sets the group
  // bits of the mode as its mask, as the target has them.
  return ::fchmod(fd, info.st_mode & 07777) == 0 &&
                 take_over_extended_attributes(fd, target)
             ? TakenOver::all
             : TakenOver::not_all;
}

std::int64_t names_of(std::FILE* file) {
  struct stat info {};
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_nlink);
}

bool remove_name(const std::string& name) {
  // unlink, not remove: an empty directory of that name is never deleted.
  return ::unlink(name.c_str()) == 0;
}

bool rename_name(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void sync_folder(const std::string& folder) {
  const Descriptor opened(::open(folder.empty() ? "." : folder.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.fd >= 0) ::fsync(opened.fd);
}

EntryStatus status(const std::string& name, bool follow_links) {
  EntryStatus status;
  struct stat entry {};
  // lstat: the time of a link itself, as the listing shows the link.
  if ((follow_links ? ::stat(name.c_str(), &entry)
                    : ::lstat(name.c_str(), &entry)) != 0) {
    // A loop of symbolic links leads to nothing that could be opened or
    // made, yet it is there: something that is no regular file.
    if (follow_links && errno == ELOOP) status.kind = EntryKind::other;
    return status;
  }
  if (S_ISREG(entry.st_mode)) {
    status.kind = EntryKind::regular;
    status.size = static_cast<std::int64_t>(entry.st_size);
    status.links = static_cast<std::uint64_t>(entry.st_nlink);
  } else if (S_ISDIR(entry.st_mode)) {
    status.kind = EntryKind::directory;
  } else if (S_ISLNK(entry.st_mode)) {
    status.kind = EntryKind::link;
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length =
        ::readlink(name.c_str(), target.data(), target.size());
    if (length >= 0) {
      target.resize(static_cast<std::size_t>(length));
      status.link_target = target;
    }
  } else {
    status.kind = EntryKind::other;
  }
  status.identified = true;
  status.device = static_cast<std::uint64_t>(entry.st_dev);
  status.file = static_cast<std::uint64_t>(entry.st_ino);
  status.has_modified = true;
  status.modified = entry.st_mtime;
  status.modified_nanoseconds = entry.st_mtim.tv_nsec;
  return status;
}

bool equivalent(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool may_create_in(const std::string& folder) {
  // The current folder is a folder: only whether it may be written is asked.
  if (folder.empty()) return ::access(".", W_OK | X_OK) == 0;
  struct stat entry {};
  return ::stat(folder.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool is_null_device(const std::string& name) {
  struct stat named {};
  struct stat null_device {};
  return ::stat(name.c_str(), &named) == 0 &&
         ::stat("/dev/null", &null_device) == 0 && S_ISCHR(named.st_mode) &&
         named.st_rdev == null_device.st_rdev;
}

bool list(const std::string& folder, std::vector<std::string>& names) {
  const FolderHandle directory(
      ::opendir(folder.empty() ? "." : folder.c_str()));
  if (directory == nullptr) return false;
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return true;
}

constexpr FileSystem kPosixFileSystem = {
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

}  // namespace

const FileSystem& platform_file_system() { return kPosixFileSystem; }

std::size_t longest_file_name() { return PATH_MAX - 1; }

namespace files_os {

bool counts_taken_names() { return false; }

bool local_time(std::time_t seconds, std::tm& local) {
  return localtime_r(&seconds, &local) != nullptr;
}

std::string comparable_name(const std::string& name) {
  // Names stay bytes here: a narrow path is the name itself.
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(name, error);
  if (error) path = std::filesystem::path(name).lexically_normal();
  return path.native();
}

bool is_absolute_name(const std::string& name) {
  return !name.empty() && name[0] == '/';
}

namespace {

// A folder's longest name as pathconf told it: its answer, and errno after
// it (0 with a negative answer: no limit there).
struct FolderLimit {
  std::string folder;
  long answer = 0;
  int error = 0;
};

// The limits asked while a FolderLimitsRemembered lives.
int remembering = 0;
std::vector<FolderLimit> remembered_limits;

FolderLimit folder_limit(const std::string& folder) {
  if (remembering > 0) {
    for (const FolderLimit& known : remembered_limits) {
      if (known.folder == folder) return known;
    }
  }
  FolderLimit asked{folder, 0, 0};
  errno = 0;
  asked.answer = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  asked.error = errno;
  if (remembering > 0) remembered_limits.push_back(asked);
  return asked;
}

}  // namespace

NameFault name_fault(const std::string& name) {
  // Each part is held to the limit of the folder it would be made in; a
  // folder that is not there keeps the limit last known.
  long limit = NAME_MAX;
  std::string folder = is_absolute_name(name) ? "/" : ".";
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::size_t length = end - start;
    if (length > 0) {
      const FolderLimit asked = folder_limit(folder);
      const long here = asked.answer;
      if (here > 0) limit = here;
      if (here < 0 && asked.error == 0) limit = -1;  // no limit there
      if (limit > 0 && length > static_cast<std::size_t>(limit)) {
        return NameFault::part_too_long;
      }
      folder = joined_name(folder, name.substr(start, length));
    }
    start = end + 1;
  }
  return NameFault::none;
}

}  // namespace files_os

FolderLimitsRemembered::FolderLimitsRemembered() { ++files_os::remembering; }

FolderLimitsRemembered::~FolderLimitsRemembered() {
  if (--files_os::remembering == 0) files_os::remembered_limits.clear();
}

namespace files_os {

std::string folder_of(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {};
  std::size_t end = slash;
  while (end > 0 && name[end - 1] == '/') --end;
  return end == 0 ? std::string("/") : name.substr(0, end);
}

std::string leaf_of(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string joined_name(const std::string& folder, const std::string& leaf) {
  if (folder.empty()) return leaf;
  return folder.back() == '/' ? folder + leaf : folder + "/" + leaf;
}

}  // namespace files_os

std::string_view text_line_end() { return "\n"; }

}  // namespace tarvosen
