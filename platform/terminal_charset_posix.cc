// POSIX terminals, pipes and files take their character set from the
// locale; the C library names it.
#include "platform/terminal_charset.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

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

bool locale_names_utf8() {
  std::string_view name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  // language[_territory][.codeset][@modifier], as the library parts it
  const std::size_t language_end = name.find_first_of("_.@");
  if (language_end == 0 || language_end == std::string_view::npos) {
    return false;
  }
  const std::size_t dot = name.find_first_of(".@", language_end);
  if (dot == std::string_view::npos || name[dot] != '.') return false;
  std::string codeset;
  for (const char c : name.substr(dot + 1, name.find('@', dot) - dot - 1)) {
    codeset.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                           : c);
  }
  return codeset == "utf-8" || codeset == "utf8";
}

}  // namespace tarvosen
