// The Windows console takes its character set from its code page.
#include "platform/terminal_charset.h"

bool terminal_charset_follows_locale() { return false; }
