// Names and keys typed on a UTF-8 terminal with characters the key book
// cannot keep: asked for again there, never stored altered; piped input is
// taken byte for byte and asks nothing more.
#include <string>

#include <gtest/gtest.h>

#include "console/cp1252_translation.h"
#include "keybook/book_dialogues.h"
#include "keybook/dialogue_test_fixture.h"

namespace tarvosen {

namespace {

using namespace dialogue_test;

const std::string kRefusal =
    "\nError el texto lleva caracteres que el libro de claves no puede "
    "guardar (solo Windows-1252), introduzcalo de nuevo\n";

// What the terminal hands in, as UTF-8: "пароль", "日本", "año".
const std::string kCyrillic =
    "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C";
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC";
const std::string kYear = "a\xC3\xB1o";

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

TEST(UntranslatableText, TypedOnAUtf8TerminalIsAskedForAgain) {
  const std::string typed_utf8 = kCyrillic + "\ncasa\n" + "clave " + kJapanese +
                                 "\n" + kYear + "\n" + "\xFF\n" + kCyrillic +
                                 "\ndos\n3\n4\n5\n6\n7\n8\n9\n10\n123 3.14\n";
  ActiveKey active;
  const DialogueRun run =
      run_dialogue(utf8_to_cp1252(typed_utf8), [&](Console& c) {
        c.input_translated = true;
        c.input_from_terminal = true;
        enter_key_fields(c, active);
      });
  EXPECT_EQ(active.key.name, "casa");
  EXPECT_EQ(active.key.key1, "a\xF1o");  // the n with tilde as 0xF1
  EXPECT_EQ(active.key.key2, "dos");
  EXPECT_EQ(active.key.key10, "10");
  EXPECT_EQ(active.key.fattening, 123);
  EXPECT_EQ(active.key.disorder, 3.14);
  // The name once, key 1 once (a CJK word), key 2 twice (a byte that is no
  // UTF-8, then Cyrillic); each refusal asks the same question again.
  EXPECT_EQ(count(run.output, kRefusal), 4u);
  EXPECT_TRUE(contains(run.output,
                       "\nintroduzca NOMBRE de la clave Maestra: " + kRefusal +
                           "\nintroduzca NOMBRE de la clave Maestra: "));
  EXPECT_EQ(count(run.output, "\nIntroduzca Clave1: "), 2u);
  EXPECT_EQ(count(run.output, "\nIntroduzca Clave2: "), 3u);
  EXPECT_EQ(count(run.output, "\nIntroduzca Clave3: "), 1u);
  EXPECT_EQ(run.rest, "\n");
}

TEST(UntranslatableText, PipedBytesAreKeptAndAskNothingMore) {
  // The same answers piped in: no translation, so the bytes are the key and
  // every answer still lands on its own question.
  const std::string piped = kCyrillic + "\n" + kJapanese +
                            "\n\x81\xE6\x97\xA5\n3\n4\n5\n6\n7\n8\n9\n10\n"
                            "123 3.14\n";
  ActiveKey active;
  const DialogueRun run =
      run_dialogue(piped, [&](Console& c) { enter_key_fields(c, active); });
  EXPECT_EQ(count(run.output, kRefusal), 0u);
  EXPECT_EQ(active.key.name, kCyrillic);
  EXPECT_EQ(active.key.key1, kJapanese);
  EXPECT_EQ(active.key.key2, "\x81\xE6\x97\xA5");
  EXPECT_EQ(active.key.key10, "10");
  EXPECT_EQ(active.key.disorder, 3.14);
}

TEST(UntranslatableText,
     PipedUnderAUtf8LocaleBecomesQuestionMarksAndAsksNothingMore) {
  // The terminal's answers piped in under a UTF-8 locale: translated, but
  // nobody could answer again, so each answer lands on its own question. A
  // character without a Windows-1252 form is kept as one question mark, a
  // byte that is no UTF-8 as itself; key lines are cut at 63 characters as
  // they came in, whatever the bytes of such characters.
  const std::string key3 = kJapanese + std::string(62, 'x') + "zzz";
  const std::string piped_utf8 = kCyrillic + "\nclave " + kJapanese + "\n" +
                                 kYear +
                                 "\n\xFF"
                                 "b\n" +
                                 key3 + "\n5\n6\n7\n8\n9\n10\n123 3.14\n";
  ActiveKey active;
  const DialogueRun run =
      run_dialogue(utf8_to_cp1252(piped_utf8), [&](Console& c) {
        c.input_translated = true;
        enter_key_fields(c, active);
      });
  EXPECT_EQ(count(run.output, kRefusal), 0u);
  EXPECT_EQ(active.key.name, "??????");
  EXPECT_EQ(active.key.key1, "clave ??");
  EXPECT_EQ(active.key.key2, "a\xF1o");
  EXPECT_EQ(active.key.key3,
            "\xFF"
            "b");
  EXPECT_EQ(active.key.key4, "??" + std::string(61, 'x'));
  EXPECT_EQ(active.key.key10, "10");
  EXPECT_EQ(active.key.disorder, 3.14);
  EXPECT_EQ(run.rest, "\n");
}

}  // namespace

}  // namespace tarvosen
