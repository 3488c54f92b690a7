// Wiping on POSIX systems: explicit_bzero, which the compiler may not drop;
// core dumps off through both the limit and the dumpable flag.
#include <string.h>
#include <sys/resource.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/wiping.h"

namespace tarvosen {

void wipe_memory(void* data, std::size_t size) {
  if (data != nullptr && size > 0) ::explicit_bzero(data, size);
}

bool forbid_core_dumps() {
  // A core limit of 0: no core file where the system writes one itself,
  // and a core handler the system pipes to (systemd-coredump, apport)
  // learns the limit too and writes none.
  const struct rlimit none {};
  bool forbidden = ::setrlimit(RLIMIT_CORE, &none) == 0;
#if defined(__linux__)
  // Not dumpable: no core at all, whatever handler the system pipes cores
  // to and whether or not it heeds the limit; and another process of the
  // same user may not attach to this one or read its memory (ptrace,
  // /proc/PID/mem).
  forbidden = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && forbidden;
#endif
  return forbidden;
}

}  // namespace tarvosen
