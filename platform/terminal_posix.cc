// The standard streams on POSIX systems: terminal tests. A terminal there
// takes the ANSI sequence that clears its screen.
#include "platform/terminal.h"

#include <unistd.h>

namespace tarvosen {

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }
bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) != 0; }
bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) != 0; }

void prepare_standard_streams() {}
void restore_standard_streams() {}

bool clear_screen_by_platform() { return false; }

}  // namespace tarvosen
