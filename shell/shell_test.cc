// Start-up, dispatch, help screens and menus over in-memory consoles.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "keybook/key_record.h"
#include "keybook/master_key.h"
#include "platform/executable_path.h"
#include "platform/test_support.h"
#include "shell/shell.h"
#include "shell/shell_test_support.h"
#include "shell/shell_texts.h"

namespace tarvosen {

namespace fs = std::filesystem;

namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

using shell_test::occurrences;
using shell_test::one_record;
using shell_test::Outcome;
using shell_test::run;

// The self-check line with its break, as the runs here print it: once at start-up and, from the
// main menu, once more before the leaving pause.
const std::string kSelfCheckUnreadable =
    std::string(shell_texts::kSealUnreadable) + "\n";

std::string underscores(std::size_t n) { return std::string(n, '_'); }

}  // namespace

TEST(ShellHelpers, CommandLetterIsFirstCharacterInUpperCase) {
  EXPECT_EQ(command_letter("salir"), 'S');
  EXPECT_EQ(command_letter("Claves"), 'C');
  EXPECT_EQ(command_letter("o"), 'O');
  EXPECT_EQ(command_letter("?x"), '?');
  // 0xF1 is a small n with tilde in Windows-1252. It must not be folded to its capital: only a to
  // z change.
  EXPECT_EQ(command_letter("\xF1"), '\xF1');
  EXPECT_EQ(command_letter(""), '\0');
}

// A lone parameter starting with h or a is taken as a call for help, so a book named "abc" cannot
// be opened this way while "book.lib" can.
TEST(ShellHelpers, HelpIsAskedByItsFirstCharacterOnly) {
  struct Case {
    const char* parameter;
    bool help;
  };
  // Among blanks the space counts and the tab does not; the empty parameter is not help either.
  const Case cases[] = {{"h", true},  {"a", true},   {"H", true},
                        {"A", true},  {"?", true},   {"*", true},
                        {" x", true}, {"abc", true}, {"book.lib", false},
                        {"", false},  {"x", false},  {"\t", false},
                        {"1", false}};
  for (const Case& c : cases) {
    // The quotes in the failure message make an empty or blank parameter visible.
    EXPECT_EQ(asks_for_help(c.parameter), c.help) << "'" << c.parameter << "'";
  }
}

// The usual words are taken whole: anything longer or shorter is a book name.
TEST(ShellHelpers, UsualHelpAndVersionWords) {
  // Both answers are held for each word, so the table also shows that no help word counts as a
  // version word or the reverse.
  struct Case {
    const char* parameter;
    bool help;
    bool version;
  };
  // Case matters here, unlike with h and H: -V asks for the version but -v does not, and -H is not
  // help.
  const Case cases[] = {
      {"-h", true, false},           {"--help", true, false},
      {"/?", true, false},           {"--version", false, true},
      {"-V", false, true},           {"-", false, false},
      {"--", false, false},          {"-H", false, false},
      {"--helper", false, false},    {"/", false, false},
      {"/??", false, false},         {"-v", false, false},
      {"--version=1", false, false}, {"-Vx", false, false},
      {"version", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asks_for_help(c.parameter), c.help) << "'" << c.parameter << "'";
    EXPECT_EQ(asks_for_version(c.parameter), c.version)
        << "'" << c.parameter << "'";
  }
}

// The number keeps its sign and stops at the first character that is no digit; without leading
// digits it is 0, which selects no record.
TEST(ShellHelpers, RecordNumberParameterReadsLeadingDigits) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // 99999999999 lies above 2147483647 and is held there instead of wrapping round to a small
  // number that might name a real record; the negative one is held at the other end.
  const Case cases[] = {
      {"3", 3},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"0", 0},
      {"-2", -2},
      {"99999999999", std::numeric_limits<std::int32_t>::max()},
      {"-99999999999", std::numeric_limits<std::int32_t>::min()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record_number_parameter(c.text), c.value) << c.text;
  }
}

