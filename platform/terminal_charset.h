// Where the console's character set comes from.
#pragma once

namespace tarvosen {

// The character set of the environment's locale for text, as the C library
// chooses it from LC_ALL, LC_CTYPE and LANG (the first set and not empty).
// unknown: the locale named there is not installed, so the library cannot
// say. The Windows console never follows the locale: it uses its code page,
// which prepare_standard_streams sets to Windows-1252, so there the answer
// is always other.
enum class LocaleCharset { utf8, other, unknown };
LocaleCharset locale_charset();

}  // namespace tarvosen
