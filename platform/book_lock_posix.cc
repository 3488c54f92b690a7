// Key book locks on POSIX systems: flock on the book's descriptor, tried
// without blocking until the wait is over, so that a book held elsewhere
// never blocks the program for good.
#include "platform/book_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <thread>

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
  const int fd = ::fileno(book);
  if (fd < 0) return BookLock::held;
  const auto deadline = std::chrono::steady_clock::now() + lock_wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return BookLock::held;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return BookLock::failed;
    if (std::chrono::steady_clock::now() >= deadline) return BookLock::busy;
    std::this_thread::sleep_for(kRetry);
  }
}

void unlock_book(std::FILE* book) {
  if (book == nullptr) return;
  const int fd = ::fileno(book);
  if (fd >= 0) ::flock(fd, LOCK_UN);
}

}  // namespace tarvosen
