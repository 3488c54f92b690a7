// Key books and print files under hostile names: folders, devices, FIFOs,
// links, leading dashes, control characters, names of 303 and 304
// characters and paths into missing folders. Nothing is destroyed, the
// dialogue ends with its message, and what the program creates is readable
// by its owner only.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/visible_text.h"
#include "keybook/book_dialogues.h"
#include "keybook/child_dialogue_test_support.h"
#include "keybook/dialogue_test_fixture.h"
#include "keybook/key_record.h"

namespace tarvosen {

namespace fs = std::filesystem;

namespace {

using test_support::mode_of;

using namespace dialogue_test;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A name of exactly length characters inside folder: nested folders of at
// most 100 characters (created when make_folders), then a file name.
std::string name_of_length(const std::string& folder, std::size_t length,
                           bool make_folders) {
  std::string name = folder;
  while (length - name.size() > 101) {
    name += "/" + std::string(99, 'd');
    if (make_folders) fs::create_directories(name);
  }
  name += "/";
  name += std::string(length - name.size(), 'f');
  return name;
}

ActiveKey selected_key(const std::string& book) {
  ActiveKey active;
  active.book_name = book;
  active.record_number = 1;
  active.record_count = 1;
  active.key.name = "secreta";
  for (int k = 1; k <= 10; ++k)
    user_key(active.key, k) = "k" + std::to_string(k);
  active.key.fattening = 1230000000;
  active.key.disorder = 3.14;
  active.key.disorder_point = 1;
  return active;
}

class HostileNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { old_mask_ = ::umask(0); }
  void TearDown() override { ::umask(old_mask_); }
  TempFolder folder_;
  mode_t old_mask_ = 0;
};

TEST_F(HostileNamesTest, NewBooksAreOwnerOnlyAndOldBooksKeepTheirMode) {
  // Created by the dialogue on request.
  const std::string asked = folder_.file("nuevo.lib");
  ActiveKey active;
  run_dialogue("s\n", [&](Console& c) { open_book_named(c, active, asked); });
  ASSERT_EQ(active.book_name, asked);
  EXPECT_EQ(mode_of(asked), 0600u);

  // Created when a missing book is counted.
  const std::string counted = folder_.file("contado.lib");
  ActiveKey missing;
  missing.book_name = counted;
  measure_book(missing);
  ASSERT_TRUE(fs::exists(counted));
  EXPECT_EQ(mode_of(counted), 0600u);

  // An existing book keeps its mode when a record is written into it.
  const std::string old = folder_.file("viejo.lib");
  write_file(old, "");
  ASSERT_EQ(::chmod(old.c_str(), 0644), 0);
  ActiveKey writing = selected_key(old);
  run_dialogue("",
               [&](Console& c) { EXPECT_TRUE(write_record(c, writing, 1)); });
  EXPECT_EQ(fs::file_size(old), 705u);
  EXPECT_EQ(mode_of(old), 0644u);
}

TEST_F(HostileNamesTest, SpecialEntriesAreNeverOpenedAsBooks) {
  const std::string dir = folder_.file("carpeta");
  fs::create_directories(dir);
  write_file(dir + "/dentro.txt", "intacto");
  const std::string fifo = folder_.file("tuberia");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string not_regular =
      " Error el libro de claves no es un fichero normal (carpeta, FIFO o "
      "dispositivo); no se lee ni se escribe:_";
  const std::string question = " no Existe, \xBFLo Creo Nuevo? (S/N) :";

  // The creation question is asked and read as for a missing book; yes keeps
  // the name (the dialogue stays in step) and says what the name is. Every
  // use of the book then refuses it at once: nothing waits on the FIFO.
  const std::string fifo_reason =
      "\n Motivo: no es un fichero normal (una FIFO, un dispositivo o un "
      "socket)\n";
  for (const auto& [name, reason] :
       {std::pair<std::string, std::string>{dir, "\n Motivo: es una carpeta\n"},
        {fifo, fifo_reason}}) {
    ActiveKey active;
    active.book_name = "anterior.lib";
    const ChildDialogue no = child_dialogue(
        "n\nNEXT\n", active,
        [&](Console& c, ActiveKey& a) { open_book_named(c, a, name); }, false);
    ASSERT_TRUE(no.finished) << name;
    EXPECT_EQ(no.output, " el Archivo " + name + question +
                             " Error no se ha abierto el archivo");
    EXPECT_EQ(no.book_name, "");
    EXPECT_EQ(no.rest, "NEXT\n");

    const ChildDialogue yes = child_dialogue(
        "s\n1\n1\nNEXT\n", active,
        [&](Console& c, ActiveKey& a) {
          open_book_named(c, a, name);
          list_command(c, a);
          a.key.name = "nueva";
          write_text(c, "|");
          (void)write_record(c, a, 1);
          write_text(c, "|");
          (void)delete_record(c, a, 1);
          write_text(c, "|");
          find_free_record(c, a);
          select_record(c, a, 1, 1);
          write_text(c, "|");
          search_book(c, a, "x");
        },
        false);
    ASSERT_TRUE(yes.finished) << name << yes.output;
    EXPECT_EQ(yes.output,
              " el Archivo " + name + question + "\n" + not_regular + name +
                  "\n"
                  "\nIntroduzca n\xBA de registro inicial: "
                  "\nIntroduzca numero de listados: \n"
                  "\n Numero de Registros del Libro " +
                  name +
                  "_:_ 0\n\n"
                  "| Error no se ha abierto el fichero" +
                  reason + "| Error no se ha abierto el fichero" + reason +
                  "|\n"
                  "lo siento registro no existente; Repita la Operacion"
                  "| Error no se ha abierto el fichero\n");
    EXPECT_EQ(yes.book_name, name);
    EXPECT_EQ(yes.rest, "\nNEXT\n");
  }
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(read_file(dir + "/dentro.txt"), "intacto");
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A device that passes the existence test: no question (the dialogue asks
  // none), the name stays, and nothing is read from or written to it.
  if (fs::exists("/dev/zero")) {
    ActiveKey active;
    const ChildDialogue run = child_dialogue(
        "NEXT\n", active,
        [&](Console& c, ActiveKey& a) {
          open_book_named(c, a, "/dev/zero");
          write_number(c, measure_book(a));
          a.key.name = "nueva";
          (void)write_record(c, a, 1);
        },
        false);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output, "\n" + not_regular +
                              "/dev/zero\n0"
                              " Error no se ha abierto el fichero" +
                              fifo_reason);
    EXPECT_EQ(run.book_name, "/dev/zero");
    EXPECT_EQ(run.rest, "NEXT\n");
  }
}

TEST_F(HostileNamesTest, OddButValidNamesAreTakenLiterally) {
  // No shell ever sees a name: a leading dash, control characters and
  // quotes are parts of the file name and nothing else.
  const std::vector<std::string> names = {"-rf",
                                          "--help",
                                          "-",
                                          "a\x01"
                                          "b",
                                          "tab\tname",
                                          "\"comillas\"",
                                          "$(touch hecho)",
                                          "`touch hecho`",
                                          "n;touch hecho",
                                          "\xF1"
                                          "and\xFA"};
  for (const std::string& leaf : names) {
    const std::string name = folder_.file(leaf);
    ActiveKey active;
    const DialogueRun run = run_dialogue(
        "s\n", [&](Console& c) { open_book_named(c, active, name); });
    // Shown with its control characters escaped, created as given.
    EXPECT_TRUE(contains(run.output,
                         "el fichero Creado es:_" +
                             visible_text(ConsoleCharset::windows1252, name)))
        << leaf;
    EXPECT_TRUE(fs::is_regular_file(name)) << leaf;
    EXPECT_EQ(active.book_name, name);
  }
  EXPECT_FALSE(fs::exists(folder_.file("hecho")));
  EXPECT_FALSE(fs::exists("hecho"));
}

TEST_F(HostileNamesTest, TypedBookNamesOfEveryLength) {
  // 303 characters fit the name field; 304 are asked the creation question
  // and then refused, with no file touched and no book open; a path into a
  // missing folder creates nothing.
  const std::string fits = name_of_length(folder_.path.string(), 303, true);
  ASSERT_EQ(fits.size(), 303u);
  ActiveKey active;
  DialogueRun run = run_dialogue(
      fits + "\ns\n", [&](Console& c) { open_book_prompted(c, active); });
  EXPECT_TRUE(contains(run.output, "el fichero Creado es:_" + fits));
  EXPECT_EQ(active.book_name, fits);
  EXPECT_TRUE(fs::is_regular_file(fits));

  const std::string too_long = name_of_length(folder_.path.string(), 304, true);
  ASSERT_EQ(too_long.size(), 304u);
  active = ActiveKey{};
  active.book_name = "anterior.lib";
  run = run_dialogue(too_long + "\ns\nS\n",
                     [&](Console& c) { open_book_prompted(c, active); });
  EXPECT_TRUE(contains(run.output,
                       "\xBFLo Creo Nuevo? (S/N) :\nError el nombre "
                       "del libro de claves es demasiado largo"))
      << run.output;
  EXPECT_TRUE(active.book_name.empty());
  EXPECT_FALSE(fs::exists(too_long));
  // The rest of the input is left for the menu.
  EXPECT_EQ(run.rest, "S\n");

  const std::string missing = folder_.file("no_hay/libro.lib");
  active = ActiveKey{};
  run = run_dialogue("s\n",
                     [&](Console& c) { open_book_named(c, active, missing); });
  EXPECT_TRUE(contains(run.output, " Error no se ha podido crear el archivo"));
  EXPECT_EQ(active.book_name, missing);
  EXPECT_FALSE(fs::exists(folder_.file("no_hay")));
}

// A folder, a FIFO without a reader and a name in a missing folder take no
// key (a link to a file, a character device and a FIFO with a reader do:
// see the printing tests).
TEST_F(HostileNamesTest, PrintFileThatIsNoRegularFileIsRefusedUntouched) {
  const std::string dir = folder_.file("carpeta");
  fs::create_directories(dir);
  const std::string fifo = folder_.file("tuberia");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const std::vector<std::string> names = {dir, fifo,
                                          folder_.file("no_hay/impreso.txt")};
  for (const std::string& name : names) {
    ActiveKey active = selected_key("claves.lib");
    const DialogueRun run =
        run_dialogue(name + "\ns\n", [&](Console& c) { print_key(c, active); });
    // Refused before anything of the key is written anywhere.
    EXPECT_FALSE(contains(run.output, "PROCESANDO FICHERO")) << name;
    EXPECT_FALSE(contains(run.output, "clave1")) << name << run.output;
    EXPECT_TRUE(contains(run.output, "Error")) << name << run.output;
  }
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_FALSE(fs::exists(folder_.file("no_hay")));
}

TEST_F(HostileNamesTest, NewPrintFilesAreOwnerOnlyAndOldOnesKeepTheirMode) {
  const std::string fresh = folder_.file("impreso.txt");
  ActiveKey active = selected_key("claves.lib");
  run_dialogue(fresh + "\n", [&](Console& c) { print_key(c, active); });
  ASSERT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(contains(read_file(fresh), "k10"));
  EXPECT_EQ(mode_of(fresh), 0600u);

  const std::string old = folder_.file("viejo.txt");
  write_file(old, "antes\n");
  ASSERT_EQ(::chmod(old.c_str(), 0644), 0);
  run_dialogue(old + "\ns\n", [&](Console& c) { print_key(c, active); });
  const std::string bytes = read_file(old);
  EXPECT_EQ(bytes.rfind("antes\n", 0), 0u);
  EXPECT_TRUE(contains(bytes, "k10"));
  EXPECT_EQ(mode_of(old), 0644u);
}

}  // namespace

}  // namespace tarvosen
