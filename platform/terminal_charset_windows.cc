// The Windows console takes its character set from its code page.
#include "platform/terminal_charset.h"

LocaleCharset locale_charset() { return LocaleCharset::other; }
