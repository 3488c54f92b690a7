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
#include <vector>

#include "console/console.h"
#include "keybook/key_record.h"
#include "keybook/master_key.h"
#include "platform/executable_path.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "platform/test_support.h"
#include "keybook/dialogue_test_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

struct Outcome {
  int code = -1;
  std::string out;
  std::string rest;  // input left unread
};

// The program with these parameters and typed input; the executable path is
// empty, so the self-check reports an unreadable file.
Outcome run(const std::vector<std::string>& parameters, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  Console console = make_console(in, out);
  Outcome outcome;
  outcome.code = run_program(console, parameters, "");
  outcome.out = out.str();
  in.clear();
  outcome.rest.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return outcome;
}

std::size_t occurrences(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

// A book with one valid record (name "Prueba") and, if wanted, a deleted one.
std::string one_record(const std::string& name) {
  std::ostringstream sink;
  std::istringstream none;
  Console console = make_console(none, sink);
  MasterKey key;
  key.name = name;
  key.key1 = "primera clave";
  key.key10 = "ultima";
  key.fattening = 123;
  key.disorder = 3.14;
  return record_image(console, key);
}

const std::string kSelfCheckUnreadable =
    std::string(shell_texts::kSealUnreadable) + "\n";

std::string underscores(std::size_t n) { return std::string(n, '_'); }

}  // namespace

TEST(ShellHelpers, FillKeepsLongerTextWhole) {
  EXPECT_EQ(fill_right("ab", 5, '_'), "ab___");
  EXPECT_EQ(fill_right("abcdef", 5, '_'), "abcdef");
  EXPECT_EQ(fill_right("", 3, '.'), "...");
  EXPECT_EQ(fill_left("ab", 5, '_'), "___ab");
  EXPECT_EQ(fill_left("abcdef", 5, '_'), "abcdef");
}

TEST(ShellHelpers, CommandLetterIsFirstCharacterInUpperCase) {
  EXPECT_EQ(command_letter("salir"), 'S');
  EXPECT_EQ(command_letter("Claves"), 'C');
  EXPECT_EQ(command_letter("o"), 'O');
  EXPECT_EQ(command_letter("?x"), '?');
  EXPECT_EQ(command_letter("\xF1"), '\xF1');
  EXPECT_EQ(command_letter(""), '\0');
}

