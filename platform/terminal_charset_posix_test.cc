// The locale's character set as the C library names it, from the
// environment the program starts in.
#include "platform/terminal_charset.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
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
  }
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};

 private:
  std::vector<std::optional<std::string>> saved_;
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
    set("LC_ALL", c.lc_all);
    set("LC_CTYPE", c.lc_ctype);
    set("LANG", c.lang);
    EXPECT_EQ(locale_charset(), c.charset)
        << c.lc_all.value_or("-") << " " << c.lc_ctype.value_or("-") << " "
        << c.lang.value_or("-");
    // The question leaves the program in the C locale.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  }
}

TEST_F(LocaleEnvironment, AnIso8859LocaleIsToldApart) {
  // An ISO 8859 locale made for the test (LOCPATH points the C library at
  // it): its set leaves 0x80 to 0x9F to control characters.
  const char* earlier_path = std::getenv("LOCPATH");
  const std::optional<std::string> saved_path =
      earlier_path ? std::optional<std::string>(earlier_path) : std::nullopt;
  char folder[] = "/tmp/tarvosen_locale_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string made = std::string(folder) + "/en_US.ISO-8859-1";
  const std::string command =
      "localedef -i en_US -f ISO-8859-1 '" + made + "' >/dev/null 2>&1";
  const bool defined = std::system(command.c_str()) == 0;
  if (defined) {
    setenv("LOCPATH", folder, 1);
    set("LC_ALL", std::string("en_US.ISO-8859-1"));
    EXPECT_EQ(locale_charset(), LocaleCharset::iso8859);
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    set("LOCPATH", saved_path);
  }
  std::filesystem::remove_all(folder);
  if (!defined) GTEST_SKIP() << "localedef cannot make an ISO 8859 locale";
}

}  // namespace

}  // namespace tarvosen