// The two parameter starts replace the result of the mode by their own code, so 1 and 2 both
// become 7 after the two-parameter start. Without such a start the result passes through.
TEST(ShellHelpers, ExitCodeByMode) {
  EXPECT_EQ(exit_code_for(StartMode::one_parameter, 1), 6);
  EXPECT_EQ(exit_code_for(StartMode::two_parameters, 1), 7);
  EXPECT_EQ(exit_code_for(StartMode::two_parameters, 2), 7);
  EXPECT_EQ(exit_code_for(StartMode::none, 5), 5);
  EXPECT_EQ(exit_code_for(StartMode::none, 0), 0);
}

TEST(ShellHelpers, StatusLineColumns) {
  ActiveKey active;
  // With no book open the line still keeps its columns: 48 characters of title plus 2 of padding
  // make 50, then 20 underscores stand for the empty name.
  EXPECT_EQ(status_line(shell_texts::kMainTitle, active),
            "____TARVOSEN___ENCRIPTION_______________________" +
                underscores(2) + underscores(20) + "No Reg:0\n");
  active.book_name = "claves.lib";
  active.record_number = 3;
  const std::string line = status_line(shell_texts::kConsoleKeyTitle, active);
  EXPECT_EQ(line.substr(0, 50),
            "____TARVOSEN____BASE_DE_CLAVES__" + underscores(18));
  // The name has 10 characters, so 10 underscores fill its 20 columns.
  EXPECT_EQ(line.substr(50), "claves.lib__________No Reg:3\n");
  // 25 characters do not fit in 20 columns: the name is neither cut nor padded and the label
  // follows it directly.
  active.book_name = std::string(25, 'x');
  EXPECT_EQ(status_line(shell_texts::kMainTitle, active).substr(50),
            std::string(25, 'x') + "No Reg:3\n");
}

TEST(HelpScreens, ThreePagesWithTwoPauses) {
  const Outcome outcome = run({"*"}, "\n\nleft over\n");
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.rest, "left over\n");  // exactly two presses of Enter
  const std::string& out = outcome.out;
  // rfind with position 0 can match only at the start of the text, which makes this a test of the
  // prefix. ASSERT ends the test here, as the later searches mean little if the start is wrong.
  ASSERT_EQ(out.rfind(kSelfCheckUnreadable + "ARGUMENTOS:\nNum 1: Libro", 0),
            0u);
  // The first break ends the last line of the page and the second leaves a blank line. The break
  // at the end is the one that opens the next page: the pause line has none of its own, and
  // clearing the screen adds no text to this console.
  const std::string pause1 =
      "\n\n" + underscores(31) + "pulse retorno para Continuar...\n";
  const std::string pause2 =
      "\n\n" + underscores(25) + "pulse retorno para Continuar...\n";
  EXPECT_NE(out.find("(300 Kb maximo.)" + pause1 + "RETORNOS DEL PROGRAMA"),
            std::string::npos);
  EXPECT_NE(out.find("\n" + underscores(70) + "\n.-Retorna 0"),
            std::string::npos);
  // Page 2 ends with the note on parameters given as 0, then its pause.
  EXPECT_NE(out.find("coje el que tiene por defecto el programa" + pause2 +
                     "Nota: Parametros Obligatorios"),
            std::string::npos);
  // The page with the program's own options belongs to the listing form, so the paused pages must
  // not mention them.
  EXPECT_EQ(out.find("--estricto"), std::string::npos);
  EXPECT_NE(out.find("parametro 2.- \n"), std::string::npos);
  const std::string end = "exactamente igual que al codificar (o a la inversa)";
  // The difference equals the length of the phrase only if the phrase stands at the very end of
  // the output.
  EXPECT_EQ(out.size() - out.rfind(end),
            end.size());  // no line break at the end
  // 61 breaks in all: one ends the self-check line and the other 60 come from the pages and the
  // blank lines round them. Adding or removing a help line changes this total.
  EXPECT_EQ(occurrences(out, "\n"), std::size_t{1 + 23 + 21 + 16});
}

