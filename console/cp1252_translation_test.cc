#include "console/cp1252_translation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace tarvosen {

namespace {

struct ByteCase {
  std::string cp1252;
  std::string utf8;
};

// Golden pairs, written as bytes.
const std::vector<ByteCase> kPairs = {
    {"\xA1", "\xC2\xA1"},      // inverted exclamation mark
    {"\xF1", "\xC3\xB1"},      // n with tilde
    {"\xD1", "\xC3\x91"},      // N with tilde
    {"\xBF", "\xC2\xBF"},      // inverted question mark
    {"\x80", "\xE2\x82\xAC"},  // euro sign
    {"\x9F", "\xC5\xB8"},      // Y with diaeresis
    {"\x8A", "\xC5\xA0"},      // S with caron
    {"\x99", "\xE2\x84\xA2"},  // trade mark sign
    {"\x8F", "\xC2\x8F"},      // undefined: the control of that number
    {"\x90", "\xC2\x90"},
    {"\x9D", "\xC2\x9D"},
    {"\xA0", "\xC2\xA0"},
    {"\xFF", "\xC3\xBF"},
    {"abc XYZ 09\n", "abc XYZ 09\n"},
    {"", ""},
    {std::string("\0", 1), std::string("\0", 1)},
    {"contrase\xF1"
     "a",
     "contrase\xC3\xB1"
     "a"},
    {"\xA1"
     "ATENCION!",
     "\xC2\xA1"
     "ATENCION!"},
};

TEST(Cp1252Translation, GoldenPairsBothWays) {
  for (const ByteCase& c : kPairs) {
    EXPECT_EQ(cp1252_to_utf8(c.cp1252), c.utf8) << c.utf8;
    EXPECT_EQ(utf8_to_cp1252(c.utf8), c.cp1252) << c.utf8;
  }
}

// Every byte but the two marks.
std::string every_plain_byte() {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != 0x81 && b != 0x8D) all.push_back(static_cast<char>(b));
  }
  return all;
}

TEST(Cp1252Translation, EveryByteRoundTrips) {
  const std::string all = every_plain_byte();
  const std::string utf8 = cp1252_to_utf8(all);
  EXPECT_EQ(utf8_to_cp1252(utf8), all);
  // 128 ASCII bytes, 96 two-byte forms from 0xA0 up, and the 0x80..0x9F
  // row: 3 undefined and 10 letters and accents in two bytes (f with hook,
  // S/s, Z/z with caron, OE/oe, Y with diaeresis, circumflex, small tilde),
  // 17 signs in three bytes.
  EXPECT_EQ(utf8.size(), 128u + 96u * 2u + 3u * 2u + 10u * 2u + 17u * 3u);
}

TEST(Cp1252Translation, MarkBytesOnTheirOwnShowAsTheirControls) {
  // In text that was not typed (a key book read back) the mark bytes show
  // as the control characters of their number, unless a byte from 0x80 up
  // follows that they could mark.
  const std::vector<ByteCase> cases = {
      {"\x81", "\xC2\x81"},
      {"\x8D", "\xC2\x8D"},
      {"\x81"
       "a",
       "\xC2\x81"
       "a"},
      {"\x8D"
       "a",
       "\xC2\x8D"
       "a"},
      {"\x81\xF1", "\xC2\x81\xC3\xB1"},  // no UTF-8 character follows
      {"\x81\xC3\xB1", "\xC2\x81\xC3\x83\xC2\xB1"},  // n tilde is never marked
  };
  for (const ByteCase& c : cases) {
    EXPECT_EQ(cp1252_to_utf8(c.cp1252), c.utf8)
        << testing::PrintToString(c.cp1252);
  }
}

TEST(Cp1252Translation, TableIsAFunctionBothWays) {
  for (int b = 0; b < 256; ++b) {
    const char32_t c = cp1252_code_point(static_cast<unsigned char>(b));
    EXPECT_EQ(cp1252_byte_of(c), b) << b;
  }
  EXPECT_EQ(cp1252_byte_of(0x0100), -1);
  EXPECT_EQ(cp1252_byte_of(0x0080),
            -1);  // U+0080 has no byte: 0x80 is the euro
  EXPECT_EQ(cp1252_byte_of(0x20AC), 0x80);
}

