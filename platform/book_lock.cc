// Key book locks: the wait for a lock another process keeps, tried again
// every few milliseconds until the wait is over, so that a book held
// elsewhere never blocks the program for good. Each try is the system's
// (book_lock_os.h).
#include "platform/book_lock.h"

#include <thread>

#include "platform/book_lock_os.h"

namespace tarvosen {

namespace {

std::chrono::milliseconds lock_wait = kBookLockWait;
constexpr std::chrono::milliseconds kRetry{20};

}  // namespace

std::chrono::milliseconds set_book_lock_wait(std::chrono::milliseconds wait) {
  const std::chrono::milliseconds earlier = lock_wait;
  lock_wait = wait;
  return earlier;
}

BookLock lock_book(std::FILE* book) {
  if (book == nullptr) return BookLock::failed;
  const auto deadline = std::chrono::steady_clock::now() + lock_wait;
  for (;;) {
    switch (book_lock_os::try_lock(book)) {
      case book_lock_os::LockTry::held:
        return BookLock::held;
      // Only the memory file system of the tests and fuzz targets makes
      // such streams: what they stand for lives in this process, where no
      // other process can reach it, so it is this process's alone. (A
      // system's stream always has one.)
      case book_lock_os::LockTry::no_descriptor:
        return BookLock::held;
      case book_lock_os::LockTry::failed:
        return BookLock::failed;
      case book_lock_os::LockTry::kept:
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return BookLock::busy;
    std::this_thread::sleep_for(kRetry);
  }
}

void unlock_book(std::FILE* book) {
  if (book != nullptr) book_lock_os::unlock(book);
}

}  // namespace tarvosen