// With no input the waits for Enter return at once, so the text of page 3 must still come. The
// parameter also shows that a leading space is enough to ask for help.
TEST(HelpScreens, EndOfInputDoesNotStopTheHelp) {
  const Outcome outcome = run({" x"}, "");
  EXPECT_EQ(outcome.code, 0);
  EXPECT_NE(outcome.out.find("Nota: Parametros Obligatorios Hasta el 5"),
            std::string::npos);
}

// --version and -V write one line, read nothing, run no self-check and
// make no file; -h, --help and /? show the same pages as ?, without
// pauses and reading nothing, and then a page of the program's own.
TEST(UsualWords, VersionLineAndHelpPages) {
  TempFolder folder;
  const fs::path before = fs::current_path();
  // The words are relative names: if one were taken as a key book, its file would appear in this
  // empty folder, where the count at the end finds it.
  fs::current_path(folder.path);
  const Outcome version = run({"--version"}, "typed\n");
  const Outcome short_version = run({"-V"}, "");
  const Outcome question = run({"?"}, "\n\n");
  std::vector<Outcome> helps;
  for (const char* word : {"-h", "--help", "/?"})
    helps.push_back(run({word}, "\n\n"));
  const Outcome with_book = run({"--version", "1"}, "s\n");
  // Goes back before the first check, because a failed ASSERT returns at once and would leave the
  // following tests in the temporary folder.
  fs::current_path(before);
  EXPECT_EQ(version.code, 0);
  // TARVOSEN_VERSION must be a string literal, since it is joined to its neighbours when
  // compiling. Comparing the whole output also rules out a self-check line.
  EXPECT_EQ(version.out, "tarvosen " TARVOSEN_VERSION "\n");
  EXPECT_EQ(version.rest, "typed\n");
  EXPECT_EQ(short_version.code, 0);
  EXPECT_EQ(short_version.out, version.out);
  // The same pages without their pause lines, the last one ended, then the
  // program's own page; nothing is read.
  std::string listing = question.out;
  for (const std::string_view pause :
       {shell_texts::kHelpPause1, shell_texts::kHelpPause2}) {
    const std::size_t at = listing.find(pause);
    ASSERT_NE(at, std::string::npos);
    // Only the pause text is taken out. The line breaks around it stay, because show_help writes
    // them in both forms.
    listing.erase(at, pause.size());
  }
  listing += '\n';
  for (const std::string_view line : shell_texts::kOwnHelpPage) {
    listing += line;
    listing += '\n';
  }
  for (const Outcome& help : helps) {
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, listing);
    // Both line ends are still unread here, while the same input given to "?" is used up by its
    // two pauses.
    EXPECT_EQ(help.rest, "\n\n");
  }
  EXPECT_EQ(question.rest, "");
  // With a second parameter the word is a key-book name like any other.
  EXPECT_EQ(with_book.code, 7);
  EXPECT_TRUE(fs::exists(folder.path / "--version"));
  // The single entry is the book of the two-parameter run, so the version and help runs left
  // nothing behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path),
                          fs::directory_iterator()),
            1);
}

// "abc" would also do as a book name, and the one-parameter start creates a missing book. The
// folder staying empty shows that help was chosen before that step.
TEST(HelpScreens, NoFileIsOpenedForHelp) {
  TempFolder folder;
  const fs::path before = fs::current_path();
  fs::current_path(folder.path);
  const Outcome outcome = run({"abc"}, "\n\n");
  fs::current_path(before);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_TRUE(fs::is_empty(folder.path));
}

