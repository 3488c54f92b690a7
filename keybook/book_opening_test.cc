#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "keybook/book_dialogues.h"
#include "keybook/dialogue_test_fixture.h"

namespace tarvosen {

namespace {

using namespace dialogue_test;

TEST(BookOpening, ExistingEmptyFileIsOpened) {
  TempFolder folder;
  const std::string name = folder.file("libro.dat");
  write_file(name, "");
  ActiveKey active;
  const DialogueRun run = run_dialogue(
      name + "\n", [&](Console& c) { open_book_prompted(c, active); });
  EXPECT_EQ(run.output,
            "Introduzca el libro de claves para abrir : _\n"
            "el fichero Abierto es:_" +
                name + "\n");
  EXPECT_EQ(active.book_name, name);
  EXPECT_EQ(active.record_count, 0);
  EXPECT_EQ(active.record_number, 0);
}

TEST(BookOpening, NameWithBlankOpensFirstWordAndDropsTheRest) {
  TempFolder folder;
  const std::string mis = folder.file("mis");
  ActiveKey active;
  const DialogueRun run =
      run_dialogue(mis + " claves.dat\ns\nNEXT\n",
                   [&](Console& c) { open_book_prompted(c, active); });
  EXPECT_EQ(active.book_name, mis);
  EXPECT_TRUE(contains(
      run.output,
      " el Archivo " + mis + " no Existe, \xBFLo Creo Nuevo? (S/N) :"));
  EXPECT_TRUE(contains(run.output, "\nel fichero Creado es:_" + mis + "\n"));
  EXPECT_TRUE(std::filesystem::exists(mis));
  EXPECT_EQ(std::filesystem::file_size(mis), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder.file("claves.dat")));
  EXPECT_EQ(run.rest, "NEXT\n");
}

TEST(BookOpening, RefusedCreationEmptiesTheBookName) {
  TempFolder folder;
  const std::string name = folder.file("nuevo.lib");
  ActiveKey active;
  active.book_name = folder.file("viejo.lib");
  active.record_number = 2;
  const DialogueRun run = run_dialogue(
      "n\n", [&](Console& c) { open_book_named(c, active, name); });
  EXPECT_EQ(run.output, " el Archivo " + name +
                            " no Existe, \xBFLo Creo Nuevo? (S/N) :"
                            " Error no se ha abierto el archivo");
  EXPECT_TRUE(active.book_name.empty());
  EXPECT_EQ(active.record_number, 2);
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(BookOpening, CreationOnUpperCaseYes) {
  TempFolder folder;
  const std::string name = folder.file("nuevo.lib");
  ActiveKey active;
  const DialogueRun run = run_dialogue(
      "Si claro\nX\n", [&](Console& c) { open_book_named(c, active, name); });
  EXPECT_EQ(run.output, " el Archivo " + name +
                            " no Existe, \xBFLo Creo Nuevo? (S/N) :"
                            "\nel fichero Creado es:_" +
                            name + "\n");
  EXPECT_EQ(active.book_name, name);
  EXPECT_EQ(std::filesystem::file_size(name), 0u);
  EXPECT_EQ(run.rest, "X\n");
  if (test_support::kPosixFiles) {
    const auto perms = std::filesystem::status(name).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all |
                       std::filesystem::perms::others_all),
              std::filesystem::perms::none);
  }
}

TEST(BookOpening, FailedCreationIsNotReportedAsCreatedAndKeepsTheName) {
  // The answer yes keeps the name, as a created book would: the dialogue
  // goes on exactly as after a creation, and only the message tells the
  // truth.
  TempFolder folder;
  std::filesystem::create_directory(folder.file("carpeta"));
  // The refusal to create says why after it (the line about a folder says
  // it itself).
  const struct {
    std::string name, message, reason;
  } cases[] = {
      {folder.file("carpeta"),
       " Error el libro de claves no es un fichero normal (carpeta, FIFO o "
       "dispositivo); no se lee ni se escribe:_",
       ""},
      {folder.file("no/existe.lib"),
       " Error no se ha podido crear el archivo:_", " Motivo: no existe\n"},
  };
  for (const auto& c : cases) {
    ActiveKey active;
    const DialogueRun run = run_dialogue("s\nNEXT\n", [&](Console& console) {
      open_book_named(console, active, c.name);
    });
    EXPECT_EQ(run.output, " el Archivo " + c.name +
                              " no Existe, \xBFLo Creo Nuevo? (S/N) :\n" +
                              c.message + c.name + "\n" + c.reason);
    EXPECT_EQ(active.book_name, c.name);
    EXPECT_EQ(run.rest, "NEXT\n");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.file("no")));
  EXPECT_TRUE(std::filesystem::is_directory(folder.file("carpeta")));
}

