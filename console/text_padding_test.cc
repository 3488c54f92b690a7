/*
 * Runs both paddings over one table of texts, widths and fills, with the two expected results in
 * the same row.
 */
#include "console/text_padding.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvosen {

namespace {

TEST(TextPadding, FillsUpToTheWidthAndKeepsLongerTextWhole) {
  struct Case {
    std::string_view text;
    std::size_t width;
    char fill;
    std::string_view right;  // fill_right: text, then the fill
    std::string_view left;   // fill_left: the fill, then the text
  };
  // "abcdef" is longer than 5 and comes back uncut, while "abcde" fits exactly and gets no fill.
  // The row with zero characters gives its lengths explicitly, since a view made from a bare
  // literal would end at the first one.
  const Case cases[] = {
      {"ab", 5, '_', "ab___", "___ab"},
      {"abcdef", 5, '_', "abcdef", "abcdef"},
      {"", 3, '.', "...", "..."},
      {"abcde", 5, ' ', "abcde", "abcde"},
      {"abcd", 5, ' ', "abcd ", " abcd"},
      {"", 0, '_', "", ""},
      {"x", 0, '_', "x", "x"},
      {"12 bytes", 20, ' ', "12 bytes            ", "            12 bytes"},
      {std::string_view("a\0b", 3), 4, '\0', std::string_view("a\0b\0", 4),
       std::string_view("\0a\0b", 4)},
  };
  for (const Case& c : cases) {
    const std::string which =
        "\"" + std::string(c.text) + "\" in " + std::to_string(c.width);
    EXPECT_EQ(fill_right(c.text, c.width, c.fill), c.right) << which;
    EXPECT_EQ(fill_left(c.text, c.width, c.fill), c.left) << which;
  }
}

}  // namespace

}  // namespace tarvosen
