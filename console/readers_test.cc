/*
 * Drives the console readers over typed text held in memory and checks the value returned, the
 * refusals written and whether console.ended is set. Most tests build a Typed from a string and
 * call several readers in turn on its console, so an expectation depends on what the calls before
 * it left pending. Two local stream buffers serve where a string will not do: one makes up very
 * long input as it is read, the other shows when output is really flushed.
 */
#include "console/readers.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <locale>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "console/cp1252_translation.h"
#include "console/typed_input_test_support.h"

namespace tarvosen {

namespace {

// Compared byte for byte, leading blank and final line break included, so a change of wording in
// the readers has to be repeated here.
const std::string kIntegerRefusal =
    " por favor introduzca un numero Entero de nuevo\n";
const std::string kDecimalRefusal =
    " por favor introduzca un numero +-decimal de nuevo\n";

// One whole refusal with the refused word in it. Joining several gives the output expected when
// words are refused one after the other.
std::string refusal(const std::string& word, const std::string& again) {
  return "\nesto no es un numero : " + word + again;
}

TEST(ReadInteger, AcceptsLeadingNumbersAndRefusesOthers) {
  struct Case {
    std::string input;
    std::int32_t value;
    std::string written;
  };
  // "3,14" stops at the comma and gives 3. 2147483648 is one above the largest value, so it is
  // refused and the next word, 4, is taken. The smallest value is written as a subtraction because
  // 2147483648, before its minus is applied, does not fit in a 32-bit int.
  const Case cases[] = {
      {"12abc\n", 12, ""},
      {"3,14\n", 3, ""},
      {"-7\n", -7, ""},
      {"+9\n", 9, ""},
      {"2147483647\n", 2147483647, ""},
      {"-2147483648\n", -2147483647 - 1, ""},
      {"0 -3\n", -3, refusal("0", kIntegerRefusal)},
      {"abc\n5\n", 5, refusal("abc", kIntegerRefusal)},
      {"x12 8\n", 8, refusal("x12", kIntegerRefusal)},
      {"2147483648 4\n", 4, refusal("2147483648", kIntegerRefusal)},
      {"99999999999999999999999 4\n", 4,
       refusal("99999999999999999999999", kIntegerRefusal)},
      {"- 6\n", 6, refusal("-", kIntegerRefusal)},
  };
  for (const Case& c : cases) {
    Typed t(c.input);
    EXPECT_EQ(read_integer(t.console), c.value) << c.input;
    EXPECT_EQ(t.out.str(), c.written) << c.input;
    EXPECT_FALSE(t.console.ended) << c.input;
  }
}

TEST(ReadDecimal, AcceptsLeadingNumbersAndRefusesOthers) {
  struct Case {
    std::string input;
    double value;
    std::string written;
  };
  // An exponent without digits is left out, so "7e" gives 7. "1e999" is too large and "1e-999" too
  // small for a double, and both are refused as 0.0 is. The words inf and nan do not count as
  // numbers.
  const Case cases[] = {
      {"3,14\n", 3.0, ""},
      {"1e3\n", 1000.0, ""},
      {"-2.5\n", -2.5, ""},
      {".5\n", 0.5, ""},
      {"5.\n", 5.0, ""},
      {"2.5e-2x\n", 0.025, ""},
      {"7e\n", 7.0, ""},
      {"+3.25E+2\n", 325.0, ""},
      {"3.14\n", 3.14, ""},
      {"0.0 2\n", 2.0, refusal("0.0", kDecimalRefusal)},
      {"abc\n1\n", 1.0, refusal("abc", kDecimalRefusal)},
      {"1e999 6\n", 6.0, refusal("1e999", kDecimalRefusal)},
      {"1e-999 6\n", 6.0, refusal("1e-999", kDecimalRefusal)},
      {". 6\n", 6.0, refusal(".", kDecimalRefusal)},
      {"inf nan 6\n", 6.0,
       refusal("inf", kDecimalRefusal) + refusal("nan", kDecimalRefusal)},
  };
  for (const Case& c : cases) {
    Typed t(c.input);
    // Compared exactly: "3.14" has to give the very double that the literal 3.14 gives.
    EXPECT_EQ(read_decimal(t.console), c.value) << c.input;
    EXPECT_EQ(t.out.str(), c.written) << c.input;
  }
}

// A numeric punctuation with a comma as decimal point and grouping.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character of value 3 means groups of three digits, so a stream that used this facet would
  // write 1234567 as 1.234.567.
  std::string do_grouping() const override { return "\3"; }
};

TEST(ReadDecimal, DoesNotDependOnTheLocale) {
  // Neither a comma locale for the streams nor (where installed) one for
  // the C library changes how "2.5" reads or how whole numbers are written.
  const std::locale saved_global =
      std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  // A later setlocale call may overwrite the text this pointer refers to, so the name is copied
  // before the locale is changed.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved_c = previous != nullptr ? previous : "C";
  // A locale that is not installed gives null and changes nothing. If neither is there, only the
  // stream half of the test has any effect.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    std::setlocale(LC_NUMERIC, "es_ES.UTF-8");
  }
  // A stream takes the global locale when it is constructed, so both streams must be made after
  // the global one was replaced.
  std::istringstream in("2.5 3,5\n");
  std::ostringstream out;
  Console console = make_console(in, out);
  EXPECT_EQ(read_decimal(console), 2.5);
  // A parser that followed the comma locale would give 3.5 here.
  EXPECT_EQ(read_decimal(console), 3.0);
  write_number(console, 1234567);
  EXPECT_EQ(out.str(), "1234567");
  // Both locales belong to the whole process, so they are put back for the tests that run later.
  std::setlocale(LC_NUMERIC, saved_c.c_str());
  std::locale::global(saved_global);
}

