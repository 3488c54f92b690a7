/*
 * Drives record selection with scripted console input and books written to temporary folders, then
 * checks the returned number, the text shown and what is left in ActiveKey. The tests either call
 * select_record with a count of their own or go through select_command, which asks for the number
 * and measures the book; the last one compares measure_and_select_record with the separate steps.
 * A number outside the book leaves the previous selection alone, while a deleted record clears the
 * record number but keeps the key fields.
 */
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "keybook/book_dialogues.h"
#include "keybook/dialogue_test_fixture.h"
#include "keybook/key_record.h"

namespace tarvosen {

namespace {

using namespace dialogue_test;

// A book of three keys "uno", "dos", "tres".
struct ThreeBook {
  TempFolder folder;
  ActiveKey active;
  ThreeBook() {
    active.book_name = folder.file("claves.lib");
    write_file(active.book_name, stored_record("uno") + stored_record("dos") +
                                     stored_record("tres"));
  }
};

// Record 3 of 3 is the highest number beyond_count lets through, so this also holds the upper
// bound.
TEST(Selection, SelectsAndShowsTheKeyAsReadBack) {
  ThreeBook book;
  std::int32_t got = 0;
  const DialogueRun run = run_dialogue(
      "", [&](Console& c) { got = select_record(c, book.active, 3, 3); });
  EXPECT_EQ(got, 3);
  EXPECT_EQ(book.active.record_number, 3);
  EXPECT_EQ(book.active.key.name, "tres");
  EXPECT_EQ(book.active.key.key10, "tres-k10");
  EXPECT_EQ(book.active.key.fattening, 1230000000.0);
  // 3140000000.01 has no exact binary form, hence the tolerant comparison; the whole number above
  // can be compared exactly.
  EXPECT_DOUBLE_EQ(book.active.key.disorder, 3140000000.01);
  EXPECT_EQ(book.active.key.disorder_sign, 0);
  EXPECT_EQ(book.active.key.disorder_point, 1);
  // rfind with position 0 can only match at the very start, so this checks what the output begins
  // with.
  EXPECT_EQ(run.output.rfind("\nNombre de la Clave Maestra: tres\n", 0), 0u);
  EXPECT_TRUE(contains(run.output, "engorde: 1230000000\n"));
  EXPECT_TRUE(contains(run.output, "desorden: 3140000000.010\n"));
  EXPECT_TRUE(run.output.ends_with("numero :_3 activado satisfactoriamente\n"));
}

// A selected key that encrypts nothing is named on a line after the
// selection's: one without user keys whose numbers copy too, and a record
// of zero bytes. A key with keys, or whose numbers key stages 11 and 12, is
// not.
TEST(Selection, AKeyThatEncryptsNothingIsNamed) {
  const StandInJudge judge;
  const std::string notice =
      "numero :_1 activado satisfactoriamente\nAviso: esta clave maestra no "
      "cifra: todas sus etapas copian el fichero tal cual\n";
  // The name takes 20 bytes and the ten keys 65 each, 670 in all; the number fields below add 15
  // and 20, which makes a whole record of 705 bytes. The commas and dashes are filler after the
  // zero byte that ends each number's text.
  std::string no_keys = text_field("vacia", 20);
  for (int k = 1; k <= 10; ++k) no_keys += text_field("", 65);
  // In 1230000000 the digit d3 is 0, so the product in digit_numbers is 0, and d5 to d9 add
  // nothing: the length is 0 too. The same holds for 3140000000.
  std::string copying = no_keys + "1230000000" + '\0' + ",,,,";
  copying += std::string("3140000000.01") + '\0' + "------";
  // No zero among d0 to d4 here: with sign 0 and point 1 the product is 1*5*4*3*2*1 = 120, and
  // 1234567890 gives the length 120+6+7+8+9+0 = 150.
  std::string keyed = no_keys + "1234500000" + '\0' + ",,,,";
  keyed += std::string("1234567890.01") + '\0' + "------";
  struct Case {
    const char* what;
    std::string record;
    bool named;
  };
  const Case cases[] = {
      {"no keys, numbers that copy", copying, true},
      {"zero bytes", std::string(705, '\0'), true},
      {"no keys, numbers that key", keyed, false},
      {"keys", stored_record("casa"), false},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    ActiveKey active;
    active.book_name = folder.file("claves.lib");
    write_file(active.book_name, c.record);
    const DialogueRun run = run_dialogue(
        "1\n", [&](Console& console) { select_command(console, active); });
    // The notice is only a warning: the record becomes active in all four cases.
    EXPECT_EQ(active.record_number, 1) << c.what;
    if (c.named) {
      EXPECT_TRUE(run.output.ends_with(notice)) << c.what << run.output;
    } else {
      // Since the notice would come after this line, ending with it proves that none was written.
      EXPECT_TRUE(
          run.output.ends_with("numero :_1 activado satisfactoriamente\n"))
          << c.what << run.output;
    }
  }
}

TEST(Selection, NumbersOutsideTheBookAreRefused) {
  ThreeBook book;
  book.active.record_number = 2;
  book.active.key.name = "previa";
  struct Case {
    // beyond_count refuses 0 by itself and negatives as huge unsigned values: -1 becomes
    // 4294967295, far above 3. {5, 5} passes that check and is stopped by the file size instead,
    // as record 5 ends at byte 3525 and three records fill only 2115.
    std::int32_t n, count;
  } cases[] = {{1, 0}, {4, 3}, {0, 3}, {-1, 3}, {-2147483647 - 1, 3},
               {5, 5} /* stale count: the file holds three records */};
  for (const Case& c : cases) {
    // A value select_record returns for none of these cases, so the 0 expected below must come
    // from the call.
    std::int32_t got = -7;
    const DialogueRun run = run_dialogue("", [&](Console& console) {
      got = select_record(console, book.active, c.n, c.count);
    });
    EXPECT_EQ(got, 0) << c.n;
    EXPECT_EQ(run.output,
              "lo siento registro no existente; Repita la Operacion")
        << c.n;
    EXPECT_EQ(book.active.record_number, 2);
    EXPECT_EQ(book.active.key.name, "previa");
  }
}

// Deletion is recognised by the first three bytes being "nnn", so a live record whose name starts
// that way is refused as well.
TEST(Selection, DeletedRecordAndNnnNameClearTheSelection) {
  ThreeBook book;
  write_file(book.active.book_name, stored_record("uno") + deleted_record() +
                                        stored_record("nnnombre"));
  for (const std::int32_t n : {2, 3}) {
    // Set again for each record, because the refusal before it has put the number back to 0.
    book.active.record_number = 1;
    book.active.key.name = "previa";
    std::int32_t got = -7;
    const DialogueRun run = run_dialogue(
        "", [&](Console& c) { got = select_record(c, book.active, n, 3); });
    EXPECT_EQ(got, 0);
    EXPECT_EQ(
        run.output,
        "\nImposible Seleccionar Un Registro Borrado Operacion Cancelada");
    EXPECT_EQ(book.active.record_number, 0);
    // The refusal returns before read_record_bytes, so the old key fields stay although no record
    // is active.
    EXPECT_EQ(book.active.key.name, "previa");
  }
}

TEST(Selection, MenuFormAsksAndMeasures) {
  ThreeBook book;
  const DialogueRun run = run_dialogue(
      "0\nabc\n2\nNEXT\n", [&](Console& c) { select_command(c, book.active); });
  EXPECT_EQ(
      run.output.rfind(
          "\nSeleccione el numero del registro para activar y procesar: _", 0),
      0u);
  // The number reader itself turns down 0 and asks again, so on this path 0 does not reach
  // beyond_count.
  EXPECT_TRUE(contains(run.output, "esto no es un numero : 0"));
  EXPECT_TRUE(contains(run.output, "esto no es un numero : abc"));
  EXPECT_EQ(book.active.record_number, 2);
  // select_record does not store the count; it is set when select_command measures the book.
  EXPECT_EQ(book.active.record_count, 3);
  EXPECT_EQ(book.active.key.name, "dos");
  // Reading stops right after the number, and its line break is left for the next reader.
  EXPECT_EQ(run.rest, "\nNEXT\n");
}

TEST(Selection, MenuFormNeedsAnOpenBookAndStopsAtEndOfInput) {
  ActiveKey active;
  DialogueRun run =
      run_dialogue("1\n", [&](Console& c) { select_command(c, active); });
  EXPECT_EQ(run.output,
            "Error no se puede realizar la operacion hasta que abra un libro "
            "de claves");
  // Without a book the command returns before it prompts, so the typed answer is still unread.
  EXPECT_EQ(run.rest, "1\n");

  ThreeBook book;
  book.active.record_number = 1;
  run = run_dialogue("", [&](Console& c) { select_command(c, book.active); });
  EXPECT_TRUE(run.ended);
  // At end of input the command returns before select_record, so the earlier selection survives.
  EXPECT_EQ(book.active.record_number, 1);
}

TEST(Selection, EmptyBookRefusesRecordOne) {
  TempFolder folder;
  ActiveKey active;
  active.book_name = folder.file("vacio.lib");
  write_file(active.book_name, "");
  active.record_number = 4;
  const DialogueRun run =
      run_dialogue("1\n", [&](Console& c) { select_command(c, active); });
  EXPECT_TRUE(run.output.ends_with(
      "lo siento registro no existente; Repita la Operacion"));
  EXPECT_EQ(active.record_number, 4);
}

TEST(Selection, TruncatedAndGarbageBooksDoNotCrash) {
  TempFolder folder;
  ActiveKey active;
  active.book_name = folder.file("roto.lib");
  // One whole record without any zero byte, then 295 trailing bytes.
  std::string garbage;
  // Only the letters A to W: no zero byte ends a field, no digit starts a number, and no "nnn"
  // marks a deletion.
  for (int i = 0; i < 1000; ++i)
    garbage.push_back(static_cast<char>('A' + i % 23));
  write_file(active.book_name, garbage);
  DialogueRun run =
      run_dialogue("2\n", [&](Console& c) { select_command(c, active); });
  EXPECT_TRUE(run.output.ends_with(
      "lo siento registro no existente; Repita la Operacion"));
  EXPECT_EQ(active.record_number, 0);
  run = run_dialogue("1\n", [&](Console& c) { select_command(c, active); });
  EXPECT_EQ(active.record_number, 1);
  // A read error is reported, yet the record is still selected.
  EXPECT_TRUE(contains(run.output, "Error en Lectura"));
  EXPECT_TRUE(contains(run.output, "numero :_1 activado satisfactoriamente\n"));
  // The name field has 20 bytes, one of them for the closing zero byte.
  EXPECT_LE(active.key.name.size(), 19u);
}

// The start's selection opens a regular book once for its count and its
// record; whatever the book is, it ends as the steps one by one do.
TEST(Selection, TheStartsSelectionEndsAsItsStepsOneByOne) {
  std::string garbage;
  for (int i = 0; i < 1000; ++i)
    garbage.push_back(static_cast<char>('A' + i % 23));
  struct Book {
    const char* what;
    std::optional<std::string> bytes;  // none: missing; "/": a folder
  };
  const Book books[] = {
      {"three",
       stored_record("uno") + deleted_record() + stored_record("tres")},
      {"empty", std::string()},
      {"garbage", garbage},
      {"missing", std::nullopt},
      {"folder", std::string("/")},
  };
  for (const Book& book : books) {
    for (const std::int32_t n : {1, 2, 3, 4, 0, -1}) {
      struct Outcome {
        std::int32_t got = -7;
        ActiveKey active;
        std::string output;
        bool exists = false;
      } outcomes[2];
      // Way 0 runs the separate steps and is the reference; way 1 makes the single call. Each gets
      // a fresh folder, since a missing book may be created on the way.
      for (int way = 0; way < 2; ++way) {
        TempFolder folder;
        Outcome& outcome = outcomes[way];
        outcome.active.book_name = folder.file("claves.lib");
        // An empty optional equals no string, so a missing book skips both branches; an empty book
        // does hold a value and is written as an empty file.
        if (book.bytes == std::string("/")) {
          std::filesystem::create_directory(outcome.active.book_name);
        } else if (book.bytes) {
          write_file(outcome.active.book_name, *book.bytes);
        }
        ActiveKey& active = outcome.active;
        outcome.output =
            run_dialogue("", [&](Console& c) {
              if (way == 0) {
                book_kind_usable(c, active.book_name);
                measure_book(active);
                outcome.got = select_record(c, active, n, active.record_count);
              } else {
                outcome.got = measure_and_select_record(c, active, n);
              }
            }).output;
        outcome.exists = std::filesystem::exists(active.book_name);
        // The two folders differ: the lines name the book alike.
        for (std::size_t at = outcome.output.find(active.book_name);
             at != std::string::npos;
             at = outcome.output.find(active.book_name)) {
          outcome.output.replace(at, active.book_name.size(), "LIBRO");
        }
        // Cleared only after the existence check and the replacing loop, which would never end
        // with an empty name, as that is found at position 0 every time.
        outcome.active.book_name.clear();
      }
      const std::string what = std::string(book.what) + " " + std::to_string(n);
      EXPECT_EQ(outcomes[1].got, outcomes[0].got) << what;
      EXPECT_EQ(outcomes[1].output, outcomes[0].output) << what;
      EXPECT_EQ(outcomes[1].active.record_count,
                outcomes[0].active.record_count)
          << what;
      EXPECT_EQ(outcomes[1].active.record_number,
                outcomes[0].active.record_number)
          << what;
      EXPECT_EQ(outcomes[1].active.key.name, outcomes[0].active.key.name)
          << what;
      EXPECT_EQ(outcomes[1].exists, outcomes[0].exists) << what;
    }
  }
}

}  // namespace

}  // namespace tarvosen