TEST(Cp1252Translation, UnrepresentableAndInvalidInputArrivesMarked) {
  // M: a character without a Windows-1252 form, its UTF-8 bytes follow.
  // S: a byte that was no part of a character follows.
  const std::string M = "\x81";
  const std::string S = "\x8D";
  const std::vector<ByteCase> cases = {
      {M + "\xE4\xB8\xAD", "\xE4\xB8\xAD"},          // a CJK character
      {M + "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // an emoji
      {M + "\xC2\x80", "\xC2\x80"},  // U+0080: 0x80 is taken by the euro
      {M + "\xC4\x80", "\xC4\x80"},  // A with macron
      {M + "\xC2\x81", "\xC2\x81"},  // the controls of the mark bytes
      {M + "\xC2\x8D", "\xC2\x8D"},
      {"\x8F", "\xC2\x8F"},  // another undefined byte is plain
      {"a" + M +
           "\xD0\xBF"
           "b",
       "a\xD0\xBF"
       "b"},                 // Cyrillic pe
      {S + "\x80", "\x80"},  // stray continuation byte
      {S + "\xBF" + S + "\xBF", "\xBF\xBF"},
      {S + "\xC3"
           "a",
       "\xC3"
       "a"},                 // lead byte without its continuation
      {S + "\xC3", "\xC3"},  // cut off at the end
      {S + "\xE2" + S + "\x82",
       "\xE2\x82"},  // three-byte form cut off at the end
      {S + "\xE2" + S +
           "\x82"
           "x",
       "\xE2\x82x"},
      {S + "\xC0" + S + "\xAF", "\xC0\xAF"},  // overlong slash
      {S + "\xE0" + S + "\x80" + S + "\xAF", "\xE0\x80\xAF"},
      {S + "\xED" + S + "\xA0" + S + "\x80", "\xED\xA0\x80"},  // surrogate
      {S + "\xF4" + S + "\x90" + S + "\x80" + S + "\x80", "\xF4\x90\x80\x80"},
      {S + "\xFF", "\xFF"},
      {S + "\xF5", "\xF5"},
      {S + "\xE6" + M + "\xE6\x97\xA5",
       "\xE6\xE6\x97\xA5"},  // bad lead, then a character
      {"\xF1" + S + "\xC3\xF1", "\xC3\xB1\xC3\xC3\xB1"},
  };
  for (const ByteCase& c : cases) {
    EXPECT_EQ(utf8_to_cp1252(c.utf8), c.cp1252)
        << testing::PrintToString(c.utf8);
    // Marked text gives the typed bytes back, whatever they were.
    EXPECT_EQ(cp1252_to_utf8(c.cp1252), c.utf8)
        << testing::PrintToString(c.utf8);
  }
}

TEST(Cp1252Translation, AnyTypedBytesComeBackFromTheirTranslation) {
  // What a UTF-8 terminal hands in, valid or not, is kept exactly: a typed
  // file name always reaches the disk as its own bytes.
  std::mt19937 random(20240612);
  for (int round = 0; round < 500; ++round) {
    std::string typed(random() % 64, '\0');
    for (char& c : typed) c = static_cast<char>(random() & 0xFF);
    EXPECT_EQ(cp1252_to_utf8(utf8_to_cp1252(typed)), typed)
        << testing::PrintToString(typed);
  }
  // Mostly well-formed text with characters of every length.
  const std::vector<std::string> pieces = {"a",
                                           "\xC3\xB1",
                                           "\xE2\x82\xAC",
                                           "\xE6\x97\xA5",
                                           "\xF0\x9F\x98\x80",
                                           "\xD0\xBF",
                                           "\xC2\x81",
                                           "\xFF"};
  for (int round = 0; round < 500; ++round) {
    std::string typed;
    for (int k = random() % 12; k > 0; --k)
      typed += pieces[random() % pieces.size()];
    EXPECT_EQ(cp1252_to_utf8(utf8_to_cp1252(typed)), typed)
        << testing::PrintToString(typed);
  }
}

TEST(Cp1252Translation, CharacterSplitBetweenPiecesIsKept) {
  const std::string text =
      "a\xC3\xB1"
      "b\xE2\x82\xAC"
      "c\xC2\xA1";
  const std::string expected =
      "a\xF1"
      "b\x80"
      "c\xA1";
  // Every way of cutting the text in two, and one piece per byte.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8Decoder decoder;
    std::string out;
    decode_utf8_piece(decoder, std::string_view(text).substr(0, cut), out);
    decode_utf8_piece(decoder, std::string_view(text).substr(cut), out);
    finish_utf8_decoding(decoder, out);
    EXPECT_EQ(out, expected) << cut;
  }
  Utf8Decoder decoder;
  std::string out;
  for (char c : text) decode_utf8_piece(decoder, std::string_view(&c, 1), out);
  finish_utf8_decoding(decoder, out);
  EXPECT_EQ(out, expected);
}

