// Where the console's character set comes from.
#pragma once

namespace tarvosen {

// The character set of the environment's locale for text, as the C library
// chooses it from LC_ALL, LC_CTYPE and LANG (the first set and not empty).
// unknown: the locale named there is not installed, so the library cannot
// say. iso8859: one of the ISO 8859 sets, which leave the bytes 0x80 to 0x9F
// to control characters. The Windows console never follows the locale: it
// uses its code page, which prepare_standard_streams sets to Windows-1252,
// so there the answer is always windows1252.
enum class LocaleCharset { utf8, iso8859, windows1252, other, unknown };
LocaleCharset locale_charset();

}  // namespace tarvosen
