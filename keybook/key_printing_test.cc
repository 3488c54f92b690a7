#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "keybook/book_dialogues.h"
#include "keybook/dialogue_test_fixture.h"
#include "platform/files.h"

namespace tarvosen {

namespace {

using namespace dialogue_test;

// The printed file is a text file of the system (its line end is tested
// with the platform's files).
const std::string kEnd(text_line_end());

// Record 3 of claves.lib as it comes back from the book: casa, fattening
// typed as 123, disorder typed as 3.14, key4 empty.
ActiveKey casa_selected() {
  ActiveKey active;
  active.book_name = "claves.lib";
  active.record_number = 3;
  active.record_count = 3;
  active.key.name = "casa";
  for (int k = 1; k <= 10; ++k) {
    if (k != 4) user_key(active.key, k) = "clave " + std::to_string(k);
  }
  active.key.fattening = 1230000000;
  active.key.disorder = 3140000000.01;
  active.key.disorder_sign = 0;
  active.key.disorder_point = 1;
  return active;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find(kEnd, at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + kEnd.size();
  }
  return lines;
}

// The printed block, line by line; the date line is checked by its form.
void expect_block(const std::vector<std::string>& lines, std::size_t from) {
  const std::string rule(80, '_');
  ASSERT_GE(lines.size(), from + 23);
  const std::vector<std::string> expected = {
      "",
      rule,
      "<date>",
      "",
      rule,
      "TARVOSEN",
      rule,
      "",
      "LIBRO DE CLAVES_:claves.lib",
      "Numero De La Clave MAESTRA_:3",
      "Nombre De La Clave MAESTRA_:casa",
      "Clave numero 1_:clave 1",
      "Clave numero 2_:clave 2",
      "Clave numero 3_:clave 3",
      "Clave numero 4_:",
      "Clave numero 5_:clave 5",
      "Clave numero 6_:clave 6",
      "Clave numero 7_:clave 7",
      "Clave numero 8_:clave 8",
      "Clave numero 9_:clave 9",
      "Clave numero 10_:clave 10",
      "Numero De ENGORDE_:1230000000",
      "NUMERO DE DESORDEN_:+3.140000000"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == "<date>") {
      EXPECT_TRUE(std::regex_match(
          lines[from + i], std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                      "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}")))
          << lines[from + i];
    } else {
      EXPECT_EQ(lines[from + i], expected[i]) << "line " << i;
    }
  }
}

TEST(Printing, BlockAndDialogueOfANewFile) {
  TempFolder folder;
  const std::string target = folder.file("clave.txt");
  ActiveKey active = casa_selected();
  const DialogueRun run = run_dialogue(
      target + " resto\nNEXT\n", [&](Console& c) { print_key(c, active); });
  const std::string bytes = read_file(target);
  const std::vector<std::string> lines = lines_of(bytes);
  expect_block(lines, 0);
  EXPECT_EQ(lines.size(), 23u);
  EXPECT_TRUE(bytes.ends_with(kEnd));

  const std::string expected_screen =
      "TARVOSEN\n\nLa Impresion Se Tiene Que Hacer Desde Un Fichero\n"
      "Se Va a Grabar en un fichero la Informacion del Registro n: 3 Con "
      "Nombre: casa\n"
      "INTRODUZCA UN NOMBRE DE FICHERO PARA CREAR?_:"
      "\nel fichero CREADO es:_" +
      target +
      "\n"
      "\nPROCESANDO FICHERO\n\n"
      "Nombre de la Clave Maestra: casa\nclave1: clave 1\nclave2: clave 2\n"
      "clave3: clave 3\nclave4: \nclave5: clave 5\nclave6: clave 6\n"
      "clave7: clave 7\nclave8: clave 8\nclave9: clave 9\nclave10: clave 10\n"
      "engorde: 1230000000\ndesorden: 3140000000.010\n"
      "\nRequerde que El Numero De DESORDEN Seria Introducido Como _:"
      "+3.140000000";
  EXPECT_EQ(run.output, expected_screen);
  EXPECT_EQ(run.rest, "NEXT\n");
  if (test_support::kPosixFiles) {
    const auto perms = std::filesystem::status(target).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all |
                       std::filesystem::perms::others_all),
              std::filesystem::perms::none);
  }
}

TEST(Printing, SecondPrintAsksAndAppends) {
  TempFolder folder;
  const std::string target = folder.file("clave.txt");
  ActiveKey active = casa_selected();
  run_dialogue(target + "\n", [&](Console& c) { print_key(c, active); });
  const std::string once = read_file(target);
  const DialogueRun run =
      run_dialogue(target + "\ns\n", [&](Console& c) { print_key(c, active); });
  EXPECT_TRUE(contains(run.output, "\n el Fichero de Destino: " + target +
                                       " existe , !lo A\xF1"
                                       "ade?(s/n): "));
  EXPECT_TRUE(contains(run.output,
                       "\nel fichero A\xD1"
                       "ADIDO DE NUEVO a "
                       "continuacion es:_" +
                           target + "\n"));
  const std::string twice = read_file(target);
  ASSERT_EQ(twice.compare(0, once.size(), once), 0);
  const std::vector<std::string> lines = lines_of(twice);
  EXPECT_EQ(lines.size(), 46u);
  expect_block(lines, 0);
  expect_block(lines, 23);

  // Any other answer cancels and leaves the file as it was.
  const DialogueRun refused = run_dialogue(
      target + "\nno\nNEXT\n", [&](Console& c) { print_key(c, active); });
  EXPECT_TRUE(refused.output.ends_with("(s/n): \n Operacion Cancelada\n"));
  EXPECT_EQ(read_file(target), twice);
  EXPECT_EQ(refused.rest, "NEXT\n");
}