TEST(LeadingNumbers, ParseOnlyTheLeadingPart) {
  EXPECT_EQ(leading_integer(""), 0);
  EXPECT_EQ(leading_integer("1"), 1);
  // The explicit length keeps the zero character in the text, where parsing has to stop.
  EXPECT_EQ(leading_integer(std::string("1\0", 2)), 1);
  EXPECT_EQ(leading_integer("-1"), -1);
  EXPECT_EQ(leading_integer("11"), 11);
  // Blanks are not skipped here, unlike in strtol, so a leading blank means no number at all.
  EXPECT_EQ(leading_integer(" 5"), 0);
  EXPECT_EQ(leading_decimal("3140000000.11"), 3140000000.11);
  EXPECT_EQ(leading_decimal(std::string("3140000000.1-1\0", 15)), 3140000000.1);
  EXPECT_EQ(leading_decimal("1230000000"), 1230000000.0);
  EXPECT_EQ(leading_decimal("-"), 0.0);
  // Overflow gives an infinity that keeps its sign, not 0. Refusing such a value is left to
  // read_decimal.
  EXPECT_TRUE(std::isinf(leading_decimal("-1e400")));
  EXPECT_LT(leading_decimal("-1e400"), 0);
}

TEST(ReadAnswer, TakesFirstLetterAndDiscardsTheRestOfItsLine) {
  Typed t("si claro\notra linea\n");
  EXPECT_EQ(read_answer(t.console), 's');
  // read_answer has already taken the line break of "si claro", so read_line finds no begun line
  // to drop and returns the next one whole.
  EXPECT_EQ(read_line(t.console), "otra linea");
  EXPECT_EQ(read_word(t.console), "");
  EXPECT_TRUE(t.console.ended);
  EXPECT_EQ(t.out.str(), "");
}

