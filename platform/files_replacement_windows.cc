// Replacing a file on Windows.
#include "platform/files_replacement_os.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

namespace replacement_os {

// _O_CREAT with _O_EXCL makes the open fail on a name that already exists, so no existing file is
// opened or emptied. The file pointer stays null for every result but created.
Created create_new(const std::string& name, std::FILE*& file) {
  file = nullptr;
  int fd = -1;
  const errno_t error =
      _sopen_s(&fd, name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
               _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (error != 0 || fd < 0) {
    // _sopen_s returns its error code, so the cases are told apart by that value and not by errno.
    if (error == EEXIST) return Created::taken;
    if (error == ENAMETOOLONG) return Created::name_too_long;
    return Created::failed;
  }
  file = _fdopen(fd, "wb");
  if (file == nullptr) {
    // The descriptor must be closed before the unlink, because Windows refuses to delete a file
    // the C runtime still holds open.
    _close(fd);
    _unlink(name.c_str());
    return Created::failed;
  }
  return Created::created;
}

bool can_write(const std::string& name) {
  int fd = -1;
  // With neither _O_CREAT nor _O_TRUNC, the trial open makes no file and leaves the content alone.
  if (_sopen_s(&fd, name.c_str(), _O_WRONLY | _O_BINARY, _SH_DENYNO,
               _S_IREAD | _S_IWRITE) != 0 ||
      fd < 0) {
    return false;
  }
  _close(fd);
  return true;
}

std::FILE* open_in_place(const std::string& name) {
  int fd = -1;
  if (_sopen_s(&fd, name.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
               _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0 ||
      fd < 0) {
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  // A stream that was made owns the descriptor, and fclose closes both; only without one is it
  // closed here.
  if (file == nullptr) _close(fd);
  return file;
}

// A writable file has no read-only attribute to carry over; its security
// descriptor is left to the folder's inheritance.
bool take_over_attributes(std::FILE*, const std::string&) { return true; }

bool rename_over(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void sync_folder(const std::string&) {}

long long size_of(std::FILE* file) {
  // _filelengthi64 also gives -1 on error, so both failures look alike to the caller.
  if (file == nullptr) return -1;
  return static_cast<long long>(_filelengthi64(_fileno(file)));
}

}  // namespace replacement_os