TEST(Cp1252Translation, RandomTextsRoundTrip) {
  const std::string plain = every_plain_byte();
  std::mt19937 random(20240611);
  for (int round = 0; round < 200; ++round) {
    std::string text(random() % 300, '\0');
    for (char& c : text) c = plain[random() % plain.size()];
    EXPECT_EQ(utf8_to_cp1252(cp1252_to_utf8(text)), text);
  }
}

TEST(Cp1252Translation, LocaleDecision) {
  struct LocaleCase {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  const std::vector<LocaleCase> cases = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "es_ES.utf8", true},
      {nullptr, nullptr, "es_ES.Utf-8", true},
      {nullptr, nullptr, "es_ES.UTF8", true},
      {nullptr, nullptr, "es_ES.ISO-8859-1", false},
      {nullptr, nullptr, "C", false},
      {"C", nullptr, "C.UTF-8", false},     // LC_ALL decides first
      {"", nullptr, "C.UTF-8", true},       // an empty value counts as unset
      {nullptr, "en_US.UTF-8", "C", true},  // then LC_CTYPE
      {nullptr, "POSIX", "en_US.UTF-8", false},
      {"es_ES.UTF-8", "C", "C", true},
      {nullptr, "", "", false},
  };
  for (const LocaleCase& c : cases) {
    EXPECT_EQ(locale_uses_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-")
        << " " << (c.lang ? c.lang : "-");
  }
}

// A source that hands out its text a few bytes at a time, as a terminal hands
// out one typed line at a time, and counts how often it was asked.
class TricklingSource : public std::streambuf {
 public:
  TricklingSource(std::string text, std::size_t step)
      : text_(std::move(text)), step_(step) {}
  int refills = 0;

 protected:
  int_type underflow() override {
    if (position_ >= text_.size()) return traits_type::eof();
    const std::size_t n = std::min(step_, text_.size() - position_);
    chunk_ = text_.substr(position_, n);
    position_ += n;
    ++refills;
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string text_;
  std::size_t step_;
  std::size_t position_ = 0;
  std::string chunk_;
};

// A sink that records, at each flush, what had reached it.
class RecordingSink : public std::stringbuf {
 public:
  std::vector<std::string> at_sync;