TEST(MainMenu, ChecksBeforeABookThenLeaving) {
  // V and o are refused for want of a book, "salir" leaves by its first letter, and the empty line
  // answers the last pause. "rest" must stay unread.
  const Outcome outcome = run({}, "V\no\nsalir\n\nrest\n");
  EXPECT_EQ(outcome.code, 5);
  EXPECT_EQ(outcome.rest, "rest\n");
  // The version line is padded on the left: 47 underscores and 33 characters make 80. The commands
  // fill their 80 columns exactly, so the rule follows them without a break.
  const std::string banner = "\n\n" + underscores(47) +
                             ".Version 5.0.__/__.32 Bytes._____\n" +
                             "____TARVOSEN___ENCRIPTION__" + underscores(23) +
                             underscores(20) + "No Reg:0\n" +
                             "Claves, cOdificar, Decodificar, Ver_clave, "
                             "Imprimir, Borrador_universal, Salir.." +
                             underscores(80) + "\n";
  const std::string refusal =
      "\n" + std::string(shell_texts::kNoBookOpen) + "\n";
  // The whole output is compared: one banner for each of the three words read, a refusal after the
  // first two, then the second self-check and the pause line without a break.
  EXPECT_EQ(outcome.out, kSelfCheckUnreadable + banner + refusal + banner +
                             refusal + banner + kSelfCheckUnreadable +
                             "\npulse retorno para salir...");
}

TEST(MainMenu, UnknownLetterShowsTheHelpList) {
  const Outcome outcome = run({}, "x\nS\n");
  EXPECT_EQ(outcome.code, 5);
  // The match runs from the last underscore of one banner to the first ones of the next, so it
  // also fixes the blank lines round the list: the break ending its last line, then the two that
  // open the banner.
  EXPECT_NE(
      outcome.out.find(
          "_\n\n  C = MENU de CLAVES // FICHERO de CLAVES\n  O = CODIFICA\n"
          "  D = DECODIFICA\n  V = VER clave maestra seleccionada\n"
          "  I = IMPRIME AL FINAL de un fichero (en formato texto) la clave "
          "seleccionada\n  B = BORRADOR UNIVERSAL\n"
          "  S = SALIR del programa\n\n\n____"),
      std::string::npos);
}

// read_word passes over empty and blank lines, so the menu is not drawn again for them: one banner
// serves until the s is read.
TEST(MainMenu, EmptyLinesRunNothing) {
  const Outcome outcome = run({}, "\n\n   \ns\n");
  EXPECT_EQ(outcome.code, 5);
  EXPECT_EQ(occurrences(outcome.out, ".Version 5.0"), 1u);
}

// A batch run takes at least five parameters, so three or four lead to the main menu even when the
// second looks like a record number and the third like a direction.
TEST(MainMenu, ThreeAndFourParametersStartTheConsole) {
  for (const std::vector<std::string>& parameters :
       {std::vector<std::string>{"a", "b", "c"},
        std::vector<std::string>{"x", "1", "c", "d"}}) {
    const Outcome outcome = run(parameters, "S\n\n");
    EXPECT_EQ(outcome.code, 5);
    EXPECT_NE(outcome.out.find(".Version 5.0.__/__.32 Bytes._____"),
              std::string::npos);
  }
}

TEST(MainMenu, EndOfInputLeavesWithFive) {
  const Outcome outcome = run({}, "");
  EXPECT_EQ(outcome.code, 5);
  // The seal is checked at start-up and again on leaving, and the end of input must not skip the
  // second check.
  EXPECT_EQ(occurrences(outcome.out, std::string(shell_texts::kSealUnreadable)),
            2u);
  // The pause line and the break before it are 28 characters; nothing may follow them.
  EXPECT_EQ(outcome.out.substr(outcome.out.size() - 28),
            "\npulse retorno para salir...");
}

