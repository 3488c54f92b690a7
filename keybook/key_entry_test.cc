#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "keybook/book_dialogues.h"
#include "keybook/dialogue_test_fixture.h"
#include "keybook/key_record.h"

namespace tarvosen {

namespace {

using namespace dialogue_test;

// A non-empty book_name is what add_records takes as an open book, so writing the file and setting
// the name is enough. The record number and count stay at their defaults unless a test sets them.
struct Book {
  TempFolder folder;
  ActiveKey active;
  explicit Book(const std::string& bytes) {
    active.book_name = folder.file("claves.lib");
    write_file(active.book_name, bytes);
  }
  std::string bytes() const { return read_file(active.book_name); }
};

TEST(FieldInput, PromptsAndTypedValues) {
  ActiveKey active;
  active.key.disorder_sign = 1;
  active.key.disorder_point = 7;
  const DialogueRun run =
      run_dialogue("casa\nuno dos\n\n3\n4\n5\n6\n7\n8\n9\n10\n123 3.14\n",
                   [&](Console& c) { enter_key_fields(c, active); });
  std::string expected = "\nintroduzca NOMBRE de la clave Maestra: ";
  for (int k = 1; k <= 10; ++k) {
    expected += "\nIntroduzca Clave" + std::to_string(k) + ": ";
  }
  expected +=
      "\nIntroduzca numeros apartir de ahora\n"
      "\nIntroduzca ENGORDE (Enteros sin signo y no mas de diez numeros): "
      "\nIntroduzca DESORDEN (Doble con decimal antes de pos:24)(+-x.xx..): "
      "\nNombre de la Clave Maestra: casa\nclave1: uno dos\nclave2: \n"
      "clave3: 3\nclave4: 4\nclave5: 5\nclave6: 6\nclave7: 7\nclave8: 8\n"
      "clave9: 9\nclave10: 10\nengorde: 123\ndesorden: 3.140\n\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(active.key.name, "casa");
  EXPECT_EQ(active.key.key1, "uno dos");
  EXPECT_EQ(active.key.key2, "");
  EXPECT_EQ(active.key.fattening, 123);
  EXPECT_EQ(active.key.disorder, 3.14);
  // Sign and point are set only when the record is read back.
  EXPECT_EQ(active.key.disorder_sign, 1);
  EXPECT_EQ(active.key.disorder_point, 7);
}

// The refusal comes from read_decimal itself: the fattening loop in enter_key_fields tests only
// for a finite value, which 0 would pass, and the disorder number has no loop at all. 1e400 lies
// beyond the range of a double.
TEST(FieldInput, ZeroAndNonNumbersAreAskedAgain) {
  ActiveKey active;
  const DialogueRun run = run_dialogue(
      "x\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n0\nabc\n123\n0.0\n1e400\n-0.05\n",
      [&](Console& c) { enter_key_fields(c, active); });
  for (const char* word : {"0", "abc", "0.0", "1e400"}) {
    EXPECT_TRUE(contains(run.output, std::string("\nesto no es un numero : ") +
                                         word +
                                         " por favor introduzca un numero "
                                         "+-decimal de nuevo\n"))
        << word;
  }
  EXPECT_EQ(active.key.fattening, 123);
  EXPECT_EQ(active.key.disorder, -0.05);
  EXPECT_FALSE(contains(run.output, "Aviso"));
}

// A disorder number the key record cannot hold is read once: the nearest
// one it can hold is kept and one line says which. The answer after it is
// left for the next question.
TEST(FieldInput, DisorderOutsideTheRecordIsReadOnceAndReplaced) {
  const std::string prompt =
      "\nIntroduzca DESORDEN (Doble con decimal antes de pos:24)(+-x.xx..): ";
  const std::string notice =
      "\nAviso: el numero de DESORDEN no cabe en el libro de claves; se "
      "guarda el mas cercano que cabe: ";
  struct Case {
    const char* typed;
    double kept;
    const char* said;  // nullptr: kept as typed, nothing said
  } cases[] = {
      {"3.14", 3.14, nullptr},
      {"1e-10", 1e-10, nullptr},
      {"-1e-10", -1e-10, nullptr},
      // Ten digits of it round up to 1e-10.
      {"9.99999999996e-11", 9.99999999996e-11, nullptr},
      {"9.99999999e98", 9.99999999e98, nullptr},
      {"9.999999999e98", 9.999999999e98, nullptr},
      {"9.9e-11", 1e-10, "1e-10"},
      {"-1e-11", -1e-10, "-1e-10"},
      {"1e-300", 1e-10, "1e-10"},
      {"4e-320", 1e-10, "1e-10"},  // below the normal doubles
      {"1e99", 9.999999999e98, "9.999999999e+98"},
      {"-1e99", -9.999999999e98, "-9.999999999e+98"},
      // Ten digits of it round up to 1e99.
      {"9.99999999996e98", 9.999999999e98, "9.999999999e+98"},
      {"1.5e300", 9.999999999e98, "9.999999999e+98"},
      {"-1e308", -9.999999999e98, "-9.999999999e+98"},
  };
  for (const Case& c : cases) {
    ActiveKey active;
    std::string input = "x\n";
    for (int k = 1; k <= 10; ++k) input += "k\n";
    input += std::string("123\n") + c.typed + "\n7\nNEXT\n";
    const DialogueRun run = run_dialogue(
        input, [&](Console& con) { enter_key_fields(con, active); });
    EXPECT_EQ(active.key.disorder, c.kept) << c.typed;
    EXPECT_TRUE(disorder_storable(active.key.disorder)) << c.typed;
    EXPECT_EQ(run.rest, "\n7\nNEXT\n") << c.typed;
    const std::size_t asked = run.output.find(prompt);
    ASSERT_NE(asked, std::string::npos) << c.typed;
    EXPECT_EQ(run.output.find(prompt, asked + 1), std::string::npos) << c.typed;
    if (c.said == nullptr) {
      EXPECT_FALSE(contains(run.output, "Aviso")) << c.typed;
      continue;
    }
    // The line stands between the prompt and the display of the key.
    EXPECT_EQ(run.output.find(notice + c.said + "\n\nNombre de la Clave"),
              asked + prompt.size())
        << c.typed;
  }
}

TEST(FieldInput, ReplacedDisorderNumbersComeBackFromTheBook) {
  // The two replacements are stored and read back with their full point
  // text, so the key selected afterwards is the one shown at entry.
  struct Case {
    double typed;
    const char* stored;
    std::int32_t sign;
    std::int32_t point;
  } cases[] = {{1e-12, "1000000000.0-9", 0, -9},
               {-1e-12, "1000000000.1-9", 1, -9},
               {1e120, "9999999999.099", 0, 99},
               {-1e120, "9999999999.199", 1, 99}};
  for (const Case& c : cases) {
    std::istringstream none;
    std::ostringstream sink;
    Console console = make_console(none, sink);
    MasterKey key;
    key.fattening = 123;
    key.disorder = nearest_storable_disorder(c.typed);
    const std::string image(record_image(console, key));
    ASSERT_EQ(image.size(), 705u);
    EXPECT_EQ(image.substr(685, 20).substr(0, std::string(c.stored).size() + 1),
              std::string(c.stored) + '\0')
        << c.typed;
    std::istringstream book(image);
    MasterKey back;
    read_record(console, book, back);
    EXPECT_EQ(back.disorder_sign, c.sign) << c.typed;
    EXPECT_EQ(back.disorder_point, c.point) << c.typed;
    EXPECT_EQ(sink.str(), "") << c.typed;  // no read or conversion error
  }
  EXPECT_EQ(nearest_storable_disorder(2.5), 2.5);
  EXPECT_EQ(nearest_storable_disorder(0.0), 0.0);
}

// A key typed with all ten user keys empty is kept as typed; one line after
// its display says that it encrypts nothing. One key that holds anything,
// even a blank, takes that line away.
TEST(FieldInput, KeyWithoutUserKeysIsNamedAfterItsDisplay) {
  const StandInJudge judge;
  const std::string notice =
      "desorden: 3.140\n\nAviso: esta clave maestra no cifra: todas sus "
      "etapas copian el fichero tal cual\n";
  struct Case {
    int filled;  // the user key typed as "x"; 0 for none
    const char* text;
  } cases[] = {{0, ""}, {1, "x"}, {7, "x"}, {10, "x"}, {4, " "}};
  for (const Case& c : cases) {
    std::string input = "vacia\n";
    for (int k = 1; k <= 10; ++k) {
      input += (k == c.filled ? std::string(c.text) : std::string()) + "\n";
    }
    input += "123\n3.14\nNEXT\n";
    ActiveKey active;
    const DialogueRun run = run_dialogue(
        input, [&](Console& con) { enter_key_fields(con, active); });
    EXPECT_EQ(active.key.name, "vacia") << c.filled;
    EXPECT_EQ(active.key.disorder, 3.14) << c.filled;
    EXPECT_EQ(run.rest, "\nNEXT\n") << c.filled;
    if (c.filled == 0) {
      EXPECT_TRUE(run.output.ends_with(notice)) << run.output;
    } else {
      EXPECT_TRUE(run.output.ends_with("desorden: 3.140\n\n")) << c.filled;
      EXPECT_FALSE(contains(run.output, "Aviso")) << c.filled;
    }
  }
}

// Without user keys, the two numbers decide: the line is written only when
// the fattening and disorder stages copy too, judged on the numbers as the
// book will keep them (not on a sign or point left from an earlier key).
TEST(FieldInput, KeyWithoutUserKeysIsNamedOnlyWhenItsNumbersCopyToo) {
  const StandInJudge judge;
  struct Case {
    const char* fattening;
    const char* disorder;
    bool named;
  } cases[] = {{"123", "3.14", true},         {"12345", "1.23456789", false},
               {"12345", "0.5", true},        {"1234", "-1.2345", false},
               {"1234500000", "3.14", false}, {"77", "12345.6789", false}};
  for (const Case& c : cases) {
    std::string input = "vacia\n";
    for (int k = 1; k <= 10; ++k) input += "\n";
    input += std::string(c.fattening) + "\n" + c.disorder + "\n";
    ActiveKey active;
    active.key.disorder_point = 0;
    active.key.disorder_sign = 1;
    const DialogueRun run = run_dialogue(
        input, [&](Console& con) { enter_key_fields(con, active); });
    EXPECT_EQ(contains(run.output, "Aviso: esta clave maestra no cifra"),
              c.named)
        << c.fattening << " " << c.disorder << run.output;
  }
}

TEST(FieldInput, EndOfInputLeavesTheKeyUnchanged) {
  const std::string full = typed_fields("casa");
  // Cut the answers anywhere before the disorder number is begun (a partly
  // typed last number still is a number).
  for (std::size_t cut = 0; cut + 4 < full.size(); ++cut) {
    ActiveKey active;
    active.key.name = "previa";
    const DialogueRun run = run_dialogue(
        full.substr(0, cut), [&](Console& c) { enter_key_fields(c, active); });
    EXPECT_TRUE(run.ended) << cut;
    EXPECT_EQ(active.key.name, "previa") << cut;
  }
}

TEST(Adding, OneRecordIntoAnEmptyBook) {
  Book book("");
  const DialogueRun run =
      run_dialogue("1\n" + typed_fields("casa") + "NEXT\n",
                   [&](Console& c) { add_records(c, book.active); });
  EXPECT_EQ(run.output.rfind("\nIntroduzca numero de altas: ", 0), 0u);
  EXPECT_EQ(book.bytes(), stored_record("casa"));
  EXPECT_EQ(book.active.record_number, 1);
  EXPECT_EQ(book.active.record_count, 1);
  EXPECT_EQ(book.active.key.fattening, 1230000000.0);
  EXPECT_TRUE(
      run.output.ends_with("engorde: 1230000000\ndesorden: 3140000000.010\n"
                           "numero :_1 activado satisfactoriamente\n"));
  EXPECT_EQ(run.rest, "\nNEXT\n");
}

TEST(Adding, KeyWithoutUserKeysIsStoredAndNamed) {
  const StandInJudge judge;
  Book book("");
  const DialogueRun run =
      run_dialogue("1\nvacia\n\n\n\n\n\n\n\n\n\n\n123\n3.14\nNEXT\n",
                   [&](Console& c) { add_records(c, book.active); });
  std::string image = text_field("vacia", 20);
  for (int k = 1; k <= 10; ++k) image += text_field("", 65);
  image += std::string("1230000000") + '\0' + ",,,,";
  image += std::string("3140000000.01") + '\0' + "------";
  EXPECT_EQ(book.bytes(), image);
  EXPECT_EQ(book.active.record_number, 1);
  // Named once, after the typed key and before the selection shows it.
  const std::string notice =
      "\nAviso: esta clave maestra no cifra: todas sus etapas copian el "
      "fichero tal cual\n";
  const std::size_t at = run.output.find(notice);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(run.output.find(notice, at + 1), std::string::npos);
  EXPECT_LT(run.output.find("desorden: 3.140\n"), at);
  EXPECT_LT(at, run.output.find("numero :_1 activado"));
  EXPECT_EQ(run.rest, "\nNEXT\n");
}

// The new record takes the place of the deleted one, so its neighbours stay where they were and
// the size stays 3 * 705 = 2115 bytes.
TEST(Adding, DeletedSlotIsReusedFirst) {
  Book book(stored_record("uno") + deleted_record() + stored_record("tres"));
  run_dialogue("1\n" + typed_fields("nueva"),
               [&](Console& c) { add_records(c, book.active); });
  EXPECT_EQ(book.bytes(), stored_record("uno") + stored_record("nueva") +
                              stored_record("tres"));
  EXPECT_EQ(book.bytes().size(), 2115u);
  EXPECT_EQ(book.active.record_number, 2);
  EXPECT_EQ(book.active.key.name, "nueva");
}

TEST(Adding, SeveralRecordsFillSlotsThenAppend) {
  Book book(deleted_record() + stored_record("dos"));
  const DialogueRun run =
      run_dialogue("2\n" + typed_fields("a") + typed_fields("b"),
                   [&](Console& c) { add_records(c, book.active); });
  EXPECT_EQ(book.bytes(),
            stored_record("a") + stored_record("dos") + stored_record("b"));
  EXPECT_EQ(book.active.record_number, 3);
  EXPECT_TRUE(contains(run.output, "numero :_1 activado satisfactoriamente\n"));
  EXPECT_TRUE(contains(run.output, "numero :_3 activado satisfactoriamente\n"));
}

TEST(Adding, NameAndKeyLengths) {
  Book book("");
  const std::string long_name(25, 'x');
  const std::string long_key(70, 'k');
  std::string input = "1\nclave de casa\n" + long_key + "\n";
  for (int k = 2; k <= 10; ++k) input += "\n";
  input += "123\n3.14\n1\n" + long_name + "\n";
  for (int k = 1; k <= 10; ++k) input += "\n";
  input += "5\n5\n";
  // Two additions of one record each.
  run_dialogue(input, [&](Console& c) {
    add_records(c, book.active);
    add_records(c, book.active);
  });
  const std::string bytes = book.bytes();
  ASSERT_EQ(bytes.size(), 1410u);
  EXPECT_EQ(bytes.substr(0, 20), text_field("clave", 20));
  EXPECT_EQ(bytes.substr(20, 65), text_field(std::string(63, 'k'), 65));
  EXPECT_EQ(bytes.substr(85, 65), text_field("", 65));
  EXPECT_EQ(bytes.substr(705, 20), std::string(19, 'x') + '\0');
  EXPECT_EQ(book.active.record_number, 2);
  EXPECT_EQ(book.active.key.name, std::string(19, 'x'));

  Book message("");
  const DialogueRun run =
      run_dialogue("1\n" + long_name + "\n\n\n\n\n\n\n\n\n\n\n5\n5\n",
                   [&](Console& c) { add_records(c, message.active); });
  EXPECT_TRUE(contains(run.output, "error de longitud en nombre"));
}

TEST(Adding, RefusalsBeforeAnythingIsWritten) {
  ActiveKey closed;
  DialogueRun run =
      run_dialogue("1\n", [&](Console& c) { add_records(c, closed); });
  EXPECT_EQ(run.output,
            "Error  no se puede realizar la operacion hasta que abra un "
            "libro de claves");
  EXPECT_EQ(run.rest, "1\n");

  Book book(stored_record("uno"));
  book.active.record_number = 1;
  run = run_dialogue("-2\ncasa\n",
                     [&](Console& c) { add_records(c, book.active); });
  EXPECT_TRUE(
      contains(run.output, "numero de altas tiene que ser mayor que cero"));
  EXPECT_FALSE(contains(run.output, "NOMBRE"));
  EXPECT_EQ(book.bytes(), stored_record("uno"));
  EXPECT_EQ(run.rest, "\ncasa\n");
}

TEST(Adding, EndOfInputAtAnyPromptWritesNothing) {
  const std::string full = "1\n" + typed_fields("casa");
  for (std::size_t cut = 0; cut + 4 < full.size(); ++cut) {
    Book book(stored_record("uno"));
    book.active.record_number = 1;
    const DialogueRun run = run_dialogue(
        full.substr(0, cut), [&](Console& c) { add_records(c, book.active); });
    EXPECT_TRUE(run.ended) << cut;
    EXPECT_EQ(book.bytes(), stored_record("uno")) << cut;
    EXPECT_EQ(book.active.record_number, 1) << cut;
  }
}

TEST(Adding, UnwritableBookReadsEveryRecordAndSelectsNothing) {
  Book book("");
  book.active.record_number = 4;
  book.active.key.name = "previa";
  std::filesystem::remove(book.active.book_name);
  // The book vanished and its name now is a folder: no write can succeed.
  std::filesystem::create_directory(book.active.book_name);
  // Every one of the three records is read field by field and each failed
  // write is reported; what follows is left for the next command.
  const DialogueRun run =
      run_dialogue("3\n" + typed_fields("uno") + typed_fields("dos") +
                       typed_fields("tres") + "NEXT\n",
                   [&](Console& c) { add_records(c, book.active); });
  std::size_t failures = 0;
  for (std::size_t at = run.output.find(" Error no se ha abierto el fichero");
       at != std::string::npos;
       at = run.output.find(" Error no se ha abierto el fichero", at + 1)) {
    ++failures;
  }
  EXPECT_EQ(failures, 3u);
  EXPECT_TRUE(contains(run.output, "Nombre de la Clave Maestra: tres"));
  EXPECT_FALSE(contains(run.output, "activado satisfactoriamente"));
  EXPECT_EQ(run.rest, "\nNEXT\n");
  EXPECT_EQ(book.active.record_number, 4);
  EXPECT_EQ(book.active.key.name, "previa");
}

}  // namespace

}  // namespace tarvosen
