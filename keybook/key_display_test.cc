/*
 * Checks the exact text that a master key puts on the console, both as the full record display and
 * as the one-line disorder hint. The display tests send a key through a console over in-memory
 * streams and compare what arrives, with the keys shown and hidden. They also write to the stream
 * afterwards, because the display changes its number format for good. The hint tests set the sign
 * and the point position by hand, since the hint takes both from their own fields and only the
 * digits from the number.
 */
#include "keybook/key_display.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tarvosen {

namespace {

struct Screen {
  std::istringstream in;
  std::ostringstream out;
  Console console;
  Screen() { console = make_console(in, out); }
};

// Leaves disorder_point at its default, so a caller must set it before asking for a hint.
MasterKey typed_key(double disorder) {
  MasterKey key;
  key.disorder = disorder;
  key.disorder_sign = disorder < 0 ? 1 : 0;
  return key;
}

TEST(ShowKey, EmptyKey) {
  Screen s;
  show_key(s.console, MasterKey{});
  EXPECT_EQ(s.out.str(),
            "\nNombre de la Clave Maestra: \n"
            "clave1: \nclave2: \nclave3: \nclave4: \nclave5: \n"
            "clave6: \nclave7: \nclave8: \nclave9: \nclave10: \n"
            "engorde: 0\ndesorden: 0.000\n");
}

TEST(ShowKey, TypedKeyAndFormatKeptAfterwards) {
  Screen s;
  MasterKey key;
  key.name = "casa";
  for (int k = 1; k <= 10; ++k) user_key(key, k) = "k " + std::to_string(k);
  // The literal is split because a hex escape takes every hex digit that follows: the 'a' of "and"
  // would become part of \xF1.
  key.key3 =
      "\xF1"
      "and\xFA";
  key.fattening = 123;
  key.disorder = -3.14;
  show_key(s.console, key);
  EXPECT_EQ(s.out.str(),
            "\nNombre de la Clave Maestra: casa\n"
            "clave1: k 1\nclave2: k 2\nclave3: \xF1"
            "and\xFA\nclave4: k 4\n"
            "clave5: k 5\nclave6: k 6\nclave7: k 7\nclave8: k 8\n"
            "clave9: k 9\nclave10: k 10\n"
            "engorde: 123\ndesorden: -3.140\n");
  // Floating-point numbers now appear fixed with three decimals; whole
  // numbers written through the console are unaffected.
  s.out.str("");
  *s.console.out << 2.5;
  write_number(s.console, 42);
  // Emptying the buffer with str("") keeps the stream's format flags, so 2.5 still comes out as
  // 2.500, with 42 right behind it.
  EXPECT_EQ(s.out.str(), "2.50042");
}

TEST(ShowKey, HiddenKeysKeepTheNameAndEveryLine) {
  Screen s;
  s.console.hide_keys = true;
  MasterKey key;
  key.name = "casa";
  key.key1 = "uno";
  key.key3 = " ";  // a blank is a key like any other
  // Sixty-three characters still show as eight asterisks, so the mask does not give away a key's
  // length.
  key.key10 = std::string(63, 'z');
  key.fattening = 1230000000;
  key.disorder = -3140000000.11;
  show_key(s.console, key);
  EXPECT_EQ(s.out.str(),
            "\nNombre de la Clave Maestra: casa\n"
            "clave1: ********\nclave2: \nclave3: ********\nclave4: \n"
            "clave5: \nclave6: \nclave7: \nclave8: \nclave9: \n"
            "clave10: ********\n"
            "engorde: **********\ndesorden: **********\n");
  // The number format is set as with the key shown.
  s.out.str("");
  *s.console.out << 2.5;
  EXPECT_EQ(s.out.str(), "2.500");

  // The same key with the keys not hidden.
  Screen shown;
  show_key(shown.console, key);
  // Two blanks follow "clave3:", one from the label and one that is the key itself.
  EXPECT_NE(shown.out.str().find("clave1: uno\nclave2: \nclave3:  \n"),
            std::string::npos);
  EXPECT_NE(shown.out.str().find("engorde: 1230000000\ndesorden: "
                                 "-3140000000.110\n"),
            std::string::npos);
}

TEST(ShowKey, ReadBackValues) {
  Screen s;
  MasterKey key;
  key.fattening = 1230000000;
  key.disorder = 3140000000.01;
  show_key(s.console, key);
  const std::string text = s.out.str();
  EXPECT_NE(text.find("engorde: 1230000000\n"), std::string::npos);
  EXPECT_NE(text.find("desorden: 3140000000.010\n"), std::string::npos);
  s.out.str("");
  key.disorder = 3140000000.11;
  key.fattening = 2.5;  // no decimals: rounds like printf, to even
  show_key(s.console, key);
  EXPECT_NE(s.out.str().find("engorde: 2\ndesorden: 3140000000.110\n"),
            std::string::npos);
}

TEST(DisorderHint, TypedNumbers) {
  struct Case {
    double disorder;
    std::int32_t point;
    std::string text;
  };
  // The point counts the digits before the decimal point: 3 splits 2500000000 into 250 and
  // 0000000, 0 puts all ten after it, and -1 adds one zero first.
  const Case cases[] = {
      {3.14, 1, "+3.140000000"},   {-250, 3, "-250.0000000"},
      {0.5, 0, "+.5000000000"},    {1234567890, 10, "+1234567890."},
      {0.05, -1, "+.05000000000"},
  };
  for (const Case& c : cases) {
    MasterKey key = typed_key(c.disorder);
    key.disorder_point = c.point;
    EXPECT_EQ(disorder_hint_text(key), c.text) << c.disorder;
    Screen s;
    show_disorder_hint(s.console, key);
    EXPECT_EQ(s.out.str(),
              "\nRequerde que El Numero De DESORDEN Seria Introducido Como _:" +
                  c.text)
        << c.disorder;
  }
}

TEST(DisorderHint, WidePointPositionHasLeadingBlank) {
  MasterKey key = typed_key(123456789012.0);
  // Only ten digits are kept: 1234567890 is followed by 12 - 10 = 2 zeros, so the final 12 of the
  // number shows as 00.
  key.disorder_point = 12;
  Screen s;
  show_disorder_hint(s.console, key);
  EXPECT_EQ(s.out.str(),
            "\n Requerde que El Numero De DESORDEN Seria Introducido Como _:"
            "+123456789000.");
}

TEST(DisorderHint, KeyReadBackFromTheBook) {
  // Stored digits with the sign digit and point as decimals.
  MasterKey key;
  key.disorder = 3140000000.11;
  key.disorder_sign = 1;
  key.disorder_point = 1;
  EXPECT_EQ(disorder_hint_text(key), "-3.140000000");
  key.disorder = 5000000000.1;
  // The number itself is positive here; the minus in the hint comes from this field alone.
  key.disorder_sign = 1;
  key.disorder_point = -1;
  EXPECT_EQ(disorder_hint_text(key), "-.05000000000");
  // The decimals must not round the ten nines up into an eleventh digit.
  key.disorder = 9999999999.01;
  key.disorder_sign = 0;
  key.disorder_point = 10;
  EXPECT_EQ(disorder_hint_text(key), "+9999999999.");
}

}  // namespace

}  // namespace tarvosen