TEST(ReadAnswer, LastAnswerWithoutLineBreakStillCounts) {
  Typed t("s");
  EXPECT_EQ(read_answer(t.console), 's');
  // Reaching the end while taking a character does not set ended. The next read, which finds
  // nothing, does.
  EXPECT_FALSE(t.console.ended);
  EXPECT_EQ(read_answer(t.console), '\0');
  EXPECT_TRUE(t.console.ended);
}

TEST(ReadLine, EmptyLineGivesEmptyText) {
  Typed t("\nsiguiente\n");
  EXPECT_EQ(read_line(t.console), "");
  EXPECT_FALSE(t.console.ended);
  EXPECT_EQ(read_line(t.console), "siguiente");
}

TEST(ReadLine, KeepsBlanksAndCutsAt63) {
  const std::string long_line(70, 'x');
  Typed t("  con  blancos \n" + long_line + "\nfin\n");
  EXPECT_EQ(read_line(t.console), "  con  blancos ");
  // The seven characters beyond the cut must be dropped with their line, or the next read would
  // return them instead of "fin".
  EXPECT_EQ(read_line(t.console), std::string(63, 'x'));
  EXPECT_EQ(read_line(t.console), "fin");
}

TEST(ReadLine, CrLfLineEnds) {
  Typed t("uno\r\n\r\n" + std::string(63, 'y') + "\r\nnombre resto\r\n\r\n");
  EXPECT_EQ(read_line(t.console), "uno");
  EXPECT_EQ(read_line(t.console), "");
  EXPECT_EQ(read_line(t.console), std::string(63, 'y'));
  EXPECT_EQ(read_word(t.console), "nombre");
  // Drops " resto" with its CR LF, then reads the following CR LF as an empty line. That line
  // exists, so ended stays false.
  EXPECT_EQ(read_line(t.console), "");
  EXPECT_FALSE(t.console.ended);
}

TEST(ReadLine, AfterWordOnSameLineDropsOnlyThatLine) {
  // A word answer, then a line: the rest of the word's line is dropped and
  // the next line is read.
  Typed t("nombre con resto\nclave uno\nclave dos\n");
  EXPECT_EQ(read_word(t.console), "nombre");
  EXPECT_EQ(read_line(t.console), "clave uno");
  EXPECT_EQ(read_line(t.console), "clave dos");
}

TEST(ReadLine, TypedAheadLinesSurvive) {
  // Lines read one after the other: none is lost to discarding.
  Typed t("a\nb\n\nc\n");
  EXPECT_EQ(read_line(t.console), "a");
  EXPECT_EQ(read_line(t.console), "b");
  EXPECT_EQ(read_line(t.console), "");
  EXPECT_EQ(read_line(t.console), "c");
  // An empty line and the end of input both give an empty text. Only ended tells them apart.
  EXPECT_EQ(read_line(t.console), "");
  EXPECT_TRUE(t.console.ended);
}

TEST(ReadLine, LastLineWithoutLineBreak) {
  Typed t("ultima");
  EXPECT_EQ(read_line(t.console), "ultima");
  EXPECT_FALSE(t.console.ended);
  EXPECT_EQ(read_line(t.console), "");
  EXPECT_TRUE(t.console.ended);
}

TEST(ReadWord, SkipsBlanksAndLeavesTheRestPending) {
  // The limit is asked of the system rather than written as a number, so the words below sit
  // exactly at it and one character above it.
  const std::size_t longest = longest_file_name();
  Typed t("  \t\n  uno\tdos\n" + std::string(400, 'w') + " " +
          std::string(longest, 'v') + " " + std::string(longest + 1, 'u') +
          " tres");
  EXPECT_EQ(read_word(t.console), "uno");
  EXPECT_EQ(read_word(t.console), "dos");
  // Longer than a name field, or as long as the system takes: whole.
  EXPECT_EQ(read_word(t.console), std::string(400, 'w'));
  const CountedWord longest_word = read_counted_word(t.console);
  EXPECT_EQ(longest_word.text, std::string(longest, 'v'));
  EXPECT_EQ(longest_word.length, longest);
  // Longer than the system takes: its beginning, and its whole length.
  const CountedWord longer = read_counted_word(t.console);
  EXPECT_EQ(longer.text, std::string(longest, 'u'));
  EXPECT_EQ(longer.length, longest + 1);
  EXPECT_EQ(read_word(t.console), "tres");
  EXPECT_FALSE(t.console.ended);
  EXPECT_EQ(read_word(t.console), "");
  EXPECT_TRUE(t.console.ended);
}