TEST(ConsoleKeyMenu, CreatesABookAddsAKeyAndShowsTheSelection) {
  TempFolder folder;
  const std::string book = folder.file("nuevo.lib");
  // C opens the key menu, then come the book name and s to create it. A with 1 adds one key: its
  // name, ten key texts of which the third to the ninth are empty, and the two numbers. The first
  // S leaves the key menu, the second the main menu, and the empty line answers the pause.
  const std::string input =
      "C\n" + book +
      "\ns\nA\n1\nMiClave\nuno\ndos\n\n\n\n\n\n\n\ndiez\n123\n3.14\n"
      "S\nS\n\n";
  const Outcome outcome = run({}, input);
  EXPECT_EQ(outcome.code, 5);
  // A new book starts with no bytes, so this is the size of the one record just added.
  EXPECT_EQ(read_file(book).size(), 705u);
  EXPECT_NE(outcome.out.find("Introduzca el libro de claves para abrir : _"),
            std::string::npos);
  EXPECT_NE(outcome.out.find("el fichero Creado es:_" + book),
            std::string::npos);
  // Back in the main menu the status line shows the book and record 1.
  const std::string status =
      status_line(shell_texts::kMainTitle, ActiveKey{MasterKey{}, 1, 1, book});
  // status_line uses just the name and the record number, so the blank MasterKey does not matter.
  // No E was typed: adding the key also selected it.
  EXPECT_NE(outcome.out.find(status), std::string::npos);
  // The title is drawn once before A and once before S. The opening comes ahead of the first
  // drawing, so it adds none.
  EXPECT_EQ(occurrences(outcome.out, "____TARVOSEN____BASE_DE_CLAVES__"), 2u);
}

TEST(ConsoleKeyMenu, RefusedCreationAsksAgainAndSStillLeaves) {
  TempFolder folder;
  const std::string book = folder.file("nada.lib");
  // The creation is refused, yet the menu is still drawn and takes x. With no book open the next
  // pass asks for the name again; after the second refusal S is read as a command and leaves.
  const std::string input = "C\n" + book + "\nn\nx\n" + book + "\nn\nS\nS\n\n";
  const Outcome outcome = run({}, input);
  EXPECT_EQ(outcome.code, 5);
  EXPECT_FALSE(fs::exists(book));
  // One prompt for each pass without a book. Asking until a book is open would keep the user from
  // ever reaching the exit letter.
  EXPECT_EQ(
      occurrences(outcome.out, "Introduzca el libro de claves para abrir : _"),
      2u);
  EXPECT_NE(outcome.out.find("  F = ABRIR O CREAR fichero de CLAVES\n"),
            std::string::npos);
  // The main menu is drawn before C and again after the key menu returns.
  EXPECT_EQ(occurrences(outcome.out, ".Version 5.0"), 2u);
  EXPECT_EQ(outcome.rest, "");
}

// The two places where the key menu can meet the end of input: the book prompt and the command
// letter. In both it must return instead of asking for ever, and the main menu then ends in the
// same way.
TEST(ConsoleKeyMenu, EndOfInputReturnsToTheMainMenuWhichEnds) {
  TempFolder folder;
  const Outcome at_prompt = run({}, "C\n");
  EXPECT_EQ(at_prompt.code, 5);
  const std::string book = folder.file("b.lib");
  // An empty file is a valid book with no records, so it is opened without the question about
  // creating it.
  write_file(book, "");
  const Outcome at_letter = run({}, "C\n" + book + "\n");
  EXPECT_EQ(at_letter.code, 5);
  EXPECT_NE(at_letter.out.find("el fichero Abierto es:_" + book),
            std::string::npos);
  // One pause line means that the end of input passed through both menus and the program left
  // once.
  EXPECT_EQ(occurrences(at_letter.out, "pulse retorno para salir..."), 1u);
}

