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

// Does the environment's locale name UTF-8 as its character set? That is,
// the name the C library would choose (as above) has a language part, then
// maybe a territory, then ".UTF-8" or ".utf8" in any case, then maybe an
// "@" modifier. Such a locale speaks UTF-8 whether it is installed or not:
// the library loads a locale of that name only when its data are UTF-8,
// and one it cannot load is taken by its name. So the answer needs no
// loading of the locale (its files, its aliases, the converters' cache).
// Never on Windows.
bool locale_names_utf8();

}  // namespace tarvosen
