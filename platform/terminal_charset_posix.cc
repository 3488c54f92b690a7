// POSIX terminals, pipes and files take their character set from the
// locale; the C library names it.
#include "platform/terminal_charset.h"

#include <langinfo.h>

#include <clocale>
#include <string>

namespace tarvosen {

LocaleCharset locale_charset() {
  // The environment's choice is taken for the question only: the program
  // goes on in the C locale, so no library call it makes changes with it.
  if (std::setlocale(LC_CTYPE, "") == nullptr) return LocaleCharset::unknown;
  std::string codeset;
  for (const char* c = nl_langinfo(CODESET); c != nullptr && *c != '\0'; ++c) {
    if (*c == '-' || *c == '_') continue;
    codeset.push_back(*c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a')
                                             : *c);
  }
  std::setlocale(LC_CTYPE, "C");
  if (codeset == "utf8") return LocaleCharset::utf8;
  if (codeset.rfind("iso8859", 0) == 0) return LocaleCharset::iso8859;
  return LocaleCharset::other;
}

}  // namespace tarvosen