// Input made up as it is read, in pieces of 64 KiB: runs of one character
// far longer than any buffer, each run followed by its own tail text.
class RunsSource : public std::streambuf {
 public:
  struct Run {
    char c;
    std::size_t count;
    std::string tail;
  };
  explicit RunsSource(std::vector<Run> runs) : runs_(std::move(runs)) {}

 protected:
  // Called when the piece before is used up. Serves a run in pieces of at most 65536 characters,
  // then its tail, then goes on to the next run. A run of 20,000,000 comes as 305 full pieces and
  // one of 11,520.
  int_type underflow() override {
    while (index_ < runs_.size()) {
      Run& run = runs_[index_];
      if (run.count > 0) {
        const std::size_t n = std::min<std::size_t>(run.count, 65536);
        piece_.assign(n, run.c);
        run.count -= n;
      } else if (!run.tail.empty()) {
        piece_.swap(run.tail);
        // After the swap the tail holds the characters of the piece before. Without this they
        // would be served again as a tail.
        run.tail.clear();
      } else {
        ++index_;
        continue;
      }
      // The stream reads straight from piece_, so piece_ may change only here, once all of it has
      // been taken.
      setg(piece_.data(), piece_.data(), piece_.data() + piece_.size());
      // The conversion keeps a character of value 0xFF from being taken for the end of input.
      return traits_type::to_int_type(*gptr());
    }
    return traits_type::eof();
  }

 private:
  std::vector<Run> runs_;
  std::size_t index_ = 0;
  std::string piece_;
};

TEST(Readers, WordsAndLinesOfAnyLengthKeepABoundedPart) {
  constexpr std::size_t kHuge = 20'000'000;
  RunsSource source(
      {{'a', kHuge, " fin\n"}, {'b', kHuge, "\nclave\n"}, {'c', kHuge, ""}});
  std::istream in(&source);
  std::ostringstream out;
  Console console = make_console(in, out);
  const CountedWord huge = read_counted_word(console);
  EXPECT_EQ(huge.text, std::string(longest_file_name(), 'a'));
  EXPECT_EQ(huge.length, kHuge);
  EXPECT_EQ(read_word(console), "fin");
  // The line break after "fin" is still pending. read_line drops it first, then keeps 63
  // characters of the huge line and discards the rest.
  EXPECT_EQ(read_line(console), std::string(63, 'b'));
  EXPECT_EQ(read_line(console), "clave");
  // A last word without an end.
  EXPECT_EQ(read_word(console), std::string(longest_file_name(), 'c'));
  EXPECT_FALSE(console.ended);
  EXPECT_EQ(read_word(console), "");
  EXPECT_TRUE(console.ended);
  EXPECT_EQ(out.str(), "");
}

TEST(ReadLine, CrLfEndAroundTheCut) {
  // 63 characters and CR LF keep the 63; 64 and CR LF, or a CR inside the
  // line, are cut to 63 like any longer line.
  struct Case {
    std::string line;
    std::string kept;
  };
  // A CR is dropped only right before the line break. In the row ending in "\ry" it is the 63rd
  // character of the line, so it is kept and the y is cut.
  const Case cases[] = {
      {std::string(62, 'x') + "\r", std::string(62, 'x')},
      {std::string(63, 'x') + "\r", std::string(63, 'x')},
      {std::string(64, 'x') + "\r", std::string(63, 'x')},
      {std::string(62, 'x') + "\ry", std::string(62, 'x') + "\r"},
      {std::string(100, 'x') + "\r", std::string(63, 'x')},
  };
  for (const Case& c : cases) {
    Typed t(c.line + "\nsiguiente\n");
    EXPECT_EQ(read_line(t.console), c.kept) << c.line.size();
    EXPECT_EQ(read_line(t.console), "siguiente") << c.line.size();
  }
}

