// The Windows console takes its character set from its code page.
#include "platform/terminal_charset.h"

namespace tarvosen {

LocaleCharset locale_charset() { return LocaleCharset::windows1252; }

bool locale_names_utf8() { return false; }

}  // namespace tarvosen