TEST(Printing, RefusedNamesWriteNothing) {
  TempFolder folder;
  ActiveKey active = casa_selected();
  // A folder of that name is left alone.
  const std::string folder_name = folder.file("carpeta");
  std::filesystem::create_directory(folder_name);
  DialogueRun run = run_dialogue(folder_name + "\n",
                                 [&](Console& c) { print_key(c, active); });
  EXPECT_FALSE(contains(run.output, "PROCESANDO"));
  // The refusal says what the name is.
  EXPECT_TRUE(run.output.ends_with("\n Motivo: es una carpeta\n"))
      << run.output;
  EXPECT_TRUE(std::filesystem::is_directory(folder_name));
  EXPECT_TRUE(std::filesystem::is_empty(folder_name));

  // A name beyond 303 characters: missing, it is refused at once; there,
  // its append question is asked (with the whole name) and read, and a yes
  // is refused. Neither it nor the file of its first 304 characters gets
  // the key, and the next line is left for the menu.
  const std::string refusal =
      "\nError nombre de fichero demasiado largo (maximo 303 caracteres)\n";
  std::string long_name = folder.path.string();
  while (long_name.size() < 260) {
    long_name += "/" + std::string(40, 'd');
    std::filesystem::create_directory(long_name);
  }
  long_name += "/" + std::string(350 - long_name.size() - 1, 'p');
  const std::string cut = long_name.substr(0, 304);
  write_file(cut, "corto");
  run = run_dialogue(long_name + "\nNEXT\n",
                     [&](Console& c) { print_key(c, active); });
  EXPECT_TRUE(run.output.ends_with(refusal)) << run.output;
  EXPECT_EQ(run.rest, "NEXT\n");
  EXPECT_FALSE(std::filesystem::exists(long_name));
  write_file(long_name, "largo");
  for (const std::string answer : {"s", "n"}) {
    run = run_dialogue(long_name + "\n" + answer + "\nNEXT\n",
                       [&](Console& c) { print_key(c, active); });
    EXPECT_TRUE(contains(run.output, " el Fichero de Destino: " + long_name +
                                         " existe , !lo A\xF1"
                                         "ade?(s/n): "))
        << run.output;
    EXPECT_TRUE(run.output.ends_with(answer == "s" ? refusal
                                                   : " Operacion Cancelada\n"))
        << run.output;
    EXPECT_EQ(run.rest, "NEXT\n");
  }
  EXPECT_EQ(read_file(long_name), "largo");
  EXPECT_EQ(read_file(cut), "corto");

  // A name in a folder that does not exist cannot be created.
  const std::string nowhere = folder.file("no/existe.txt");
  run = run_dialogue(nowhere + "\n", [&](Console& c) { print_key(c, active); });
  EXPECT_FALSE(contains(run.output, "CREADO"));
  EXPECT_FALSE(contains(run.output, "PROCESANDO"));
  EXPECT_TRUE(run.output.ends_with("\n Motivo: no existe\n")) << run.output;
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// The open key book is never a print file: its own name, the same name
// spelled otherwise, a link to it or a hard link. The append question is
// asked and answered as for any existing file; the yes is then refused on a
// line of its own and the book keeps its bytes. A book that is gone is not
// made again by a print under its name. The next typed line is left for
// the next command.
TEST(Printing, TheKeyBookIsNeverAPrintFile) {
  TempFolder folder;
  const std::string book = folder.file("claves.lib");
  const std::string stored = stored_record("casa");
  write_file(book, stored);
  ActiveKey active = casa_selected();
  active.book_name = book;
  std::vector<std::string> names = {book,
                                    folder.path.string() + "/./claves.lib"};
#ifndef _WIN32
  const std::string link = folder.file("enlace");
  std::filesystem::create_symlink(book, link);
  const std::string hard = folder.file("otro_nombre");
  std::filesystem::create_hard_link(book, hard);
  names.push_back(link);
  names.push_back(hard);
#endif
  const std::string refusal =
      "\nError el fichero de impresion es el libro de claves; no se imprime\n";
  for (const std::string& name : names) {
    const DialogueRun run = run_dialogue(
        name + "\ns\nNEXT\n", [&](Console& c) { print_key(c, active); });
    EXPECT_TRUE(run.output.ends_with("\n el Fichero de Destino: " + name +
                                     " existe , !lo A\xF1"
                                     "ade?(s/n): " +
                                     refusal))
        << run.output;
    EXPECT_FALSE(contains(run.output, "PROCESANDO")) << name;
    EXPECT_EQ(run.rest, "NEXT\n") << name;
    EXPECT_EQ(read_file(book), stored) << name;
  }

  std::filesystem::remove(book);
  const DialogueRun gone = run_dialogue(
      book + "\nNEXT\n", [&](Console& c) { print_key(c, active); });
  EXPECT_TRUE(gone.output.ends_with(refusal)) << gone.output;
  EXPECT_FALSE(std::filesystem::exists(book));
  EXPECT_EQ(gone.rest, "NEXT\n");
}

#ifndef _WIN32
// Names that pass the existence test (open for appending) but are no plain
// regular file: the append question is asked and its answer read in every
// case. A link is followed to the file it names, which gets the block; the
// null device and another character device take the key as any file does,
// and so does a FIFO that has a reader. A FIFO without a reader fails the
// existence test and is never waited on. The next typed line is left for
// the next command.
TEST(Printing, AppendQuestionIsAskedForEveryNameThatPassesTheTest) {
  TempFolder folder;
  const std::string target = folder.file("destino.txt");
  write_file(target, "intacto");
  const std::string link = folder.file("enlace");
  std::filesystem::create_symlink(target, link);
  const std::string fifo = folder.file("tubo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string question_end =
      " existe , !lo A\xF1"
      "ade?(s/n): ";
  ActiveKey active = casa_selected();

  std::vector<std::string> written = {link};
  for (const char* device : {"/dev/null", "/dev/zero"}) {
    if (std::filesystem::exists(device)) written.push_back(device);
  }
  written.push_back(fifo);
  for (const std::string& name : written) {
    // The FIFO's reader, for as long as the key is printed.
    const int reader =
        name == fifo ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const DialogueRun run = run_dialogue(
        name + "\ns\nNEXT\n", [&](Console& c) { print_key(c, active); });
    EXPECT_TRUE(contains(run.output, "\n el Fichero de Destino: " + name +
                                         question_end +
                                         "\nel fichero A\xD1"
                                         "ADIDO DE NUEVO a "
                                         "continuacion es:_" +
                                         name +
                                         "\n"
                                         "\nPROCESANDO FICHERO\n"))
        << run.output;
    EXPECT_TRUE(run.output.ends_with("+3.140000000")) << run.output;
    EXPECT_EQ(run.rest, "NEXT\n") << name;
    if (reader >= 0) {
      char piped[4096];
      const ssize_t got = ::read(reader, piped, sizeof piped);
      ::close(reader);
      ASSERT_GT(got, 0);
      EXPECT_TRUE(contains(std::string(piped, static_cast<std::size_t>(got)),
                           "Nombre De La Clave MAESTRA_:casa\n"));
    }
  }
  const std::string printed = read_file(target);
  EXPECT_EQ(printed.rfind("intacto\n", 0), 0u) << printed;
  EXPECT_TRUE(contains(printed, "Nombre De La Clave MAESTRA_:casa\n"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  // Nobody reads the FIFO now: no question, nothing waited on.
  const DialogueRun run = run_dialogue(
      fifo + "\ns\nNEXT\n", [&](Console& c) { print_key(c, active); });
  EXPECT_FALSE(contains(run.output, question_end)) << run.output;
  EXPECT_FALSE(contains(run.output, "PROCESANDO")) << run.output;
  EXPECT_EQ(run.rest, "s\nNEXT\n");
}
#endif

TEST(Printing, EndOfInputCreatesAndAppendsNothing) {
  TempFolder folder;
  const std::string target = folder.file("clave.txt");
  ActiveKey active = casa_selected();
  DialogueRun run = run_dialogue("", [&](Console& c) { print_key(c, active); });
  EXPECT_TRUE(run.ended);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path));

  write_file(target, "previo\n");
  run = run_dialogue(target, [&](Console& c) { print_key(c, active); });
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(read_file(target), "previo\n");
}

TEST(Printing, RecordNumberZeroAndEmptyKey) {
  TempFolder folder;
  const std::string target = folder.file("vacia.txt");
  ActiveKey active;
  active.book_name = "libro";
  run_dialogue(target + "\n", [&](Console& c) { print_key(c, active); });
  const std::vector<std::string> lines = lines_of(read_file(target));
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[9], "Numero De La Clave MAESTRA_:");
  EXPECT_EQ(lines[10], "Nombre De La Clave MAESTRA_:");
  EXPECT_EQ(lines[14], "Clave numero 4_:");
  EXPECT_EQ(lines[21], "Numero De ENGORDE_:");
}

TEST(Viewing, KeyDisplayThenHint) {
  ActiveKey active = casa_selected();
  const DialogueRun run =
      run_dialogue("", [&](Console& c) { view_key(c, active); });
  EXPECT_EQ(run.output.rfind("\nNombre de la Clave Maestra: casa\n", 0), 0u);
  EXPECT_TRUE(run.output.ends_with(
      "desorden: 3140000000.010\n"
      "\nRequerde que El Numero De DESORDEN Seria Introducido Como _:"
      "+3.140000000"));
}

}  // namespace

}  // namespace tarvosen