TEST(OneParameter, NewBookIsCreatedAndOpenedOnTheFirstPass) {
  TempFolder folder;
  const std::string book = folder.file("claves.lib");
  const Outcome outcome = run({book}, "x\nS\n");
  EXPECT_EQ(outcome.code, 6);
  ASSERT_TRUE(fs::exists(book));
  EXPECT_EQ(fs::file_size(book), 0u);
  // The title comes before the message about the opened book because secondary_key_menu draws its
  // lines first and opens the book of parameter 1 after them. That is why this first status line
  // still has an empty name and record 0.
  const std::string first_pass =
      kSelfCheckUnreadable + "\nFichero: " + book + " Creado...\n\n\n" +
      "____TARVOSEN__5.0__BASE_DE_CLAVES__" + underscores(15) +
      underscores(20) + "No Reg:0\n" + std::string(shell_texts::kKeyCommands) +
      "......\n" + std::string(80, '*') + "\n\nel fichero Abierto es:_" + book +
      "\n";
  EXPECT_EQ(outcome.out.substr(0, first_pass.size()), first_pass);
  // From the second pass on the status line shows the name.
  EXPECT_NE(outcome.out.find("__" + book + "No Reg:0\n"), std::string::npos);
  EXPECT_NE(
      outcome.out.find("  S = SALIR A MENU PRINCIPAL codificar/decodificar\n"),
      std::string::npos);
}

// The line saying the book was created is written for an existing book too, so it tells nothing
// about the file; the comparison of the bytes shows that it was not emptied.
TEST(OneParameter, ExistingBookIsLeftUntouched) {
  TempFolder folder;
  const std::string book = folder.file("b.lib");
  const std::string bytes = one_record("Prueba");
  write_file(book, bytes);
  const Outcome outcome = run({book}, "");
  EXPECT_EQ(outcome.code, 6);
  EXPECT_EQ(read_file(book), bytes);
  EXPECT_NE(outcome.out.find("Fichero: " + book + " Creado..."),
            std::string::npos);
}

TEST(OneParameter, OverlongBookNameIsRefused) {
  TempFolder folder;
  // folder.file("") gives the length of the folder part, so the filler brings the path to 304
  // characters wherever the temporary folder lies: a part of 30 leaves 274 letters k.
  const std::string name =
      folder.file(std::string(304 - folder.file("").size(), 'k'));
  ASSERT_EQ(name.size(), 304u);
  const Outcome one = run({name}, "");
  EXPECT_EQ(one.code, 6);
  EXPECT_NE(one.out.find(shell_texts::kBookNameTooLong), std::string::npos);
  const Outcome two = run({name, "1"}, "");
  EXPECT_EQ(two.code, 7);
  // The refusal does not change the exit codes: each start ends with its usual one, and a batch
  // run that selects no record ends with 0.
  const Outcome batch = run({name, "1", "c", "a", "b"}, "");
  EXPECT_EQ(batch.code, 0);
  EXPECT_TRUE(fs::is_empty(folder.path));
}

TEST(TwoParameters, SelectsTheRecordInTheTrialAndOnTheFirstPass) {
  TempFolder folder;
  const std::string book = folder.file("b.lib");
  write_file(book, one_record("Prueba"));
  const Outcome outcome = run({book, "1"}, "x\nS\n");
  EXPECT_EQ(outcome.code, 7);
  // One selection is the trial at start-up and the other is made on the live state in the first
  // pass of the menu.
  EXPECT_EQ(
      occurrences(outcome.out, "numero :_1 activado satisfactoriamente\n"), 2u);
  EXPECT_NE(outcome.out.find("Nombre de la Clave Maestra: Prueba\n"),
            std::string::npos);
  EXPECT_NE(outcome.out.find("Correcto Activando Registro N:_ 1\n"),
            std::string::npos);
  EXPECT_NE(outcome.out.find("__" + book + "No Reg:1\n"), std::string::npos);
  // The trial comes before the book line, the live selection after it.
  EXPECT_LT(outcome.out.find("activado"), outcome.out.find("Fichero: "));
}

