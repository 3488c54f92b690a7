// Key book locks on Windows: LockFileEx on one byte far past the end of any
// book. Windows locks keep other processes from the locked bytes
// themselves, so the lock stands where no record ever is: listings,
// searches and selections of other processes read the book as always.
#include "platform/book_lock.h"

#include <io.h>
#include <windows.h>

#include <thread>

namespace tarvosen {

namespace {

std::chrono::milliseconds lock_wait = kBookLockWait;
constexpr std::chrono::milliseconds kRetry{20};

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

std::chrono::milliseconds set_book_lock_wait(std::chrono::milliseconds wait) {
  const std::chrono::milliseconds earlier = lock_wait;
  lock_wait = wait;
  return earlier;
}

BookLock lock_book(std::FILE* book) {
  if (book == nullptr) return BookLock::failed;
  const HANDLE handle = handle_of(book);
  if (handle == INVALID_HANDLE_VALUE) return BookLock::failed;
  const auto deadline = std::chrono::steady_clock::now() + lock_wait;
  for (;;) {
    OVERLAPPED place = lock_place();
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                   0, 1, 0, &place)) {
      return BookLock::held;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) return BookLock::failed;
    if (std::chrono::steady_clock::now() >= deadline) return BookLock::busy;
    std::this_thread::sleep_for(kRetry);
  }
}

void unlock_book(std::FILE* book) {
  if (book == nullptr) return;
  const HANDLE handle = handle_of(book);
  if (handle == INVALID_HANDLE_VALUE) return;
  OVERLAPPED place = lock_place();
  UnlockFileEx(handle, 0, 1, 0, &place);
}

}  // namespace tarvosen