TEST(ShellHelpers, HelpIsAskedByItsFirstCharacterOnly) {
  struct Case {
    const char* parameter;
    bool help;
  };
  const Case cases[] = {{"h", true},     {"a", true},     {"H", true},  {"A", true},
                        {"?", true},     {"*", true},     {" x", true}, {"abc", true},
                        {"book.lib", false}, {"", false}, {"x", false}, {"\t", false},
                        {"1", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(asks_for_help(c.parameter), c.help) << "'" << c.parameter << "'";
  }
}

// The usual words are taken whole: anything longer or shorter is a book name.
TEST(ShellHelpers, UsualHelpAndVersionWords) {
  struct Case {
    const char* parameter;
    bool help;
    bool version;
  };
  const Case cases[] = {
      {"-h", true, false},         {"--help", true, false},     {"/?", true, false},
      {"--version", false, true},  {"-V", false, true},         {"-", false, false},
      {"--", false, false},        {"-H", false, false},        {"--helper", false, false},
      {"/", false, false},         {"/??", false, false},       {"-v", false, false},
      {"--version=1", false, false}, {"-Vx", false, false},     {"version", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asks_for_help(c.parameter), c.help) << "'" << c.parameter << "'";
    EXPECT_EQ(asks_for_version(c.parameter), c.version) << "'" << c.parameter << "'";
  }
}

TEST(ShellHelpers, RecordNumberParameterReadsLeadingDigits) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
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

TEST(ShellHelpers, ExitCodeByMode) {
  EXPECT_EQ(exit_code_for(kModeOneParameter, 1), 6);
  EXPECT_EQ(exit_code_for(kModeTwoParameters, 1), 7);
  EXPECT_EQ(exit_code_for(kModeTwoParameters, 2), 7);
  EXPECT_EQ(exit_code_for(kModeNone, 5), 5);
  EXPECT_EQ(exit_code_for(kModeNone, 0), 0);
}

TEST(ShellHelpers, StatusLineColumns) {
  ActiveKey active;
  EXPECT_EQ(status_line(shell_texts::kMainTitle, active),
            "____TARVOSEN___ENCRIPTION_______________________" + underscores(2) +
                underscores(20) + "No Reg:0\n");
  active.book_name = "claves.lib";
  active.record_number = 3;
  const std::string line = status_line(shell_texts::kConsoleKeyTitle, active);
  EXPECT_EQ(line.substr(0, 50), "____TARVOSEN____BASE_DE_CLAVES__" + underscores(18));
  EXPECT_EQ(line.substr(50), "claves.lib__________No Reg:3\n");
  active.book_name = std::string(25, 'x');
  EXPECT_EQ(status_line(shell_texts::kMainTitle, active).substr(50),
            std::string(25, 'x') + "No Reg:3\n");
}

TEST(HelpScreens, ThreePagesWithTwoPauses) {
  const Outcome outcome = run({"*"}, "\n\nleft over\n");
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.rest, "left over\n");  // exactly two presses of Enter
  const std::string& out = outcome.out;
  ASSERT_EQ(out.rfind(kSelfCheckUnreadable + "ARGUMENTOS:\nNum 1: Libro", 0), 0u);
  const std::string pause1 = "\n\n" + underscores(31) + "pulse retorno para Continuar...\n";
  const std::string pause2 = "\n\n" + underscores(25) + "pulse retorno para Continuar...\n";
  EXPECT_NE(out.find("(300 Kb maximo.)" + pause1 + "RETORNOS DEL PROGRAMA"), std::string::npos);
  EXPECT_NE(out.find("\n" + underscores(70) + "\n.-Retorna 0"), std::string::npos);
  EXPECT_NE(out.find("el programa" + pause2 + "Nota: Parametros Obligatorios"),
            std::string::npos);
  EXPECT_NE(out.find("parametro 2.- \n"), std::string::npos);
  const std::string end = "exactamente igual que al codificar (o a la inversa)";
  EXPECT_EQ(out.size() - out.rfind(end), end.size());  // no line break at the end
  EXPECT_EQ(occurrences(out, "\n"), std::size_t{1 + 23 + 21 + 16});
}

TEST(HelpScreens, EndOfInputDoesNotStopTheHelp) {
  const Outcome outcome = run({" x"}, "");
  EXPECT_EQ(outcome.code, 0);
  EXPECT_NE(outcome.out.find("Nota: Parametros Obligatorios Hasta el 5"), std::string::npos);
}