TEST(TwoParameters, DeletedRecordAndRecordZeroAreReportedAsErrors) {
  TempFolder folder;
  const std::string book = folder.file("b.lib");
  // Record 1 can be used and record 2 is deleted, which makes 3 the first number past the end.
  write_file(book, one_record("Prueba") + deleted_record_image());
  struct Case {
    const char* number;
    const char* message;
  };
  const Case cases[] = {
      {"2", "Imposible Seleccionar Un Registro Borrado Operacion Cancelada"},
      {"0", "lo siento registro no existente; Repita la Operacion"},
      {"3", "lo siento registro no existente; Repita la Operacion"},
      {"-1", "lo siento registro no existente; Repita la Operacion"},
      {"abc", "lo siento registro no existente; Repita la Operacion"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run({book, c.number}, "S\n");
    EXPECT_EQ(outcome.code, 7) << c.number;
    // Twice, because the trial and the first pass each refuse the record.
    EXPECT_EQ(occurrences(outcome.out, c.message), 2u) << c.number;
    // The parameter is shown as it was typed, not as the number read from it: "abc" reads as 0 but
    // appears as "abc".
    EXPECT_NE(outcome.out.find(std::string("Error Activando Registro N:_ ") +
                               c.number + "\n"),
              std::string::npos)
        << c.number;
    // The case "0" needs its own guard: a refused selection returns 0, which equals the number
    // asked for and would pass as correct if the two were merely compared.
    EXPECT_EQ(outcome.out.find("Correcto"), std::string::npos) << c.number;
  }
}

// The missing book is created before the record is looked for, so the run ends with an empty book
// and a failed selection. The end of input then counts as the exit letter.
TEST(TwoParameters, MissingBookIsCreatedEmpty) {
  TempFolder folder;
  const std::string book = folder.file("nuevo.lib");
  const Outcome outcome = run({book, "1"}, "");
  EXPECT_EQ(outcome.code, 7);
  ASSERT_TRUE(fs::exists(book));
  EXPECT_EQ(fs::file_size(book), 0u);
  EXPECT_NE(outcome.out.find("Error Activando Registro N:_ 1\n"),
            std::string::npos);
}

TEST(TwoParameters, EmptyBookNameEndsWithZero) {
  const Outcome outcome = run({"", "1"}, "S\n");
  // An empty name ends the program before the menu, with 0 in place of the usual 7; the S left
  // unread confirms that no menu asked for it.
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, kSelfCheckUnreadable + "\n" +
                             std::string(shell_texts::kNoBookOpen) + "\n");
  EXPECT_EQ(outcome.rest, "S\n");
}

TEST(Batch, NoSelectedRecordEndsWithZero) {
  TempFolder folder;
  const std::string book = folder.file("b.lib");
  write_file(book, one_record("Prueba") + deleted_record_image());
  // Zero, a deleted record, one past the end and a text without digits: none selects a record, and
  // the batch run stops there with 0.
  for (const char* number : {"0", "2", "3", "x"}) {
    const Outcome outcome =
        run({book, number, "c", folder.file("src"), folder.file("dst")}, "");
    EXPECT_EQ(outcome.code, 0) << number;
  }
  EXPECT_EQ(run({"", "1", "c", "a", "b"}, "").code, 0);
  EXPECT_FALSE(fs::exists(folder.file("dst")));
}

// The book, the record and the source are all good, so only the letter x can stop the run. It does
// so after the record has been selected, as the last check shows.
TEST(Batch, OtherDirectionLetterEndsWithTwo) {
  TempFolder folder;
  const std::string book = folder.file("b.lib");
  const std::string bytes = one_record("Prueba");
  write_file(book, bytes);
  write_file(folder.file("src"), "contenido");
  const Outcome outcome =
      run({book, "1", "x", folder.file("src"), folder.file("dst")}, "");
  EXPECT_EQ(outcome.code, 2);
  EXPECT_EQ(read_file(book), bytes);
  EXPECT_FALSE(fs::exists(folder.file("dst")));
  EXPECT_NE(outcome.out.find("numero :_1 activado satisfactoriamente"),
            std::string::npos);
}

