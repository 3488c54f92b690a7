#include "console/visible_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp1252_translation.h"

namespace tarvosen {

namespace {

using C = ConsoleCharset;

struct Shown {
  ConsoleCharset charset;
  std::string text;
  std::string shown;
};

std::string bytes(const char* text, std::size_t size) {
  return std::string(text, size);
}

TEST(VisibleText, ControlCharactersAgainstTheEscapedForm) {
  const std::vector<Shown> table = {
      // The retitling, colouring file name of the attack.
      {C::windows1252, "evil\x1b]2;PWNED\x07\x1b[31mRED.txt",
       "evil\\x1b]2;PWNED\\x07\\x1b[31mRED.txt"},
      {C::utf8, "evil\x1b]2;PWNED\x07\x1b[31mRED.txt",
       "evil\\x1b]2;PWNED\\x07\\x1b[31mRED.txt"},
      {C::iso8859, "evil\x1b]2;PWNED\x07\x1b[31mRED.txt",
       "evil\\x1b]2;PWNED\\x07\\x1b[31mRED.txt"},
      // Every C0 control and DEL, in each set.
      {C::windows1252, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d",
       "\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\x09\\x0a\\x0b\\x0c\\x0d"},
      {C::utf8, "\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19",
       "\\x0e\\x0f\\x10\\x11\\x12\\x13\\x14\\x15\\x16\\x17\\x18\\x19"},
      {C::iso8859, "\x1a\x1b\x1c\x1d\x1e\x1f\x7f",
       "\\x1a\\x1b\\x1c\\x1d\\x1e\\x1f\\x7f"},
      {C::windows1252, "tab\tname\nline\r", "tab\\x09name\\x0aline\\x0d"},
      // The zero byte passes as it is (a stored field's end).
      {C::windows1252, bytes("casa\0__", 7), bytes("casa\0__", 7)},
      {C::utf8, bytes("casa\0__", 7), bytes("casa\0__", 7)},
      // Windows-1252: only the five undefined bytes are controls; the euro
      // sign, the quotes and the other letters of 0x80-0x9F stay.
      {C::windows1252, "\x81\x8d\x8f\x90\x9d", "\\x81\\x8d\\x8f\\x90\\x9d"},
      {C::windows1252, "\x80\x82\x91\x92\x9b\x9f\xa0\xf1",
       "\x80\x82\x91\x92\x9b\x9f\xa0\xf1"},
      // ISO 8859: all of 0x80-0x9F, nothing from 0xA0.
      {C::iso8859, "\x80\x91\x9b\x9f\xa0\xf1", "\\x80\\x91\\x9b\\x9f\xa0\xf1"},
      // Raw bytes (the C locale): the UTF-8 form of U+0080..U+009F a UTF-8
      // terminal would act on, and a byte of 0x80..0x9F outside any UTF-8
      // character, which an 8-bit terminal would; whole UTF-8 characters
      // (0xC3 0x91 is N with tilde, 0xE2 0x80 0x9B a quotation mark) and
      // bytes from 0xA0 stay.
      {C::raw_bytes,
       "x\xc2\x9b"
       "31m\x9d\x1b",
       "x\\xc2\\x9b"
       "31m\\x9d\\x1b"},
      {C::raw_bytes, "llave\xc3\x91\xc2\xa0\xe2\x80\x9b\xf1\xff",
       "llave\xc3\x91\xc2\xa0\xe2\x80\x9b\xf1\xff"},
      {C::raw_bytes,
       "\x80\x9b"
       "31m\xc3",
       "\\x80\\x9b"
       "31m\xc3"},
      {C::windows1252, "x\xc2\x9b", "x\xc2\x9b"},
      // UTF-8: a byte that stands for U+0080..U+009F is shown by its UTF-8
      // bytes; the Windows-1252 letters of that range are no controls.
      {C::utf8, "\x90\x9d", "\\xc2\\x90\\xc2\\x9d"},
      {C::utf8, "\x80\x91\x9b\xf1", "\x80\x91\x9b\xf1"},
      // A mark standing alone is the control character of its number.
      {C::utf8, "a\x81", "a\\xc2\\x81"},
      {C::utf8,
       "\x8d"
       "b",
       "\\xc2\\x8d"
       "b"},
      // A marked character: U+009B (CSI) is shown, a CJK letter passes.
      {C::utf8, "\x81\xc2\x9b[31m", "\\xc2\\x9b[31m"},
      {C::utf8, "\x81\xe6\x97\xa5", "\x81\xe6\x97\xa5"},
      // A marked stray byte: 0x9B is the 8-bit CSI, 0xF1 a plain byte.
      {C::utf8, "\x8d\x9b", "\\x9b"},
      {C::utf8, "latin\x8d\xf1", "latin\x8d\xf1"},
      // Backslashes: doubled only where they would read as a form.
      {C::windows1252, "C:\\datos\\carta.txt", "C:\\datos\\carta.txt"},
      {C::windows1252, "dir\\", "dir\\"},
      {C::windows1252, "a\\x1b", "a\\\\x1b"},
      {C::windows1252, "a\\\\b", "a\\\\\\b"},
      {C::windows1252, "a\\\x1b", "a\\\\\\x1b"},
      {C::utf8, "a\\\x90", "a\\\\\\xc2\\x90"},
  };
  for (const Shown& row : table) {
    EXPECT_EQ(visible_text(row.charset, row.text), row.shown)
        << static_cast<int>(row.charset) << " " << row.text;
  }
}

// Reads a shown text back: \\ is a backslash, \xHH the byte HH, any other
// backslash itself.
std::string read_back(const std::string& shown) {
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == '\\') {
      text += '\\';
      ++i;
    } else if (shown[i] == '\\' && i + 3 < shown.size() &&
               shown[i + 1] == 'x') {
      text += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      text += shown[i];
    }
  }
  return text;
}

TEST(VisibleText, EveryShownTextReadsBackAsItsBytes) {
  // All texts of up to five characters over the characters that could make
  // a form ambiguous.
  const std::string alphabet = {'\\',   'x',    '1',    'b',
                                '\x1b', '\x81', '\xc2', '\x9b'};
  std::vector<std::string> texts = {""};
  for (int length = 1; length <= 5; ++length) {
    std::vector<std::string> longer;
    for (const std::string& text : texts) {
      if (text.size() + 1 != static_cast<std::size_t>(length)) continue;
      for (const char c : alphabet) longer.push_back(text + c);
    }
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  for (const std::string& text : texts) {
    for (const ConsoleCharset charset :
         {C::windows1252, C::iso8859, C::raw_bytes}) {
      const std::string shown = visible_text(charset, text);
      EXPECT_EQ(read_back(shown), text) << shown;
      for (const char c : shown) {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
            << shown;
      }
    }
  }
}

TEST(VisibleText, WrittenThroughTheConsolesCharacterSet) {
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  write_visible(console, "a\x1b[31m\x9d\x9b");
  EXPECT_EQ(out.str(), "a\\x1b[31m\\x9d\x9b");
  // A console whose output is translated shows the same name by its UTF-8
  // bytes, and the translation leaves the forms as they are.
  std::ostringstream utf8_out;
  Console utf8 = make_console(in, utf8_out);
  utf8.output_charset = ConsoleCharset::utf8;
  write_visible(utf8, "a\x1b[31m\x9d\x9b");
  EXPECT_EQ(cp1252_to_utf8(utf8_out.str()),
            "a\\x1b[31m\\xc2\\x9d"
            "\xe2\x80\xba");
}

}  // namespace

}  // namespace tarvosen
