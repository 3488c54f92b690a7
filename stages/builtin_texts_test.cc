// The built-in key texts as the format document gives them
// (stages/testdata/builtin_texts.txt) are the program's, both ways: every
// line names a text the program has, byte for byte, and every text the
// program has is on one line.
#include "stages/builtin_texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace tarvosen {

namespace {

constexpr const char* kTextsFile = TARVOSEN_STAGE_VECTORS "/builtin_texts.txt";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a text in double quotes (\" \\ and \xHH escaped); nothing
// when it is not one.
std::optional<std::string> unquoted(const std::string& quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
    return std::nullopt;
  }
  std::string text;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      text += c;
      continue;
    }
    if (i + 2 >= quoted.size()) return std::nullopt;
    const char escaped = quoted[++i];
    if (escaped == '"' || escaped == '\\') {
      text += escaped;
    } else if (escaped == 'x' && i + 3 < quoted.size() &&
               hex_value(quoted[i + 1]) >= 0 && hex_value(quoted[i + 2]) >= 0) {
      text += static_cast<char>(hex_value(quoted[i + 1]) * 16 +
                                hex_value(quoted[i + 2]));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return text;
}

using Slot = std::pair<int, int>;  // stage, slot (0 = A)

TEST(BuiltinTexts, TheDocumentedTextsAreTheProgramsOwn) {
  std::ifstream in(kTextsFile, std::ios::binary);
  ASSERT_TRUE(in) << kTextsFile;
  std::map<Slot, std::string> documented;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::istringstream fields(line);
    std::string word;
    int stage = 0;
    char slot = 0;
    fields >> word >> stage >> slot;
    ASSERT_TRUE(fields && word == "text" && slot >= 'A' && slot <= 'C')
        << "line " << number;
    fields >> std::ws;
    std::string rest;
    std::getline(fields, rest);
    const std::optional<std::string> text = unquoted(rest);
    ASSERT_TRUE(text) << "line " << number;
    const Slot key{stage, slot - 'A'};
    EXPECT_TRUE(documented.emplace(key, *text).second) << "line " << number;
    EXPECT_FALSE(text->empty()) << "line " << number;
    EXPECT_EQ(*text, builtin_key_text(stage, slot - 'A')) << "line " << number;
  }

  int texts = 0;
  for (int stage = 0; stage <= 23; ++stage) {
    for (int slot = 0; slot < 3; ++slot) {
      if (builtin_key_text(stage, slot).empty()) continue;
      ++texts;
      EXPECT_TRUE(documented.count({stage, slot}) == 1)
          << "stage " << stage << " slot " << slot << " not in " << kTextsFile;
    }
  }
  EXPECT_EQ(texts, 24);
  EXPECT_EQ(documented.size(), 24u);
}

}  // namespace

}  // namespace tarvosen
