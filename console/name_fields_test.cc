#include "console/name_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp1252_translation.h"
#include "console/readers.h"
#include "console/typed_input_test_support.h"
#include "platform/files.h"

namespace tarvosen {

namespace {

// A console that takes every byte as a character.
const Console kPlain{};

// A name is kept whole up to the longest the system takes, whatever the
// name field holds; the fit decides only where it would be kept.
TEST(TypedNames, KeptWholeUpToTheSystemsLongestAndJudgedByTheirFit) {
  const std::size_t longest = longest_file_name();
  struct Case {
    std::size_t length;
    NameFit fit;
  };
  const Case cases[] = {
      {1, NameFit::fits},
      {303, NameFit::fits},
      {304, NameFit::too_long_for_field},
      {350, NameFit::too_long_for_field},
      {longest, NameFit::too_long_for_field},
      {longest + 1, NameFit::too_long_for_system},
      {3 * longest, NameFit::too_long_for_system},
  };
  for (const Case& c : cases) {
    const std::string typed(c.length, 'n');
    Typed t(typed + " resto\nNEXT\n");
    const TypedName name = read_typed_name(t.console);
    EXPECT_EQ(name.length, c.length);
    EXPECT_EQ(name_fit(name), c.fit) << c.length;
    const bool whole = c.fit != NameFit::too_long_for_system;
    EXPECT_EQ(name.whole, whole) << c.length;
    EXPECT_EQ(name_on_disk(name), whole) << c.length;
    EXPECT_EQ(name.text, whole ? typed : typed.substr(0, longest)) << c.length;
    EXPECT_EQ(shown_name(t.console, name),
              whole ? typed : std::string(40, 'n') + "...")
        << c.length;
    EXPECT_EQ(t.rest(), " resto\nNEXT\n") << c.length;
  }
  EXPECT_FALSE(name_on_disk(TypedName{}));
  EXPECT_EQ(name_fit(given_name(kPlain, std::string(304, 'g'))),
            NameFit::too_long_for_field);
  EXPECT_EQ(name_fit(given_name(kPlain, std::string(longest + 1, 'g'))),
            NameFit::too_long_for_system);
}

TEST(TypedNames, RefusedWhereKeptWithTheFieldsOrTheSystemsLine) {
  const std::size_t longest = longest_file_name();
  struct Case {
    TypedName name;
    std::string said;
  };
  const Case cases[] = {
      {given_name(kPlain, std::string(303, 'a')), ""},
      {given_name(kPlain, std::string(304, 'a')), "\nlibro demasiado largo\n"},
      {given_name(kPlain, std::string(longest, 'a')),
       "\nlibro demasiado largo\n"},
      {TypedName{std::string(longest, 'b'), longest + 9, false},
       "\nError el nombre de fichero " + std::string(40, 'b') + "... tiene " +
           std::to_string(longest + 9) + " caracteres, mas de los " +
           std::to_string(longest) + " que admite el sistema; no se usa\n"},
  };
  for (const Case& c : cases) {
    Typed t("");
    EXPECT_EQ(keep_name(t.console, c.name, "libro demasiado largo"),
              c.said.empty());
    EXPECT_EQ(t.out.str(), c.said);
  }
}

// On translated input a marked character is one character: counted as one
// and never split by the beginning that is shown.
TEST(TypedNames, MarkedCharactersCountAsOne) {
  const std::string cjk = std::string(1, kForeignMark) + "\xE4\xB8\xAD";
  Typed t(std::string(39, 'c') + cjk + cjk + "\n");
  t.console.input_translated = true;
  const CountedWord word = read_counted_word(t.console);
  EXPECT_EQ(word.length, 41u);
  EXPECT_EQ(first_characters(t.console, word.text, 40),
            std::string(39, 'c') + cjk);
  EXPECT_EQ(first_characters(t.console, word.text, 39), std::string(39, 'c'));
  EXPECT_EQ(first_characters(t.console, word.text, 99), word.text);
}

// A name field holds 303 characters, whatever the bytes each one takes: a
// name of 303 marked characters (1212 bytes as held) fits, typed or given,
// and one of 304 does not. Untranslated, every byte is a character.
TEST(TypedNames, FitCountsCharactersNotBytes) {
  const std::string cjk = std::string(1, kForeignMark) + "\xE4\xB8\xAD";
  std::string held303;
  for (int i = 0; i < 303; ++i) held303 += cjk;
  struct Case {
    std::string held;
    bool translated;
    bool fits;
  };
  const Case cases[] = {
      {held303, true, true},
      {held303 + cjk, true, false},
      {held303, false, false},
      {std::string(303, '\xF1'), false, true},
  };
  for (const Case& c : cases) {
    Typed t(c.held + " s\n");
    t.console.input_translated = c.translated;
    const TypedName typed = read_typed_name(t.console);
    EXPECT_EQ(typed.text, c.held);
    EXPECT_EQ(name_fit(typed) == NameFit::fits, c.fits)
        << c.translated << " " << c.held.size();
    EXPECT_EQ(name_fit(given_name(t.console, c.held)) == NameFit::fits, c.fits)
        << c.translated << " " << c.held.size();
  }
}

// What is left on a name's line, taken through its line break.
TEST(NameLineRest, OneShortWordIsAnAnswerAnythingElseMoreOfTheName) {
  struct Case {
    std::string line;
    LineRest kind;
    char answer;
  };
  const Case cases[] = {
      {"\n", LineRest::nothing, '\0'},
      {"  \t \r\n", LineRest::nothing, '\0'},
      {" s\n", LineRest::short_word, 's'},
      {" S\r\n", LineRest::short_word, 'S'},
      {" si \n", LineRest::short_word, 's'},
      {"\tno\n", LineRest::short_word, 'n'},
      {" s\xED\n", LineRest::short_word, 's'},
      {" sss\n", LineRest::short_word, 's'},
      {" sies\n", LineRest::more, '\0'},
      {" seguridad.txt\n", LineRest::more, '\0'},
      {" s x\n", LineRest::more, '\0'},
      {" n o\n", LineRest::more, '\0'},
  };
  for (const Case& c : cases) {
    Typed t("nombre" + c.line + "NEXT\n");
    EXPECT_EQ(read_word(t.console), "nombre");
    const RestOfLine rest = take_rest_of_line(t.console);
    EXPECT_EQ(rest.kind, c.kind) << c.line;
    EXPECT_EQ(rest.answer, c.answer) << c.line;
    EXPECT_EQ(t.rest(), "NEXT\n") << c.line;
    EXPECT_EQ(t.out.str(), "");
  }
  // At the start of a line nothing is taken; at the end of the input a
  // last short word still answers.
  Typed start("s\n");
  EXPECT_EQ(take_rest_of_line(start.console).kind, LineRest::nothing);
  EXPECT_EQ(start.rest(), "s\n");
  Typed last("nombre s");
  read_word(last.console);
  const RestOfLine rest = take_rest_of_line(last.console);
  EXPECT_EQ(rest.kind, LineRest::short_word);
  EXPECT_EQ(rest.answer, 's');
  EXPECT_FALSE(last.console.ended);
}

// The question's answer: the short word typed ahead, or the next line after
// the line that names the file the question is about.
TEST(NameLineRest, ErasingQuestionReadsTheNextLineAfterAName) {
  const std::string note =
      "\nAviso: un nombre de fichero termina en su primer blanco; la pregunta "
      "es sobre el fichero copia (el resto de la linea no se usa)\n";
  struct Case {
    std::string input;
    char answer;
    std::string said;
    std::string rest;
  };
  const Case cases[] = {
      {"copia s\nn\n", 's', "", "n\n"},
      {"copia\nn\ns\n", 'n', "", "s\n"},
      {"copia seguridad.txt\nn\ns\n", 'n', note, "s\n"},
  };
  for (const Case& c : cases) {
    Typed t(c.input);
    const TypedName name = read_typed_name(t.console);
    const RestOfLine rest = take_rest_of_line(t.console);
    note_name_end(t.console, name, rest);
    EXPECT_EQ(erasing_answer(t.console, rest), c.answer) << c.input;
    EXPECT_EQ(t.out.str(), c.said) << c.input;
    EXPECT_EQ(t.rest(), c.rest) << c.input;
  }
}

}  // namespace

}  // namespace tarvosen
