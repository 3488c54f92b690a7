// POSIX terminals take their character set from the locale.
#include "platform/terminal_charset.h"

bool terminal_charset_follows_locale() { return true; }
