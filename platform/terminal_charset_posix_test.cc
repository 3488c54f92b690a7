// The locale's character set as the C library names it, from the
// environment the program starts in.
#include "platform/terminal_charset.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvosen {

namespace {

// The three variables as a test sets them; given back afterwards.
class LocaleEnvironment : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value)
                             : std::nullopt);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i) set(kNames[i], saved_[i]);
    if (!made_folder_.empty()) {
      set("LOCPATH", saved_path_);
      std::filesystem::remove_all(made_folder_);
    }
  }
  // ISO 8859-1 locales made for the test under the given names, in a
  // folder LOCPATH points the C library at until the test ends; false when
  // localedef cannot make them.
  bool make_iso8859_locales(std::initializer_list<const char*> names) {
    const char* earlier_path = std::getenv("LOCPATH");
    saved_path_ =
        earlier_path ? std::optional<std::string>(earlier_path) : std::nullopt;
    char folder[] = "/tmp/tarvosen_locale_XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    made_folder_ = folder;
    for (const char* name : names) {
      const std::string command = "localedef -i en_US -f ISO-8859-1 '" +
                                  made_folder_ + "/" + name +
                                  "' >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0) return false;
    }
    setenv("LOCPATH", folder, 1);
    return true;
  }
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Sets the three (none: unset) and tells them, for a failure's message.
  static std::string set_three(const std::optional<std::string>& lc_all,
                               const std::optional<std::string>& lc_ctype,
                               const std::optional<std::string>& lang) {
    set("LC_ALL", lc_all);
    set("LC_CTYPE", lc_ctype);
    set("LANG", lang);
    return lc_all.value_or("-") + " " + lc_ctype.value_or("-") + " " +
           lang.value_or("-");
  }
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};

 private:
  std::vector<std::optional<std::string>> saved_;
  std::optional<std::string> saved_path_;
  std::string made_folder_;
};

bool c_utf8_installed() {
  const bool installed = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  std::setlocale(LC_CTYPE, "C");
  return installed;
}

TEST_F(LocaleEnvironment, TheFirstVariableSetDecidesAndTheProgramStaysInC) {
  if (!c_utf8_installed()) GTEST_SKIP() << "no C.UTF-8 locale";
  using Value = std::optional<std::string>;
  struct Case {
    Value lc_all, lc_ctype, lang;
    LocaleCharset charset;
  };
  const Case cases[] = {
      {"C", {}, {}, LocaleCharset::other},
      {"POSIX", {}, {}, LocaleCharset::other},
      {"C.UTF-8", {}, {}, LocaleCharset::utf8},
      {"C.utf8", {}, {}, LocaleCharset::utf8},
      {{}, {}, "C.UTF-8", LocaleCharset::utf8},
      {{}, "C", "C.UTF-8", LocaleCharset::other},  // LC_CTYPE before LANG
      {{}, "C.UTF-8", "C", LocaleCharset::utf8},
      {"C", "C.UTF-8", "C.UTF-8", LocaleCharset::other},  // LC_ALL first
      {"", {}, "C.UTF-8", LocaleCharset::utf8},  // empty counts as unset
      {{}, {}, {}, LocaleCharset::other},        // nothing set: C
      // A locale that is not installed: the library cannot say.
      {"xx_XX.UTF-8", {}, {}, LocaleCharset::unknown},
  };
  for (const Case& c : cases) {
    const std::string names = set_three(c.lc_all, c.lc_ctype, c.lang);
    EXPECT_EQ(locale_charset(), c.charset) << names;
    // The question leaves the program in the C locale.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  }
}

TEST_F(LocaleEnvironment, ANameGivesUtf8OnlyAsItsCharacterSet) {
  using Value = std::optional<std::string>;
  struct Case {
    Value lc_all, lc_ctype, lang;
    bool utf8;
  };
  const Case cases[] = {
      {"C.UTF-8", {}, {}, true},
      {{}, {}, "es_ES.utf8", true},
      {{}, {}, "es_ES.Utf-8@euro", true},
      {{}, {}, "es.UTF8", true},
      {"", "xx_XX.UTF-8", "C", true},      // empty counts as unset
      {"C", "C.UTF-8", "C.UTF-8", false},  // LC_ALL first
      {{}, "C", "C.UTF-8", false},         // LC_CTYPE before LANG
      {{}, {}, {}, false},
      {"C", {}, {}, false},
      {"es_ES.ISO-8859-1", {}, {}, false},
      {"es_ES", {}, {}, false},
      // No character set part: the library takes such a name as a whole
      // and may find any set in its data.
      {"utf8", {}, {}, false},
      {"es_UTF-8", {}, {}, false},
      {".UTF-8", {}, {}, false},
      {"es@x.UTF-8", {}, {}, false},
      // A set the library does not take for UTF-8 by that spelling.
      {"es_ES.UTF_8", {}, {}, false},
      {"es_ES.UTF-8x", {}, {}, false},
  };
  for (const Case& c : cases) {
    const std::string names = set_three(c.lc_all, c.lc_ctype, c.lang);
    EXPECT_EQ(locale_names_utf8(), c.utf8) << names;
  }
}

TEST_F(LocaleEnvironment, WhatANameForUtf8LoadsIsUtf8OrNothing) {
  // ISO 8859 data made under names that say UTF-8 in several ways: the
  // library refuses those whose character set part says it (the name alone
  // then decides, as for any locale it cannot load), and loads the one
  // that only holds the letters, which the name therefore never decides.
  if (!make_iso8859_locales({"xx_XX", "xx_XX.UTF-8", "utf8x"})) {
    GTEST_SKIP() << "localedef cannot make an ISO 8859 locale";
  }
  set("LC_ALL", std::string("xx_XX"));
  EXPECT_EQ(locale_charset(), LocaleCharset::iso8859);
  for (const char* name : {"xx_XX.UTF-8", "xx_XX.utf8"}) {
    set("LC_ALL", std::string(name));
    EXPECT_TRUE(locale_names_utf8()) << name;
    EXPECT_EQ(locale_charset(), LocaleCharset::unknown) << name;
  }
  set("LC_ALL", std::string("utf8x"));
  EXPECT_FALSE(locale_names_utf8());
  EXPECT_EQ(locale_charset(), LocaleCharset::iso8859);
}

TEST_F(LocaleEnvironment, AnIso8859LocaleIsToldApart) {
  // An ISO 8859 locale made for the test (LOCPATH points the C library at
  // it): its set leaves 0x80 to 0x9F to control characters.
  if (!make_iso8859_locales({"en_US.ISO-8859-1"})) {
    GTEST_SKIP() << "localedef cannot make an ISO 8859 locale";
  }
  set("LC_ALL", std::string("en_US.ISO-8859-1"));
  EXPECT_EQ(locale_charset(), LocaleCharset::iso8859);
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
}

}  // namespace

}  // namespace tarvosen