TEST(Batch, RecordDisplaysNameTheKeyAndHideTheRest) {
  TempFolder folder;
  const std::string book = folder.file("b.lib");
  write_file(book, one_record("Prueba"));
  write_file(folder.file("src"), "contenido");
  // The name stays readable and an empty key shows as empty. The asterisks are a fixed number that
  // does not give away the length: the 13 characters of "primera clave" become eight.
  const std::string hidden =
      "\nNombre de la Clave Maestra: Prueba\nclave1: ********\nclave2: \n"
      "clave3: \nclave4: \nclave5: \nclave6: \nclave7: \nclave8: \n"
      "clave9: \nclave10: ********\nengorde: **********\n"
      "desorden: **********\n";
  // Encoding shows the key at the selection, before stage 1 and between
  // stages 2 and 3; decoding at the selection and before stage 1.
  const struct {
    const char* direction;
    const char* destination;
    int code;
    std::size_t displays;
  } cases[] = {{"c", "enc", 4, 3}, {"d", "dec", 3, 2}};
  // The order of the cases matters: decoding reads the file "enc" that the encoding before it has
  // written.
  for (const auto& c : cases) {
    const Outcome outcome =
        run({book, "1", c.direction,
             folder.file(c.direction[0] == 'c' ? "src" : "enc"),
             folder.file(c.destination)},
            "");
    EXPECT_EQ(outcome.code, c.code) << c.direction;
    EXPECT_EQ(occurrences(outcome.out, hidden), c.displays) << c.direction;
    // Counts the displays by their heading alone. The same number as the masked ones means that no
    // display showed the key in another form.
    EXPECT_EQ(occurrences(outcome.out, "Nombre de la Clave Maestra: "),
              c.displays)
        << c.direction;
    // Searches for the values themselves, since they could also appear in the output outside a
    // display of the record.
    for (const char* secret :
         {"primera clave", "ultima", "1230000000", "3140000000"}) {
      EXPECT_EQ(outcome.out.find(secret), std::string::npos)
          << c.direction << secret;
    }
  }
  // Encoding and then decoding with the same record gives back the source.
  EXPECT_EQ(read_file(folder.file("dec")), "contenido");

  // With two parameters the user at the screen sees the key as stored.
  const Outcome two = run({book, "1"}, "S\n");
  EXPECT_EQ(two.code, 7);
  EXPECT_EQ(occurrences(two.out, "clave1: primera clave\n"), 2u);
  // The values show in the trial and again in the live selection, so the masking belongs to the
  // batch run and not to the record.
  EXPECT_EQ(
      occurrences(two.out, "engorde: 1230000000\ndesorden: 3140000000.010\n"),
      2u);
  EXPECT_EQ(two.out.find(": ********"), std::string::npos);
}

TEST(SelfCheck, OneLinePerOutcome) {
  TempFolder folder;
  struct Case {
    std::string path;
    std::string_view line;
  };
  // This test program carries the seal slot but is never sealed.
  const std::string own = own_executable_path("");
  // An empty path would give the unreadable line, and the last case would then no longer test an
  // unsealed program.
  ASSERT_FALSE(own.empty());
  // An empty path is not opened at all and a missing file cannot be; both end in the same line.
  const Case cases[] = {
      {"", shell_texts::kSealUnreadable},
      {folder.file("missing.exe"), shell_texts::kSealUnreadable},
      {own, shell_texts::kSealUnsealed},
  };
  for (const Case& c : cases) {
    // New streams for each case, so that the output compared below holds one line only.
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    // Only an intact seal returns true, so an unsealed program fails the check just as an
    // unreadable one does.
    EXPECT_FALSE(self_check(console, c.path)) << c.path;
    EXPECT_EQ(out.str(), std::string(c.line) + "\n") << c.path;
  }
  // A file without any slot counts as changed.
  write_file(folder.file("other.exe"), std::string(4096, 'z'));
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  EXPECT_FALSE(self_check(console, folder.file("other.exe")));
  EXPECT_EQ(out.str(), std::string(shell_texts::kSealChanged) + "\n");
}

}  // namespace tarvosen
