// Exclusive advisory locks on an open key book: one read-modify-write step
// of a book (adding, deleting, modifying) holds it, so that two processes
// working on one book never interleave their steps. A lock is held only for
// that step, never while the user types; closing the book gives it up too.
#pragma once

#include <chrono>
#include <cstdio>

namespace tarvosen {

// What taking the lock came to: held, kept by another process for the whole
// wait, or refused by the system (a file system without locks).
enum class BookLock { held, busy, failed };

// Takes the lock on the open book, waiting for it as long as the lock wait
// (a few seconds); busy when another process holds it all that time. A
// stream without a descriptor of the system (a file held in memory) is this
// process's own and counts as locked at once, on every system.
[[nodiscard]] BookLock lock_book(std::FILE* book);
// Gives the lock up (the book stays open).
void unlock_book(std::FILE* book);

// How long lock_book waits for a lock another process holds.
inline constexpr std::chrono::milliseconds kBookLockWait{5000};
// Another wait in place of the one in use (kBookLockWait until changed);
// returns the earlier wait.
std::chrono::milliseconds set_book_lock_wait(std::chrono::milliseconds wait);

// Another wait for as long as the scope lives (tests shorten it): the
// earlier one is back on every exit (a failed assertion, an early return).
struct ScopedBookLockWait {
  explicit ScopedBookLockWait(std::chrono::milliseconds wait)
      : earlier(set_book_lock_wait(wait)) {}
  ~ScopedBookLockWait() { set_book_lock_wait(earlier); }
  ScopedBookLockWait(const ScopedBookLockWait&) = delete;
  ScopedBookLockWait& operator=(const ScopedBookLockWait&) = delete;
  const std::chrono::milliseconds earlier;
};

}  // namespace tarvosen
