// What platform/book_lock.cc needs from the operating system: one try at a
// book's lock, never waiting, and giving it up (book_lock_posix.cc,
// book_lock_windows.cc). The wait around the tries is the same everywhere.
#pragma once

#include <cstdio>

namespace tarvosen {

namespace book_lock_os {

enum class LockTry {
  held,           // the lock is this process's now
  kept,           // another process holds it: worth trying again
  failed,         // the system refused it (a file system without locks)
  no_descriptor,  // the stream has no descriptor of the system
};

// Tries once to take the lock on the open book (not null).
[[nodiscard]] LockTry try_lock(std::FILE* book);
// Gives the lock up; nothing for a stream without a descriptor.
void unlock(std::FILE* book);

}  // namespace book_lock_os

}  // namespace tarvosen
