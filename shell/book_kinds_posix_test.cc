// Key books that are no plain writable file: a FIFO, refused in every mode
// without waiting on it, and a read-only book, used by someone who cannot
// write it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "keybook/child_dialogue_test_support.h"
#include "keybook/dialogue_test_fixture.h"
#include "platform/test_support.h"
#include "platform/unprivileged_test_support.h"
#include "shell/shell_test_support.h"
#include "shell/shell_texts.h"

namespace tarvosen {

namespace fs = std::filesystem;

namespace {

using shell_test::occurrences;
using shell_test::one_record;
using shell_test::Outcome;
using shell_test::run;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// The outcome of run() in a child process (see test_support::run_in_child),
// killed after kChildSeconds: the exit code on the first line, then the
// output; the unread input is dropped.
Outcome run_as_child(const std::vector<std::string>& parameters,
                     const std::string& input, bool unprivileged) {
  const test_support::ChildRun child = test_support::run_in_child(
      [&] {
        const Outcome outcome = run(parameters, input);
        return std::to_string(outcome.code) + "\n" + outcome.out + "\x01" +
               outcome.rest;
      },
      unprivileged, dialogue_test::kChildSeconds);
  Outcome outcome;
  const std::size_t line = child.text.find('\n');
  const std::size_t rest = child.text.rfind('\x01');
  if (!child.finished || line == std::string::npos ||
      rest == std::string::npos) {
    outcome.out = child.text;
    return outcome;
  }
  outcome.code = std::stoi(child.text.substr(0, line));
  outcome.out = child.text.substr(line + 1, rest - line - 1);
  outcome.rest = child.text.substr(rest + 1);
  return outcome;
}

const std::string kNotRegularBook =
    " Error el libro de claves no es un fichero normal (carpeta, FIFO o "
    "dispositivo); no se lee "
    "ni se escribe:_";

}  // namespace

// A FIFO as key book, in every mode: refused at once with its message, never
// waited on (a run that waits is killed and fails).
TEST(KeyBookKinds, FifoAsBookIsRefusedInEveryModeWithoutWaiting) {
  TempFolder folder;
  const std::string fifo = folder.file("f");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const Outcome one = run_as_child({fifo}, "s\nL\n1\n1\nS\n", false);
  EXPECT_EQ(one.code, 6) << one.out;
  EXPECT_NE(one.out.find(kNotRegularBook + fifo + "\n"), std::string::npos);
  EXPECT_NE(one.out.find(" Numero de Registros del Libro " + fifo + "_:_ 0\n"),
            std::string::npos);
  EXPECT_EQ(one.rest, "\n");

  const Outcome two = run_as_child({fifo, "1"}, "s\nS\n", false);
  EXPECT_EQ(two.code, 7) << two.out;
  EXPECT_EQ(occurrences(two.out, kNotRegularBook + fifo + "\n"), 2u);
  EXPECT_NE(two.out.find("Error Activando Registro N:_ 1\n"),
            std::string::npos);

  write_file(folder.file("s.bin"), "contenido");
  const Outcome batch = run_as_child(
      {fifo, "1", "c", folder.file("s.bin"), folder.file("o.bin")}, "", false);
  EXPECT_EQ(batch.code, 0) << batch.out;
  EXPECT_NE(batch.out.find(kNotRegularBook + fifo + "\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder.file("o.bin")));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A read-only book, used by someone who cannot write it (the run is made
// as an unprivileged user: root writes any file). Two parameters select its
// record; listing, searching and selecting work; deleting, modifying and
// adding report their failed write (modifying then selects the record as
// stored). Every typed line is read where the
// dialogue asks for it: no answer is ever taken as a menu letter (which
// would show the help list).
TEST(ReadOnlyBook, TwoParametersSelectAndEveryCommandStaysInStep) {
  TempFolder folder;
  const std::string book = folder.file("ro.lib");
  const std::string bytes = one_record("Prueba");
  write_file(book, bytes);
  ASSERT_EQ(::chmod(book.c_str(), 0444), 0);
  const std::string input =
      "s\n"
      "L\n1\n1\n"
      "U\nPrueba\n"
      "E\n1\n"
      "B\n1\ns\n"
      "M\n1\ns\n" +
      dialogue_test::typed_fields("otra") + "A\n1\n" +
      dialogue_test::typed_fields("nueva") + "S\n";
  const Outcome outcome = run_as_child({book, "1"}, input, true);
  EXPECT_EQ(outcome.code, 7) << outcome.out;
  EXPECT_NE(
      outcome.out.find(
          " no Existe, \xBFLo Creo Nuevo? (S/N) :\n"
          "el fichero existe pero no se puede escribir; queda Abierto solo "
          "para lectura:_" +
          book + "\n"),
      std::string::npos);
  EXPECT_NE(outcome.out.find("Correcto Activando Registro N:_ 1\n"),
            std::string::npos);
  EXPECT_NE(outcome.out.find("clave n_1 _: Prueba"), std::string::npos);
  EXPECT_NE(
      outcome.out.find(
          "Localizado:-se ha encontrado en la posicion_ 0 _del registro 1"),
      std::string::npos);
  // The trial, the first pass, E, and the modify's failed write, which
  // selects the record as it is stored.
  EXPECT_EQ(occurrences(outcome.out, "numero :_1 activado satisfactoriamente"),
            4u);
  EXPECT_EQ(occurrences(outcome.out, " Error no se ha abierto el fichero"), 3u);
  EXPECT_NE(outcome.out.find("no se ha podido eliminar intentelo de nuevo"),
            std::string::npos);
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
      run_as_child({}, "C\n" + book + "\ns\nE\n1\nS\nV\nS\n\n", true);
  EXPECT_EQ(outcome.code, 5) << outcome.out;
  EXPECT_NE(outcome.out.find("queda Abierto solo para lectura:_" + book),
            std::string::npos);
  EXPECT_NE(outcome.out.find("numero :_1 activado satisfactoriamente"),
            std::string::npos);
  EXPECT_NE(outcome.out.find("Seria Introducido Como _:+3.140000000"),
            std::string::npos);
  // The book prompt came once: the book stayed open.
  EXPECT_EQ(
      occurrences(outcome.out, "Introduzca el libro de claves para abrir"), 1u);
}

// A strict batch run over books another process holds or cannot read: a
// book locked by another process (its lock guards writes only) is read and
// the run works, with nothing on the errors stream; a book this user may
// not read is refused with its reason, both on the console and there, and
// nothing is made.
TEST(StrictBook, ALockedBookIsReadAndAnUnreadableOneIsNamed) {
  TempFolder folder;
  const std::string book = (folder.path / "claves.lib").string();
  write_file(book, one_record("Prueba"));
  const std::string source = (folder.path / "carta.txt").string();
  write_file(source, "Querida Ana");
  const std::string encoded = (folder.path / "carta.qvt").string();

  const int holder = ::open(book.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const Outcome locked =
      run({"--estricto", book, "1", "c", source, encoded, "0"}, "");
  ::close(holder);
  EXPECT_EQ(locked.code, 0) << locked.out;
  EXPECT_EQ(locked.errors, "");
  EXPECT_TRUE(fs::exists(encoded));

  ASSERT_EQ(::chmod(book.c_str(), 0200), 0);
  ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
  const std::string other = (folder.path / "otra.qvt").string();
  const test_support::ChildRun child = test_support::run_in_child(
      [&] {
        const Outcome outcome =
            run({"--estricto", book, "1", "c", source, other, "0"}, "");
        return std::to_string(outcome.code) + "\x01" + outcome.out + "\x01" +
               outcome.errors;
      },
      true, dialogue_test::kChildSeconds);
  ASSERT_TRUE(child.finished) << child.text;
  EXPECT_EQ(child.text,
            "1\x01" + std::string(shell_texts::kSealUnreadable) +
                "\n\nError el libro de claves " + book +
                " no se puede leer; no se crea ninguno, operacion cancelada\n"
                " Motivo: el fichero existe pero no se puede leer (permiso "
                "denegado)\n\x01tarvosen: " +
                book +
                ": el fichero existe pero no se puede leer (permiso "
                "denegado)\n");
  EXPECT_FALSE(fs::exists(other));
}

}  // namespace tarvosen
