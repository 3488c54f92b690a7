// Key book locks on POSIX systems: flock on the book's descriptor, tried
// without blocking (the wait around the tries is in book_lock.cc).
#include <sys/file.h>

#include <cerrno>

#include "platform/book_lock_os.h"

namespace tarvosen {

namespace book_lock_os {

LockTry try_lock(std::FILE* book) {
  const int fd = ::fileno(book);
  if (fd < 0) return LockTry::no_descriptor;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockTry::held;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockTry::kept : LockTry::failed;
  }
}

void unlock(std::FILE* book) {
  const int fd = ::fileno(book);
  // Giving up a lock on an open descriptor fails only for a lock never
  // taken, and closing the book gives it up in any case.
  if (fd >= 0) (void)::flock(fd, LOCK_UN);
}

}  // namespace book_lock_os

}  // namespace tarvosen
