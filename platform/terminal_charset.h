// Where a terminal's character set comes from.
#pragma once

// Does a terminal here show and send text in the character set that the
// environment's locale names (LC_ALL, LC_CTYPE, LANG)? POSIX terminals do.
// The Windows console does not: it uses its code page, which
// prepare_standard_streams sets to Windows-1252.
bool terminal_charset_follows_locale();