TEST(BookOpening, SecondBookKeepsTheSelection) {
  TempFolder folder;
  const std::string first = folder.file("uno.lib");
  const std::string second = folder.file("dos.lib");
  write_file(second, stored_record("otra"));
  ActiveKey active;
  active.book_name = first;
  active.record_number = 3;
  active.record_count = 3;
  active.key.name = "casa";
  active.key.fattening = 1230000000;
  const DialogueRun run = run_dialogue(
      second + "\n", [&](Console& c) { open_book_prompted(c, active); });
  EXPECT_EQ(active.book_name, second);
  EXPECT_EQ(active.record_number, 3);
  EXPECT_EQ(active.record_count, 3);
  EXPECT_EQ(active.key.name, "casa");
  EXPECT_EQ(active.key.fattening, 1230000000);
}

// A name longer than the book name holds is asked the creation question
// as any missing book is; a yes is then refused on a line of its own, a no
// as for any missing book, and either way no book is open afterwards and
// nothing is created. A long name that exists is refused without a
// question, as an existing book is opened without one. The next typed
// line is left for the menu.
TEST(BookOpening, OverlongNameIsAskedThenRefusedAndNothingOpened) {
  TempFolder folder;
  const std::string name = folder.path.string() + "/" +
                           std::string(320 - folder.path.string().size(), 'a');
  const std::string refusal =
      "\nError el nombre del libro de claves es demasiado largo (303 "
      "caracteres como maximo); no se abre ningun libro\n";
  struct Case {
    const char* what;
    bool typed;
    std::string answer, said;
  };
  const Case cases[] = {
      {"typed, yes", true, "s\n", refusal},
      {"typed, no", true, "n\n", " Error no se ha abierto el archivo"},
      {"given, yes", false, "s\n", refusal},
  };
  for (const Case& c : cases) {
    ActiveKey active;
    active.book_name = "previo.lib";
    const DialogueRun run =
        run_dialogue((c.typed ? name + " resto\n" : "") + c.answer + "NEXT\n",
                     [&](Console& console) {
                       if (c.typed) {
                         open_book_prompted(console, active);
                       } else {
                         open_book_named(console, active, name);
                       }
                     });
    // The typed name is kept whole and shown whole.
    EXPECT_TRUE(
        run.output.ends_with(" el Archivo " + name +
                             " no Existe, \xBFLo Creo Nuevo? (S/N) :" + c.said))
        << c.what << run.output;
    EXPECT_TRUE(active.book_name.empty()) << c.what;
    EXPECT_EQ(run.rest, "NEXT\n") << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path)) << c.what;
  }

  // A long name of a book that is there: no question.
  const std::string existing = deep_file_name(folder, 350, 'l');
  ASSERT_EQ(existing.size(), 350u);
  write_file(existing, "");
  // Typed or given, it is looked up whole: no question.
  for (const bool typed : {false, true}) {
    ActiveKey active;
    active.book_name = "previo.lib";
    const DialogueRun run = run_dialogue(
        typed ? existing + "\nNEXT\n" : "NEXT\n", [&](Console& console) {
          if (typed) {
            open_book_prompted(console, active);
          } else {
            open_book_named(console, active, existing);
          }
        });
    EXPECT_TRUE(run.output.ends_with(refusal)) << typed << run.output;
    EXPECT_TRUE(active.book_name.empty());
    EXPECT_EQ(run.rest, "NEXT\n");
  }
  // Only the book of its first 304 characters is there: the whole name is
  // missing, asked about whole, and the cut one is never opened.
  const std::string cut = existing.substr(0, 304);
  std::filesystem::rename(existing, cut);
  ActiveKey active;
  const DialogueRun run = run_dialogue(
      existing + "\ns\nNEXT\n",
      [&](Console& console) { open_book_prompted(console, active); });
  EXPECT_TRUE(
      run.output.ends_with(" el Archivo " + existing +
                           " no Existe, \xBFLo Creo Nuevo? (S/N) :" + refusal))
      << run.output;
  EXPECT_TRUE(active.book_name.empty());
  EXPECT_EQ(run.rest, "NEXT\n");
  EXPECT_FALSE(std::filesystem::exists(existing));
}

TEST(BookOpening, EndOfInputStopsAtOnce) {
  TempFolder folder;
  const std::string name = folder.file("nuevo.lib");
  ActiveKey active;
  active.book_name = "previo.lib";
  DialogueRun run =
      run_dialogue("", [&](Console& c) { open_book_prompted(c, active); });
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(active.book_name, "previo.lib");

  // Ended at the creation question: nothing is created, no book is open.
  run = run_dialogue(name, [&](Console& c) { open_book_prompted(c, active); });
  EXPECT_TRUE(run.ended);
  EXPECT_TRUE(active.book_name.empty());
  EXPECT_FALSE(std::filesystem::exists(name));
}

}  // namespace

}  // namespace tarvosen