// On translated input a marked character counts as one, whatever the
// bytes it carries: a long line keeps 63 whole characters, never part of
// one, and a mark that carries nothing (a byte below 0x80 follows) is one
// character by itself.
TEST(ReadLine, CountsAMarkedCharacterAsOne) {
  auto repeated = [](const std::string& utf8, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += utf8;
    return text;
  };
  struct Case {
    std::string line;  // as UTF-8
    std::string kept;
  };
  const std::string emoji = "\xF0\x9F\x98\x80";
  // In the mixed row 62 letters and the emoji make 63, so only the b is cut. In the last row 40
  // marks leave room for 23 of the 30 letters.
  const Case cases[] = {
      {repeated(emoji, 70), repeated(emoji, 63)},
      {repeated("\xE6\x97\xA5", 70), repeated("\xE6\x97\xA5", 63)},  // CJK
      {repeated("\xD0\xBF", 70), repeated("\xD0\xBF", 63)},          // Cyrillic
      {repeated("\xFF", 70), repeated("\xFF", 63)},                  // no UTF-8
      {std::string(62, 'a') + emoji + "b", std::string(62, 'a') + emoji},
      {repeated("\xC2\x81", 40) + repeated("x", 30),  // a mark itself
       repeated("\xC2\x81", 40) + repeated("x", 23)},
  };
  for (const Case& c : cases) {
    Typed t(utf8_to_cp1252(c.line) + "\nsiguiente\n");
    // Set by hand because the text was translated above. Without it the reader would not know that
    // a mark and its bytes are one character.
    t.console.input_translated = true;
    EXPECT_EQ(read_line(t.console), utf8_to_cp1252(c.kept)) << c.line;
    EXPECT_EQ(read_line(t.console), "siguiente") << c.line;
  }
}

TEST(ReadWord, KeepsWindows1252Bytes) {
  // The literal is split because a hex escape takes in every hex digit that follows: the a after
  // \xF1 would become part of it.
  Typed t(
      "\xA1"
      "ma\xF1"
      "ana\n");
  EXPECT_EQ(read_word(t.console),
            "\xA1"
            "ma\xF1"
            "ana");
}

TEST(ReadCharacter, LeavesTheRestOfTheWordPending) {
  Typed t("\n  no\n");
  EXPECT_EQ(read_character(t.console), 'n');
  // The o left by read_character is the first character of what is pending, and read_answer then
  // drops the rest of that line.
  EXPECT_EQ(read_answer(t.console), 'o');
  EXPECT_EQ(read_character(t.console), '\0');
  EXPECT_TRUE(t.console.ended);
}

TEST(WaitForEnter, AfterWordNeedsOneMoreEnter) {
  Typed t("palabra resto\n\nsiguiente\n");
  EXPECT_EQ(read_word(t.console), "palabra");
  // Drops " resto" with its line break, then takes the empty line as the Enter waited for.
  wait_for_enter(t.console);
  EXPECT_EQ(read_word(t.console), "siguiente");
}

TEST(WaitForEnter, AtLineStartTakesOneLine) {
  Typed t("\nsiguiente\n");
  // No line was begun, so nothing is dropped first and the empty line itself is the Enter.
  // Dropping a line here as well would lose "siguiente".
  wait_for_enter(t.console);
  EXPECT_EQ(read_word(t.console), "siguiente");
  EXPECT_FALSE(t.console.ended);
}