// --version and -V write one line, read nothing, run no self-check and
// make no file; -h, --help and /? show the same pages as ?.
TEST(UsualWords, VersionLineAndHelpPages) {
  TempFolder folder;
  const fs::path before = fs::current_path();
  fs::current_path(folder.path);
  const Outcome version = run({"--version"}, "typed\n");
  const Outcome short_version = run({"-V"}, "");
  const Outcome question = run({"?"}, "\n\n");
  std::vector<Outcome> helps;
  for (const char* word : {"-h", "--help", "/?"}) helps.push_back(run({word}, "\n\n"));
  const Outcome with_book = run({"--version", "1"}, "s\n");
  fs::current_path(before);
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "tarvosen " TARVOSEN_VERSION "\n");
  EXPECT_EQ(version.rest, "typed\n");
  EXPECT_EQ(short_version.code, 0);
  EXPECT_EQ(short_version.out, version.out);
  for (const Outcome& help : helps) {
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, question.out);
  }
  // With a second parameter the word is a key-book name like any other.
  EXPECT_EQ(with_book.code, 7);
  EXPECT_TRUE(fs::exists(folder.path / "--version"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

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
  const Outcome outcome = run({}, "V\no\nsalir\n\nrest\n");
  EXPECT_EQ(outcome.code, 5);
  EXPECT_EQ(outcome.rest, "rest\n");
  const std::string banner =
      "\n\n" + underscores(47) + ".Version 5.0.__/__.32 Bytes._____\n" +
      "____TARVOSEN___ENCRIPTION__" + underscores(23) + underscores(20) + "No Reg:0\n" +
      "Claves, cOdificar, Decodificar, Ver_clave, Imprimir, Borrador_universal, Salir.." +
      underscores(80) + "\n";
  const std::string refusal = "\n" + std::string(shell_texts::kNoBookOpen) + "\n";
  EXPECT_EQ(outcome.out, kSelfCheckUnreadable + banner + refusal + banner + refusal + banner +
                             kSelfCheckUnreadable + "\npulse retorno para salir...");
}

TEST(MainMenu, UnknownLetterShowsTheHelpList) {
  const Outcome outcome = run({}, "x\nS\n");
  EXPECT_EQ(outcome.code, 5);
  EXPECT_NE(outcome.out.find("_\n\n  C = MENU de CLAVES // FICHERO de CLAVES\n  O = CODIFICA\n"
                             "  D = DECODIFICA\n  V = VER clave maestra seleccionada\n"
                             "  I = IMPRIME AL FINAL de un fichero (en formato texto) la clave "
                             "seleccionada\n  B = BORRADOR UNIVERSAL\n"
                             "  S = SALIR del programa\n\n\n____"),
            std::string::npos);
}

TEST(MainMenu, EmptyLinesRunNothing) {
  const Outcome outcome = run({}, "\n\n   \ns\n");
  EXPECT_EQ(outcome.code, 5);
  EXPECT_EQ(occurrences(outcome.out, ".Version 5.0"), 1u);
}

TEST(MainMenu, ThreeAndFourParametersStartTheConsole) {
  for (const std::vector<std::string>& parameters :
       {std::vector<std::string>{"a", "b", "c"}, std::vector<std::string>{"x", "1", "c", "d"}}) {
    const Outcome outcome = run(parameters, "S\n\n");
    EXPECT_EQ(outcome.code, 5);
    EXPECT_NE(outcome.out.find(".Version 5.0.__/__.32 Bytes._____"), std::string::npos);
  }
}

TEST(MainMenu, EndOfInputLeavesWithFive) {
  const Outcome outcome = run({}, "");
  EXPECT_EQ(outcome.code, 5);
  EXPECT_EQ(occurrences(outcome.out, std::string(shell_texts::kSealUnreadable)), 2u);
  EXPECT_EQ(outcome.out.substr(outcome.out.size() - 28), "\npulse retorno para salir...");
}

TEST(ConsoleKeyMenu, CreatesABookAddsAKeyAndShowsTheSelection) {
  TempFolder folder;
  const std::string book = folder.file("nuevo.lib");
  const std::string input = "C\n" + book +
                            "\ns\nA\n1\nMiClave\nuno\ndos\n\n\n\n\n\n\n\ndiez\n123\n3.14\n"
                            "S\nS\n\n";
  const Outcome outcome = run({}, input);
  EXPECT_EQ(outcome.code, 5);
  EXPECT_EQ(read_file(book).size(), 705u);
  EXPECT_NE(outcome.out.find("Introduzca el libro de claves para abrir : _"), std::string::npos);
  EXPECT_NE(outcome.out.find("el fichero Creado es:_" + book), std::string::npos);
  // Back in the main menu the status line shows the book and record 1.
  const std::string status = status_line(shell_texts::kMainTitle,
                                         ActiveKey{MasterKey{}, 1, 1, book});
  EXPECT_NE(outcome.out.find(status), std::string::npos);
  EXPECT_EQ(occurrences(outcome.out, "____TARVOSEN____BASE_DE_CLAVES__"), 2u);
}

TEST(ConsoleKeyMenu, RefusedCreationAsksAgainAndSStillLeaves) {
  TempFolder folder;
  const std::string book = folder.file("nada.lib");
  const std::string input = "C\n" + book + "\nn\nx\n" + book + "\nn\nS\nS\n\n";
  const Outcome outcome = run({}, input);
  EXPECT_EQ(outcome.code, 5);
  EXPECT_FALSE(fs::exists(book));
  EXPECT_EQ(occurrences(outcome.out, "Introduzca el libro de claves para abrir : _"), 2u);
  EXPECT_NE(outcome.out.find("  F = ABRIR O CREAR fichero de CLAVES\n"), std::string::npos);
  EXPECT_EQ(occurrences(outcome.out, ".Version 5.0"), 2u);
  EXPECT_EQ(outcome.rest, "");
}

TEST(ConsoleKeyMenu, EndOfInputReturnsToTheMainMenuWhichEnds) {
  TempFolder folder;
  const Outcome at_prompt = run({}, "C\n");
  EXPECT_EQ(at_prompt.code, 5);
  const std::string book = folder.file("b.lib");
  write_file(book, "");
  const Outcome at_letter = run({}, "C\n" + book + "\n");
  EXPECT_EQ(at_letter.code, 5);
  EXPECT_NE(at_letter.out.find("el fichero Abierto es:_" + book), std::string::npos);
  EXPECT_EQ(occurrences(at_letter.out, "pulse retorno para salir..."), 1u);
}

TEST(OneParameter, NewBookIsCreatedAndOpenedOnTheFirstPass) {
  TempFolder folder;
  const std::string book = folder.file("claves.lib");
  const Outcome outcome = run({book}, "x\nS\n");
  EXPECT_EQ(outcome.code, 6);
  ASSERT_TRUE(fs::exists(book));
  EXPECT_EQ(fs::file_size(book), 0u);
  const std::string first_pass = kSelfCheckUnreadable + "\nFichero: " + book +
                                 " Creado...\n\n\n" + "____TARVOSEN__5.0__BASE_DE_CLAVES__" +
                                 underscores(15) + underscores(20) + "No Reg:0\n" +
                                 std::string(shell_texts::kKeyCommands) + "......\n" +
                                 std::string(80, '*') + "\n\nel fichero Abierto es:_" + book +
                                 "\n";
  EXPECT_EQ(outcome.out.substr(0, first_pass.size()), first_pass);
  // From the second pass on the status line shows the name.
  EXPECT_NE(outcome.out.find("__" + book + "No Reg:0\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("  S = SALIR A MENU PRINCIPAL codificar/decodificar\n"),
            std::string::npos);
}

TEST(OneParameter, ExistingBookIsLeftUntouched) {
  TempFolder folder;
  const std::string book = folder.file("b.lib");
  const std::string bytes = one_record("Prueba");
  write_file(book, bytes);
  const Outcome outcome = run({book}, "");
  EXPECT_EQ(outcome.code, 6);
  EXPECT_EQ(read_file(book), bytes);
  EXPECT_NE(outcome.out.find("Fichero: " + book + " Creado..."), std::string::npos);
}

TEST(OneParameter, OverlongBookNameIsRefused) {
  TempFolder folder;
  const std::string name = folder.file(std::string(304 - folder.file("").size(), 'k'));
  ASSERT_EQ(name.size(), 304u);
  const Outcome one = run({name}, "");
  EXPECT_EQ(one.code, 6);
  EXPECT_NE(one.out.find(shell_texts::kBookNameTooLong), std::string::npos);
  const Outcome two = run({name, "1"}, "");
  EXPECT_EQ(two.code, 7);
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
  EXPECT_EQ(occurrences(outcome.out, "numero :_1 activado satisfactoriamente\n"), 2u);
  EXPECT_NE(outcome.out.find("Nombre de la Clave Maestra: Prueba\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("Correcto Activando Registro N:_ 1\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("__" + book + "No Reg:1\n"), std::string::npos);
  // The trial comes before the book line, the live selection after it.
  EXPECT_LT(outcome.out.find("activado"), outcome.out.find("Fichero: "));
}

TEST(TwoParameters, DeletedRecordAndRecordZeroAreReportedAsErrors) {
  TempFolder folder;
  const std::string book = folder.file("b.lib");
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
    EXPECT_EQ(occurrences(outcome.out, c.message), 2u) << c.number;
    EXPECT_NE(outcome.out.find(std::string("Error Activando Registro N:_ ") + c.number + "\n"),
              std::string::npos)
        << c.number;
    EXPECT_EQ(outcome.out.find("Correcto"), std::string::npos) << c.number;
  }
}

TEST(TwoParameters, MissingBookIsCreatedEmpty) {
  TempFolder folder;
  const std::string book = folder.file("nuevo.lib");
  const Outcome outcome = run({book, "1"}, "");
  EXPECT_EQ(outcome.code, 7);
  ASSERT_TRUE(fs::exists(book));
  EXPECT_EQ(fs::file_size(book), 0u);
  EXPECT_NE(outcome.out.find("Error Activando Registro N:_ 1\n"), std::string::npos);
}

TEST(TwoParameters, EmptyBookNameEndsWithZero) {
  const Outcome outcome = run({"", "1"}, "S\n");
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, kSelfCheckUnreadable + "\n" + std::string(shell_texts::kNoBookOpen) +
                             "\n");
  EXPECT_EQ(outcome.rest, "S\n");
}

#ifndef _WIN32
// The outcome of run() in a child process (see run_in_child): the exit code
// on the first line, then the output; the unread input is dropped.
Outcome run_in_child(const std::vector<std::string>& parameters, const std::string& input,
                     bool unprivileged) {
  const dialogue_test::ChildRun child = dialogue_test::run_in_child(
      [&] {
        const Outcome outcome = run(parameters, input);
        return std::to_string(outcome.code) + "\n" + outcome.out + "\x01" + outcome.rest;
      },
      unprivileged);
  Outcome outcome;
  const std::size_t line = child.text.find('\n');
  const std::size_t rest = child.text.rfind('\x01');
  if (!child.finished || line == std::string::npos || rest == std::string::npos) {
    outcome.out = child.text;
    return outcome;
  }
  outcome.code = std::stoi(child.text.substr(0, line));
  outcome.out = child.text.substr(line + 1, rest - line - 1);
  outcome.rest = child.text.substr(rest + 1);
  return outcome;
}

const std::string kNotRegularBook =
    " Error el libro de claves no es un fichero normal (carpeta, FIFO o dispositivo); no se lee "
    "ni se escribe:_";

// A FIFO as key book, in every mode: refused at once with its message, never
// waited on (a run that waits is killed and fails).
TEST(KeyBookKinds, FifoAsBookIsRefusedInEveryModeWithoutWaiting) {
  TempFolder folder;
  const std::string fifo = folder.file("f");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const Outcome one = run_in_child({fifo}, "s\nL\n1\n1\nS\n", false);
  EXPECT_EQ(one.code, 6) << one.out;
  EXPECT_NE(one.out.find(kNotRegularBook + fifo + "\n"), std::string::npos);
  EXPECT_NE(one.out.find(" Numero de Registros del Libro " + fifo + "_:_ 0\n"), std::string::npos);
  EXPECT_EQ(one.rest, "\n");

  const Outcome two = run_in_child({fifo, "1"}, "s\nS\n", false);
  EXPECT_EQ(two.code, 7) << two.out;
  EXPECT_EQ(occurrences(two.out, kNotRegularBook + fifo + "\n"), 2u);
  EXPECT_NE(two.out.find("Error Activando Registro N:_ 1\n"), std::string::npos);

  write_file(folder.file("s.bin"), "contenido");
  const Outcome batch =
      run_in_child({fifo, "1", "c", folder.file("s.bin"), folder.file("o.bin")}, "", false);
  EXPECT_EQ(batch.code, 0) << batch.out;
  EXPECT_NE(batch.out.find(kNotRegularBook + fifo + "\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder.file("o.bin")));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A read-only book, used by someone who cannot write it (the run is made
// as an unprivileged user: root writes any file). Two parameters select its
// record; listing, searching and selecting work; deleting, modifying and
// adding report their failed write. Every typed line is read where the
// dialogue asks for it: no answer is ever taken as a menu letter (which
// would show the help list).
TEST(ReadOnlyBook, TwoParametersSelectAndEveryCommandStaysInStep) {
  TempFolder folder;
  const std::string book = folder.file("ro.lib");
  const std::string bytes = one_record("Prueba");
  write_file(book, bytes);
  ASSERT_EQ(::chmod(book.c_str(), 0444), 0);
  const std::string input = "s\n"
                            "L\n1\n1\n"
                            "U\nPrueba\n"
                            "E\n1\n"
                            "B\n1\ns\n"
                            "M\n1\ns\n" + dialogue_test::typed_fields("otra") +
                            "A\n1\n" + dialogue_test::typed_fields("nueva") +
                            "S\n";
  const Outcome outcome = run_in_child({book, "1"}, input, true);
  EXPECT_EQ(outcome.code, 7) << outcome.out;
  EXPECT_NE(outcome.out.find(" no Existe, \xBFLo Creo Nuevo? (S/N) :\n"
                             "el fichero existe pero no se puede escribir; queda Abierto solo "
                             "para lectura:_" + book + "\n"),
            std::string::npos);
  EXPECT_NE(outcome.out.find("Correcto Activando Registro N:_ 1\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("clave n_1 _: Prueba"), std::string::npos);
  EXPECT_NE(outcome.out.find("Localizado:-se ha encontrado en la posicion_ 0 _del registro 1"),
            std::string::npos);
  // The trial, the first pass and E.
  EXPECT_EQ(occurrences(outcome.out, "numero :_1 activado satisfactoriamente"), 3u);
  EXPECT_EQ(occurrences(outcome.out, " Error no se ha abierto el fichero"), 3u);
  EXPECT_NE(outcome.out.find("no se ha podido eliminar intentelo de nuevo"), std::string::npos);
  EXPECT_EQ(outcome.out.find("  F = ABRIR O CREAR"), std::string::npos);
  EXPECT_EQ(outcome.rest, "\n");
  EXPECT_EQ(read_file(book), bytes);
}

// The console form: the book is opened for reading, its record selected
// and then viewed from the main menu.
TEST(ReadOnlyBook, ConsoleKeyMenuKeepsTheBookForReading) {
  TempFolder folder;
  const std::string book = folder.file("ro.lib");
  write_file(book, one_record("Prueba"));
  ASSERT_EQ(::chmod(book.c_str(), 0444), 0);
  const Outcome outcome =
      run_in_child({}, "C\n" + book + "\ns\nE\n1\nS\nV\nS\n\n", true);
  EXPECT_EQ(outcome.code, 5) << outcome.out;
  EXPECT_NE(outcome.out.find("queda Abierto solo para lectura:_" + book), std::string::npos);
  EXPECT_NE(outcome.out.find("numero :_1 activado satisfactoriamente"), std::string::npos);
  EXPECT_NE(outcome.out.find("Seria Introducido Como _:+3.140000000"), std::string::npos);
  // The book prompt came once: the book stayed open.
  EXPECT_EQ(occurrences(outcome.out, "Introduzca el libro de claves para abrir"), 1u);
}
#endif

TEST(Batch, NoSelectedRecordEndsWithZero) {
  TempFolder folder;
  const std::string book = folder.file("b.lib");
  write_file(book, one_record("Prueba") + deleted_record_image());
  for (const char* number : {"0", "2", "3", "x"}) {
    const Outcome outcome = run({book, number, "c", folder.file("src"), folder.file("dst")}, "");
    EXPECT_EQ(outcome.code, 0) << number;
  }
  EXPECT_EQ(run({"", "1", "c", "a", "b"}, "").code, 0);
  EXPECT_FALSE(fs::exists(folder.file("dst")));
}

TEST(Batch, OtherDirectionLetterEndsWithTwo) {
  TempFolder folder;
  const std::string book = folder.file("b.lib");
  const std::string bytes = one_record("Prueba");
  write_file(book, bytes);
  write_file(folder.file("src"), "contenido");
  const Outcome outcome = run({book, "1", "x", folder.file("src"), folder.file("dst")}, "");
  EXPECT_EQ(outcome.code, 2);
  EXPECT_EQ(read_file(book), bytes);
  EXPECT_FALSE(fs::exists(folder.file("dst")));
  EXPECT_NE(outcome.out.find("numero :_1 activado satisfactoriamente"), std::string::npos);
}

TEST(SelfCheck, OneLinePerOutcome) {
  TempFolder folder;
  struct Case {
    std::string path;
    std::string_view line;
  };
  // This test program carries the seal slot but is never sealed.
  const std::string own = own_executable_path("");
  ASSERT_FALSE(own.empty());
  const Case cases[] = {
      {"", shell_texts::kSealUnreadable},
      {folder.file("missing.exe"), shell_texts::kSealUnreadable},
      {own, shell_texts::kSealUnsealed},
  };
  for (const Case& c : cases) {
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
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
