// The standard streams on POSIX systems: terminal tests. A terminal there
// takes the ANSI sequence that clears its screen.
#include "platform/terminal.h"

#include <unistd.h>

#include <cstdio>

namespace tarvosen {

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }
// Standard output stays the one the process started with: asked once.
bool stdout_is_terminal() {
  static const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  return terminal;
}
bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) != 0; }

void prepare_standard_streams() {
  // Standard output gets its buffer before anything is written: the C
  // library would otherwise ask the system at the first write for the
  // output's status (to size one) and whether it is a terminal (to flush
  // each line there), which is known already. The console flushes what it
  // writes itself; a terminal still gets each line at once.
  static char buffer[std::size_t{64} << 10];
  (void)std::setvbuf(stdout, buffer, stdout_is_terminal() ? _IOLBF : _IOFBF,
                     sizeof buffer);
}
void restore_standard_streams() {}

bool clear_screen_by_platform() { return false; }

}  // namespace tarvosen