TEST(DiscardLine, OnlyWhenALineWasBegun) {
  Typed t("uno dos\ntres\n");
  discard_line(t.console);  // nothing read yet: nothing dropped
  EXPECT_EQ(read_word(t.console), "uno");
  discard_line(t.console);
  discard_line(t.console);  // the second call finds the line start
  EXPECT_EQ(read_word(t.console), "tres");
}

TEST(RecoverInput, ClearsAFailedStateAndDropsThePendingLine) {
  Typed t("uno resto\ndos\n");
  EXPECT_EQ(read_word(t.console), "uno");
  // Stands for a read that failed. The next reader has to clear the state and drop " resto", so it
  // returns "dos".
  t.in.setstate(std::ios::failbit);
  EXPECT_EQ(read_word(t.console), "dos");
  EXPECT_FALSE(t.console.ended);
}

TEST(EndOfInput, EveryReaderReturnsAtOnce) {
  {
    Typed t("");
    EXPECT_EQ(read_word(t.console), "");
    EXPECT_TRUE(t.console.ended);
  }
  {
    // Blanks and line breaks alone hold no word, so skipping them runs into the end of input.
    Typed t("   \n\t ");
    EXPECT_EQ(read_answer(t.console), '\0');
    EXPECT_TRUE(t.console.ended);
  }
  {
    Typed t("");
    EXPECT_EQ(read_line(t.console), "");
    EXPECT_TRUE(t.console.ended);
  }
  {
    Typed t("0 abc");  // refused words, then the end: no endless asking
    EXPECT_EQ(read_integer(t.console), 0);
    EXPECT_TRUE(t.console.ended);
    EXPECT_EQ(t.out.str(),
              refusal("0", kIntegerRefusal) + refusal("abc", kIntegerRefusal));
  }
  {
    // The only word is refused as zero. The search for another meets the end and returns 0.0 with
    // ended set.
    Typed t("0.0\n");
    EXPECT_EQ(read_decimal(t.console), 0.0);
    EXPECT_TRUE(t.console.ended);
  }
  {
    Typed t("");
    EXPECT_EQ(read_character(t.console), '\0');
    EXPECT_TRUE(t.console.ended);
  }
  {
    Typed t("palabra");
    EXPECT_EQ(read_word(t.console), "palabra");
    // The word had no line break after it, so no further line can come and the wait ends at once.
    wait_for_enter(t.console);
    EXPECT_TRUE(t.console.ended);
  }
  {
    // Once ended, readers do not touch the stream again.
    Typed t("");
    read_word(t.console);
    EXPECT_EQ(read_integer(t.console), 0);
    EXPECT_EQ(read_decimal(t.console), 0.0);
    recover_input(t.console);
    discard_line(t.console);
    EXPECT_TRUE(t.console.ended);
  }
}

// An output buffer that passes its bytes on only when flushed.
class HeldOutput : public std::streambuf {
 public:
  // The put area holds 256 bytes and overflow is not overridden, so a test must write less than
  // that between flushes.
  HeldOutput() { setp(held_, held_ + sizeof held_); }
  std::string flushed;

 protected:
  // Reached through the flush of the stream. Adds the held bytes to flushed and empties the put
  // area, so no byte is passed on twice.
  int sync() override {
    flushed.append(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(held_, held_ + sizeof held_);
    return 0;
  }

 private:
  char held_[256];
};

TEST(Readers, FlushThePromptBeforeWaiting) {
  HeldOutput held;
  std::ostream out(&held);
  std::istringstream in("x\ny\n");
  Console console = make_console(in, out);
  write_text(console, "prompt: ");
  EXPECT_EQ(held.flushed, "");
  read_word(console);
  // The text must be out by the time the read returns, since a user cannot answer a prompt that is
  // still held in the buffer.
  EXPECT_EQ(held.flushed, "prompt: ");
  write_text(console, "otra: ");
  read_line(console);
  EXPECT_EQ(held.flushed, "prompt: otra: ");
}

}  // namespace

}  // namespace tarvosen