 protected:
  int sync() override {
    at_sync.push_back(str());
    return 0;
  }
};

TEST(Cp1252TranslatingConsole, TranslatesBothWaysAndTiesInputToOutput) {
  // The process-wide translating streams are built once; this test is the
  // only one in this program that builds them.
  // The streams outlive the translating ones, which flush at process exit.
  static TricklingSource source(
      "contrase\xC3\xB1"
      "a\n\xE2\x82\xAC"
      "x\n\xC3",
      3);
  static RecordingSink sink;
  static std::istream in(&source);
  static std::ostream out(&sink);
  Console console = make_console(in, out);
  translate_console_for_utf8_terminal(console);
  ASSERT_NE(console.in, &in);
  ASSERT_NE(console.out, &out);
  std::istream* translated_in = console.in;
  std::ostream* translated_out = console.out;

  // Calling again changes nothing.
  translate_console_for_utf8_terminal(console);
  EXPECT_EQ(console.in, translated_in);
  EXPECT_EQ(console.out, translated_out);

  // A prompt is on the screen before the program waits for the answer.
  *console.out << "\xBF"
                  "Clave?_:";
  std::string word;
  *console.in >> word;
  ASSERT_FALSE(sink.at_sync.empty());
  EXPECT_EQ(sink.at_sync.back(),
            "\xC2\xBF"
            "Clave?_:");
  EXPECT_EQ(word,
            "contrase\xF1"
            "a");

  std::string line;
  std::getline(*console.in, line);
  EXPECT_EQ(line, "");
  std::getline(*console.in, line);
  EXPECT_EQ(line,
            "\x80"
            "x");
  // The line break was the last byte of a piece; looking ahead refills, and
  // the line break can still be put back. The last, unfinished character
  // arrives as a marked stray byte and then the input ends.
  EXPECT_EQ(console.in->peek(), 0x8D);
  EXPECT_TRUE(console.in->unget());
  EXPECT_EQ(console.in->get(), '\n');
  EXPECT_EQ(console.in->get(), 0x8D);
  EXPECT_EQ(console.in->get(), 0xC3);
  EXPECT_EQ(console.in->get(), std::char_traits<char>::eof());
  EXPECT_TRUE(console.in->eof());

  // Long output goes out whole and translated, in buffer-sized pieces.
  std::string long_text;
  for (int i = 0; i < 10000; ++i) long_text += "\xF1\xE1";
  *console.out << long_text << std::flush;
  const std::string expected_tail = cp1252_to_utf8(long_text);
  const std::string& all = sink.str();
  ASSERT_GE(all.size(), expected_tail.size());
  EXPECT_EQ(all.substr(all.size() - expected_tail.size()), expected_tail);

  // Marked characters show as typed, also when the end of the output
  // buffer cuts one, and before a flush.
  for (std::size_t before = 4090; before < 4100; ++before) {
    const std::size_t start = sink.str().size();
    *console.out << std::string(before, 'x')
                 << "\x81\xF0\x9F\x98\x80"
                    "y\x8D\xFF"
                 << std::flush;
    EXPECT_EQ(sink.str().substr(start), std::string(before, 'x') +
                                            "\xF0\x9F\x98\x80"
                                            "y\xFF")
        << before;
  }
  EXPECT_TRUE(console.input_translated);

  // Another console over other streams is left as it is.
  std::istringstream other_in("x");
  std::ostringstream other_out;
  Console other = make_console(other_in, other_out);
  translate_console_for_utf8_terminal(other);
  EXPECT_EQ(other.in, &other_in);
  EXPECT_EQ(other.out, &other_out);
}

// One direction only: piped input with a terminal for output. The check runs
// in a child process, because the translating streams are built once a
// process.
bool output_only_translation_holds() {
  static std::istringstream in(
      "a\xC3\xB1"
      "b\n");
  static RecordingSink sink;
  static std::ostream out(&sink);
  Console console = make_console(in, out);
  translate_console_for_utf8_terminal(console, false, true);
  if (console.in != &in || console.out == &out) return false;
  if (console.in->tie() != console.out) return false;
  *console.out << "\xBF"
                  "?";
  std::string word;
  *console.in >> word;  // the tie shows the prompt first
  return word ==
             "a\xC3\xB1"
             "b" &&
         sink.str() ==
             "\xC2\xBF"
             "?";
}

TEST(Cp1252TranslatingConsoleDeathTest, OutputOnlyLeavesInputBytesAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(output_only_translation_holds() ? 0 : 1),
              testing::ExitedWithCode(0), "");
}

TEST(TypedText, StorableUnlessMarkedOnATranslatedConsole) {
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  const std::string marked =
      utf8_to_cp1252("\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C");
  const std::string stray = utf8_to_cp1252("clave\xFF");
  // Input that is not translated is taken byte for byte: nothing is refused.
  EXPECT_TRUE(typed_text_storable(console, marked));
  EXPECT_TRUE(typed_text_storable(console, stray));
  console.input_translated = true;
  console.input_from_terminal = true;
  EXPECT_FALSE(typed_text_storable(console, marked));
  EXPECT_FALSE(typed_text_storable(console, stray));
  EXPECT_TRUE(typed_text_storable(console, utf8_to_cp1252("contrase\xC3\xB1"
                                                          "a \xE2\x82\xAC")));
  EXPECT_TRUE(typed_text_storable(console, ""));
  // Translated input from a pipe: nobody could answer again, so it is kept.
  console.input_from_terminal = false;
  EXPECT_TRUE(typed_text_storable(console, marked));
  EXPECT_TRUE(typed_text_storable(console, stray));
}

