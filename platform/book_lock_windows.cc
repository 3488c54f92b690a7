// Key book locks on Windows: LockFileEx on one byte far past the end of any
// book, tried without waiting (the wait around the tries is in
// book_lock.cc). Windows locks keep other processes from the locked bytes
// themselves, so the lock stands where no record ever is: listings,
// searches and selections of other processes read the book as always.
#include <io.h>
#include <windows.h>

#include "platform/book_lock_os.h"

namespace tarvosen {

namespace book_lock_os {

namespace {

// The locked byte: offset 2^62.
constexpr DWORD kLockOffsetHigh = 0x40000000;

HANDLE handle_of(std::FILE* book) {
  const int fd = _fileno(book);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

OVERLAPPED lock_place() {
  OVERLAPPED place{};
  place.Offset = 0;
  place.OffsetHigh = kLockOffsetHigh;
  return place;
}

}  // namespace

LockTry try_lock(std::FILE* book) {
  const HANDLE handle = handle_of(book);
  if (handle == INVALID_HANDLE_VALUE) return LockTry::no_descriptor;
  OVERLAPPED place = lock_place();
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                 1, 0, &place)) {
    return LockTry::held;
  }
  return GetLastError() == ERROR_LOCK_VIOLATION ? LockTry::kept
                                                : LockTry::failed;
}

void unlock(std::FILE* book) {
  const HANDLE handle = handle_of(book);
  if (handle == INVALID_HANDLE_VALUE) return;
  OVERLAPPED place = lock_place();
  // As on POSIX: closing the book gives the lock up in any case.
  (void)UnlockFileEx(handle, 0, 1, 0, &place);
}

}  // namespace book_lock_os

}  // namespace tarvosen
