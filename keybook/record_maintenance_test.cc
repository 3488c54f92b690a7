/*
 * Runs the commands that list, search, delete and modify records on real book files, and compares
 * the console text, the unread input and the bytes left on disk. A test builds a Book, lets
 * run_dialogue feed typed lines to a command, and often checks the output against text put
 * together by listed, header and search_report. Those helpers spell out the dialogue's layout on
 * their own, so a changed label or line break must be changed here too. Input that ends in NEXT
 * shows how far a command read: run.rest holds what the following command would get.
 */
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/visible_text.h"
#include "keybook/book_dialogues.h"
#include "keybook/dialogue_test_fixture.h"

namespace tarvosen {

namespace {

using namespace dialogue_test;

// The file is what the commands go by: record_count and record_number keep their 0 unless a test
// or a command sets them, since listing and modifying measure the file themselves. folder is
// declared before active, so it is made first and its path is ready when the constructor body
// writes the book.
struct Book {
  TempFolder folder;
  ActiveKey active;
  explicit Book(const std::string& bytes) {
    active.book_name = folder.file("claves.lib");
    write_file(active.book_name, bytes);
  }
  // Read again from the file at each call, so a comparison sees what a command stored and not what
  // the test first wrote.
  std::string bytes() const { return read_file(active.book_name); }
};

std::string three_records() {
  return stored_record("uno") + stored_record("dos") + stored_record("tres");
}

// The listing of one stored record: label, then each field on its line.
std::string listed(std::int32_t n, const std::string& image) {
  std::string text = "clave n_" + std::to_string(n) + " _: ";
  std::size_t at = 0;
  // The lengths add up to one record, 20 + 10 * 65 + 15 + 20 = 705, and must stay equal to
  // kFieldLengths in record_maintenance.cc. A longer image is cut after 705 bytes; one that ends
  // before the start of a later field makes substr throw.
  for (const std::size_t length :
       {20, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 15, 20}) {
    // Shown as the console shows stored bytes: control characters escaped.
    text +=
        visible_text(ConsoleCharset::windows1252, image.substr(at, length)) +
        "\n";
    at += length;
  }
  return text;
}

// The leading line break belongs to the listing, which writes one before its header. count is the
// number of whole records: a book of 1000 bytes has 1.
std::string header(const ActiveKey& active, int count) {
  return "\n Numero de Registros del Libro " + active.book_name + "_:_ " +
         std::to_string(count) + "\n";
}

// Every place where pattern starts in bytes, overlapping ones included.
std::vector<std::int64_t> naive_positions(const std::string& bytes,
                                          const std::string& pattern) {
  std::vector<std::int64_t> found;
  // The sum is compared, not bytes.size() - pattern.size(): those are unsigned, and a pattern
  // longer than the book would wrap round to a huge bound.
  for (std::size_t p = 0; p + pattern.size() <= bytes.size(); ++p) {
    if (bytes.compare(p, pattern.size(), pattern) == 0) {
      found.push_back(static_cast<std::int64_t>(p));
    }
  }
  return found;
}

// Every hit brings its own line break in front and a single one closes the search, so a search
// without hits gives just one line break. Records count from 1 while positions count from 0:
// position 704 lies in record 1, position 705 in record 2.
std::string search_report(const std::vector<std::int64_t>& positions) {
  std::string text;
  for (const std::int64_t p : positions) {
    text += "\nLocalizado:-se ha encontrado en la posicion_ " +
            std::to_string(p) + " _del registro " + std::to_string(p / 705 + 1);
  }
  return text + "\n";
}

// Record 2 is above the count of 1, so the loop ends in its first turn and only the closing line
// break follows the header.
TEST(Listing, RecordBeyondTheBookShowsOnlyTheHeader) {
  Book book(stored_record("uno"));
  const DialogueRun run =
      run_dialogue("", [&](Console& c) { list_records(c, book.active, 2, 1); });
  EXPECT_EQ(run.output, header(book.active, 1) + "\n");
}

TEST(Listing, DeletedRecordIsShownAsStored) {
  Book book(stored_record("uno") + deleted_record());
  const DialogueRun run =
      run_dialogue("", [&](Console& c) { list_records(c, book.active, 2, 1); });
  std::string expected =
      header(book.active, 2) + "clave n_2 _: " + std::string(20, 'n') + "\n";
  for (int k = 0; k < 10; ++k) expected += std::string(65, 'n') + "\n";
  // The last field ends in a real zero byte, which is added as a char because a literal would end
  // at it. Of the two line breaks, one ends the field and the other the listing.
  expected +=
      std::string(15, 'n') + "\n" + std::string(19, 'n') + '\0' + "\n\n";
  EXPECT_EQ(run.output, expected);
}

// The rest of the count's line, " resto", is dropped after the first record; only then do the
// pauses read lines. Three records take the three empty lines, the last record pausing too, and
// NEXT stays unread.
TEST(Listing, ThreeRecordsPauseAfterEach) {
  Book book(three_records());
  const DialogueRun run =
      run_dialogue("1\n3 resto\n\n\n\nNEXT\n",
                   [&](Console& c) { list_command(c, book.active); });
  const std::string pause = "\nPresione Retorno Para Continuar......\n";
  const std::string expected =
      "\nIntroduzca n\xBA de registro inicial: "
      "\nIntroduzca numero de listados: \n" +
      header(book.active, 3) + listed(1, stored_record("uno")) + pause +
      listed(2, stored_record("dos")) + pause +
      listed(3, stored_record("tres")) + pause + "\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.rest, "NEXT\n");
}

// A listing from a first record below 1: the turns before record 1 show
// nothing, yet each pauses and reads its line; then the records follow.
TEST(Listing, TurnsBeforeRecordOneShowNothingAndStillPause) {
  Book book(three_records());
  // The four turns stand at records -1, 0, 1 and 2, so two bare pauses come before two records.
  // They read the lines a, b, c and d, and record 3 is not reached.
  const DialogueRun run =
      run_dialogue("-1\n4 resto\na\nb\nc\nd\nNEXT\n",
                   [&](Console& c) { list_command(c, book.active); });
  const std::string pause = "\nPresione Retorno Para Continuar......\n";
  const std::string expected =
      "\nIntroduzca n\xBA de registro inicial: "
      "\nIntroduzca numero de listados: \n" +
      header(book.active, 3) + pause + pause + listed(1, stored_record("uno")) +
      pause + listed(2, stored_record("dos")) + pause + "\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.rest, "NEXT\n");
}

// Records 2 and 3 take one pause line each; the third turn stands at 4, past the count of 3, and
// ends the loop before it reads anything. Without that stop the huge count would go on to swallow
// NEXT.
TEST(Listing, MoreListingsThanRecordsStopAtTheEnd) {
  Book book(three_records());
  const DialogueRun run =
      run_dialogue("2\n2000000000\n\n\nNEXT\n",
                   [&](Console& c) { list_command(c, book.active); });
  EXPECT_TRUE(contains(run.output, listed(3, stored_record("tres"))));
  EXPECT_FALSE(contains(run.output, "clave n_4"));
  EXPECT_EQ(run.rest, "NEXT\n");
}

TEST(Listing, BothNumbersAreAskedAndRecordsPastTheEndShowNothing) {
  Book book(three_records());
  const std::string asked =
      "\nIntroduzca n\xBA de registro inicial: "
      "\nIntroduzca numero de listados: ";
  struct Case {
    std::string input, output;
  } cases[] = {
      // First record past the end, or below 1: the header and nothing else.
      {"4\n1\nNEXT\n", asked + "\n" + header(book.active, 3) + "\n"},
      {"9\n3\nNEXT\n", asked + "\n" + header(book.active, 3) + "\n"},
      {"-1\n1\nNEXT\n", asked + "\n" + header(book.active, 3) + "\n"},
      // A count below 1 is refused once both numbers were read.
      {"1\n-3\nNEXT\n",
       asked + "\nError el numero de listados tiene que ser mayor que cero; "
               "Repita la Operacion\n"},
  };
  for (const Case& c : cases) {
    const DialogueRun run = run_dialogue(
        c.input, [&](Console& console) { list_command(console, book.active); });
    EXPECT_EQ(run.output, c.output) << c.input;
    // The line break after the second number stays unread in all four cases: a count of 1 never
    // pauses, a first record of 9 ends the loop before the first pause, and a refused count does
    // not reach the listing.
    EXPECT_EQ(run.rest, "\nNEXT\n") << c.input;
  }
  ActiveKey closed;
  const DialogueRun run =
      run_dialogue("1\n", [&](Console& c) { list_command(c, closed); });
  EXPECT_EQ(run.output,
            "Error en archivo no se puede realizar la operacion hasta que abra "
            "un libro de claves");
}

// The line break after 3 is used up as the rest of that line, so the first pause meets the end of
// the input and record 2 is not shown.
TEST(Listing, EndOfInputDuringPausesStops) {
  Book book(three_records());
  const DialogueRun run =
      run_dialogue("1\n3\n", [&](Console& c) { list_command(c, book.active); });
  EXPECT_TRUE(run.ended);
  EXPECT_TRUE(contains(run.output, listed(1, stored_record("uno"))));
  EXPECT_FALSE(contains(run.output, "clave n_2"));
}

TEST(Search, NameOfRecordTwo) {
  Book book(three_records());
  const DialogueRun run = run_dialogue(
      "dos\n", [&](Console& c) { search_command(c, book.active); });
  // "dos" is the name at 705 and begins the ten keys "dos-k1" .. "dos-k10".
  std::vector<std::int64_t> positions = {705};
  // The key fields start after the 20 bytes of the name and lie 65 apart: 725 for the first, 1310
  // for the tenth, all within record 2, which ends at 1409.
  for (int k = 0; k < 10; ++k) positions.push_back(705 + 20 + 65 * k);
  // The literal is split after \xBF because a hex escape takes in every hex digit that follows,
  // and the b of buscar is one.
  EXPECT_EQ(run.output,
            "\nentre patron a \xBF"
            "buscar?: " +
                search_report(positions));
}

TEST(Search, OverlappingHitsAndTrailingBytes) {
  // One record and trailing bytes beyond it: they are searched as well.
  Book book(stored_record("uno") + "zzzz");
  DialogueRun run =
      run_dialogue("", [&](Console& c) { search_book(c, book.active, "zz"); });
  // Four z hold three overlapping pairs, found because the search goes on one byte after each hit
  // and not after its end. The report says record 2 although the book has one whole record, as the
  // number comes from the position alone.
  EXPECT_EQ(run.output, search_report({705, 706, 707}));
  run =
      run_dialogue("", [&](Console& c) { search_book(c, book.active, "__"); });
  EXPECT_EQ(run.output, search_report(naive_positions(book.bytes(), "__")));
  run = run_dialogue(
      "", [&](Console& c) { search_book(c, book.active, "ausente"); });
  EXPECT_EQ(run.output, "\n");
}

TEST(Search, LargeBookAcrossChunksMatchesANaiveScan) {
  // The fixed seed gives the same book in every run, so a failure can be repeated.
  std::mt19937 random(7);
  // The length is above the search's chunk of 1048576 bytes, so the buffer is refilled several
  // times, and the extra 123 bytes make the last filling a short one.
  std::string bytes(3 * 1024 * 1024 + 123, '\0');
  for (char& b : bytes) b = static_cast<char>('a' + random() % 3);
  // A sure hit straddling the first chunk border.
  bytes.replace(1048574, 5, "XYXYX");
  Book book(bytes);
  // XYX occurs just twice, at 1048574 and 1048576, as the other bytes are a, b or c. The longer
  // patterns test the bytes kept between fillings: length - 1 of them, enough to find a hit across
  // the border and too few to report one twice.
  for (const std::string pattern : {"XYX", "abcab", "cccccccc"}) {
    const DialogueRun run = run_dialogue(
        "", [&](Console& c) { search_book(c, book.active, pattern); });
    EXPECT_EQ(run.output, search_report(naive_positions(bytes, pattern)))
        << pattern;
  }
}

TEST(Search, NeedsAnOpenBookAndStopsAtEndOfInput) {
  ActiveKey closed;
  DialogueRun run =
      run_dialogue("x\n", [&](Console& c) { search_command(c, closed); });
  EXPECT_EQ(run.output,
            "Error no se puede realizar la operacion hasta que abra un libro "
            "de claves");
  Book book(three_records());
  run = run_dialogue("", [&](Console& c) { search_command(c, book.active); });
  EXPECT_TRUE(run.ended);
  EXPECT_FALSE(contains(run.output, "Localizado"));
}

TEST(Deleting, ConfirmedDeletionWritesTheDeletedImage) {
  Book book(three_records());
  // The record to be deleted is also the selected one, so the checks at the end show that deleting
  // it leaves the number and the key in memory alone.
  book.active.record_number = 2;
  book.active.key.name = "dos";
  const DialogueRun run = run_dialogue("2 resto\nsi\nNEXT\n", [&](Console& c) {
    delete_command(c, book.active);
  });
  const std::string expected =
      "\nIntroduzca numero de registro a borrar: \n" + header(book.active, 3) +
      listed(2, stored_record("dos")) + "\n\n" +
      "esta seguro de querer borrar el registro num_ :2(s/n): "
      "\n!!!SATISFACTORIAMENTE ELIMINADO\xA1\xA1\xA1\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(book.bytes(),
            stored_record("uno") + deleted_record() + stored_record("tres"));
  // The selection is not touched.
  EXPECT_EQ(book.active.record_number, 2);
  EXPECT_EQ(book.active.key.name, "dos");
  EXPECT_EQ(run.rest, "NEXT\n");
}

TEST(Deleting, OtherAnswersAndBadNumbersLeaveTheBook) {
  Book book(three_records());
  struct Case {
    std::string input;
    bool asked;
  } cases[] = {{"1\nn\n", true},  {"1\nx\n", true}, {"4\ns\n", true},
               {"-1\ns\n", true}, {"1\n", true},    {"", false}};
  // One book serves all cases, since none may change it. In the case "1\n" the added NEXT becomes
  // the answer and is no yes; in the empty case NEXT is read where the record number is expected,
  // and the question never comes.
  for (const Case& c : cases) {
    const DialogueRun run = run_dialogue(
        c.input + "NEXT\n",
        [&](Console& console) { delete_command(console, book.active); });
    EXPECT_EQ(book.bytes(), three_records()) << c.input;
    EXPECT_EQ(contains(run.output, "esta seguro"), c.asked) << c.input;
    EXPECT_FALSE(contains(run.output, "ELIMINADO")) << c.input;
  }
  // A number outside the book is refused after the answer: the next line is
  // left for the next command.
  const DialogueRun outside = run_dialogue(
      "4\ns\nNEXT\n",
      [&](Console& console) { delete_command(console, book.active); });
  EXPECT_TRUE(outside.output.ends_with(
      "esta seguro de querer borrar el registro num_ :4(s/n): "
      "lo siento registro no existente; Repita la Operacion"
      "\nno se ha podido eliminar intentelo de nuevo\n"))
      << outside.output;
  EXPECT_EQ(outside.rest, "NEXT\n");
  ActiveKey closed;
  const DialogueRun run =
      run_dialogue("1\ns\n", [&](Console& c) { delete_command(c, closed); });
  EXPECT_EQ(run.output,
            "Error no se puede realizar la operacion hasta que abra un libro "
            "de claves");
}

TEST(Deleting, ThenAddingReusesTheSlot) {
  Book book(three_records());
  // The first two lines answer the deletion; the second 1 and the fields go to add_records. The
  // new record takes the place of record 1 and the book stays three records long.
  run_dialogue("1\ns\n1\n" + typed_fields("nueva"), [&](Console& c) {
    delete_command(c, book.active);
    add_records(c, book.active);
  });
  EXPECT_EQ(book.bytes(), stored_record("nueva") + stored_record("dos") +
                              stored_record("tres"));
  EXPECT_EQ(book.active.record_number, 1);
}

TEST(Modifying, AnswerNoLeavesTheRestPending) {
  Book book(three_records());
  const DialogueRun run = run_dialogue(
      "1\nno\n", [&](Console& c) { modify_command(c, book.active); });
  EXPECT_TRUE(
      contains(run.output,
               "esta seguro de querer modificar el registro num_ :1(s/n): "));
  // Only one character is read as the answer, so the o of "no" and its line break stay for the
  // next command. Deleting differs: it reads the answer's whole line.
  EXPECT_EQ(run.rest, "o\n");
  EXPECT_EQ(book.bytes(), three_records());
}

TEST(Modifying, ConfirmedModificationRewritesAndSelects) {
  Book book(three_records());
  const DialogueRun run =
      run_dialogue("2\nsi\n" + typed_fields("cambio") + "NEXT\n",
                   [&](Console& c) { modify_command(c, book.active); });
  // The i of "si" is still unread when the key fields are asked; the stored name shows that it
  // does not slip into the first field.
  EXPECT_EQ(book.bytes(), stored_record("uno") + stored_record("cambio") +
                              stored_record("tres"));
  EXPECT_EQ(book.active.record_number, 2);
  EXPECT_EQ(book.active.key.name, "cambio");
  EXPECT_TRUE(run.output.ends_with("numero :_2 activado satisfactoriamente\n"));
  EXPECT_EQ(run.rest, "\nNEXT\n");
}

TEST(Modifying, RefusalsAndEndOfInputLeaveTheBook) {
  Book book(three_records());
  book.active.record_number = 3;
  const std::string full = "2\ns\n" + typed_fields("cambio");
  std::vector<std::string> inputs = {"4\ns\n" + typed_fields("x"),
                                     "-2\ns\n" + typed_fields("x")};
  // Cuts the dialogue off after each length from 0 to full.size() - 5, so the input ends once at
  // every point of the questions and fields in that range. modify_command must return before it
  // writes, wherever that happens.
  for (std::size_t cut = 0; cut + 4 < full.size(); ++cut) {
    inputs.push_back(full.substr(0, cut));
  }
  for (const std::string& input : inputs) {
    run_dialogue(input, [&](Console& c) { modify_command(c, book.active); });
    EXPECT_EQ(book.bytes(), three_records()) << input;
    EXPECT_EQ(book.active.record_number, 3) << input;
  }
  // A number outside the book: the question and every field are still read,
  // then the write is refused (the next number is never appended).
  const DialogueRun outside =
      run_dialogue("4\ns\n" + typed_fields("x") + "NEXT\n",
                   [&](Console& c) { modify_command(c, book.active); });
  EXPECT_TRUE(contains(outside.output, "Introduzca DESORDEN"));
  // The refusal is the very end of the output: the command puts the former key back and returns
  // without reaching select_record, so no selection message follows.
  EXPECT_TRUE(outside.output.ends_with(
      "lo siento registro no existente; Repita la Operacion"));
  EXPECT_EQ(outside.rest, "\nNEXT\n");
  EXPECT_EQ(book.bytes(), three_records());
  EXPECT_EQ(book.active.record_number, 3);

  ActiveKey closed;
  const DialogueRun run =
      run_dialogue("1\ns\n", [&](Console& c) { modify_command(c, closed); });
  EXPECT_EQ(run.output,
            "Error no se puede realizar la operacion hasta que abra un libro "
            "de claves");
}

TEST(Maintenance, GarbageBookIsListedAndSearched) {
  std::mt19937 random(11);
  std::string garbage(1000, '\0');
  for (char& b : garbage) b = static_cast<char>(random());
  // Placed in the 295 bytes after the one whole record, where a listing does not reach but a
  // search does.
  garbage.replace(990, 4, "HOLA");
  Book book(garbage);
  DialogueRun run =
      run_dialogue("", [&](Console& c) { list_records(c, book.active, 1, 1); });
  // listed takes the first 705 bytes of the garbage and escapes them through visible_text, as the
  // console does, so any byte value can be compared.
  EXPECT_EQ(run.output, header(book.active, 1) + listed(1, garbage) + "\n");
  run = run_dialogue("",
                     [&](Console& c) { search_book(c, book.active, "HOLA"); });
  // 990 / 705 + 1 gives record 2. Only this one line is looked for, so a chance hit elsewhere in
  // the random bytes would do no harm.
  EXPECT_TRUE(contains(run.output, "posicion_ 990 _del registro 2"));
}

}  // namespace

}  // namespace tarvosen