TEST(TypedText, KeptBytesOfTranslatedInput) {
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  struct Case {
    std::string came_in;  // the UTF-8 bytes that came in
    std::string kept;     // the Windows-1252 bytes kept
  };
  const Case cases[] = {
      {"contrase\xC3\xB1"
       "a",
       "contrase\xF1"
       "a"},
      {"\xE2\x82\xAC 1", "\x80 1"},                    // the euro sign
      {"clave \xE6\x97\xA5\xE6\x9C\xAC", "clave ??"},  // CJK: one ? each
      {"\xF0\x9F\x98\x80!", "?!"},                     // an emoji
      {"a\xFF"
       "b\xC3",
       "a\xFF"
       "b\xC3"},          // no UTF-8: as it came
      {"\xC2\x81", "?"},  // U+0081 has no glyph
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string held = utf8_to_cp1252(c.came_in);
    console.input_translated = true;
    EXPECT_EQ(stored_typed_text(console, held), c.kept) << c.came_in;
    std::string text = held;
    console.input_from_terminal = false;
    EXPECT_TRUE(keep_typed_text(console, text));
    EXPECT_EQ(text, c.kept);
    text = held;
    console.input_from_terminal = true;
    EXPECT_EQ(keep_typed_text(console, text), held == c.kept) << c.came_in;
    EXPECT_EQ(text, held == c.kept ? c.kept : held);
    // Input that is not translated is kept byte for byte.
    console.input_translated = false;
    EXPECT_EQ(stored_typed_text(console, held), held);
  }
}

TEST(TypedNameOnDisk, TypedWindows1252BecomesTheUtf8Name) {
  struct Case {
    std::string name;
    std::string on_disk;
  };
  const Case cases[] = {
      {"datos.txt", "datos.txt"},        // ASCII as it is
      {"a\xF1o.txt", "a\xC3\xB1o.txt"},  // typed "año"
      {"\xBF"
       "qu\xE9?",
       "\xC2\xBF"
       "qu\xC3\xA9?"},  // typed "¿qué?"
      // typed a, A with tilde, plus-minus, o: held names are always console
      // text, never taken for UTF-8 already
      {"a\xC3\xB1o.txt", "a\xC3\x83\xC2\xB1o.txt"},
      {"\x80", "\xE2\x82\xAC"},  // the euro sign
      // typed "日本.txt": two characters without a Windows-1252 form
      {"\x81\xE6\x97\xA5\x81\xE6\x9C\xAC.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"},
      {"\x3F\x3F.txt", "??.txt"},        // a name that is "??.txt"
      {"\xF1\x8D\xFF", "\xC3\xB1\xFF"},  // a byte that was no character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(typed_name_on_disk(c.name), c.on_disk) << c.name;
  }
  // A name from the command line or the disk, held as console text, opens
  // the file of its own bytes again, whatever they are.
  const std::string on_disk[] = {
      "pi\xC3\xB1"
      "a.txt",
      "a\xC3\x83\xC2\xB1o",
      "\xE6\x97\xA5\xE6\x9C\xAC.txt",
      "latin1_\xF1",
      "\xC3",
      "\xC2\x81\xC2\x8D\xC2\x80\xC2\x9D",
      "\x81\x8D\xFF\xFE",
      "\xE2\x82\xAC\xC5\xA0\xED\xA0\x80\xF4\x90\x80\x80",
      "plain"};
  for (const std::string& name : on_disk) {
    EXPECT_EQ(typed_name_on_disk(utf8_to_cp1252(name)), name) << name;
    // What the console shows of it is those bytes again.
    EXPECT_EQ(cp1252_to_utf8(utf8_to_cp1252(name)), name) << name;
  }
  EXPECT_EQ(utf8_to_cp1252("pi\xC3\xB1"
                           "a.txt"),
            "pi\xF1"
            "a.txt");
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));      // cut short
}

}  // namespace

}  // namespace tarvosen
