// The names of a run: the confirmation question with the stage that takes
// its choice, the destinations a run never writes, and the source check.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/readers.h"
#include "pipeline/cipher_job.h"
#include "pipeline/run_names.h"
#include "platform/test_support.h"
#include "stages/stage_frame.h"
#include "stages/stages.h"

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

namespace {

class RunNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_run_names_");
    job_.source_name = path("fuente.bin");
    job_.source_path = job_.source_name;
    job_.destination_name = path("destino.bin");
    job_.destination_path = job_.destination_name;
    job_.active_key.key.fattening = 123;  // digits 1230000000
    job_.active_key.key.disorder = 3.14;  // digits 3140000000
  }
  void TearDown() override { test_support::remove_temp_folder(dir_); }
  std::string path(const std::string& name) const {
    return (dir_ / name).string();
  }
  // The question answered with typed, then stage 23 with its choice; the
  // console output, and the next word left in the input in *next.
  std::string ask_then_run(const std::string& typed, Direction direction,
                           std::string* next = nullptr) {
    std::istringstream in(typed);
    std::ostringstream out;
    Console console = make_console(in, out);
    const std::optional<std::string> chosen =
        ask_confirmation_file(console, direction).name;
    commit_destination(console, job_.outcome,
                       run_confirmation_stage(console, job_, direction, chosen,
                                              path("w2.tmp")));
    if (next != nullptr) *next = read_word(console);
    return out.str();
  }

  fs::path dir_;
  CipherJob job_;
};

// The answer and the name are read as words; a name that does not open, or
// is too long for a name field, is asked again; the file that finally opens
// keys the data; any other answer, or the end of input, declines.
TEST_F(RunNamesTest, ConfirmationQuestionChoosesTheFileStage23Uses) {
  const std::string question =
      "\n\xA1\xA1\xA1\xA1 ATENCION \xA1\xA1\xA1. Quiere procesar la clave de "
      "confirmacion?: ";
  const std::string prompt = "\nintroduzca fichero de confirmacion: \n";
  const std::string refused =
      "\n\xA1\xA1\xA1\xA1imposible abrir fichero!!!!  ___ Introduzcalo de "
      "nuevo porfavor: \n";
  const std::string declined =
      "\xA1\xA1\xA1\xA1\xA1\xA1\xA1...No se Confirma....\xA1\xA1\xA1\xA1\xA1"
      "\xA1\xA1\xA1\xA1...gracias.....\xA1\xA1\xA1\xA1\xA1\xA1";
  const std::string input = "AA";
  const std::string keyed = "\x4F\x52";  // long case: digit terms -2, 1
  const std::string conf = path("conf.bin");
  const std::string long_name(400, 'x');
  struct Dialogue {
    std::string typed;
    bool confirmed;
    std::string after_question;
  };
  const Dialogue dialogues[] = {
      {"s\n" + conf + "\nluego\n", true, prompt},
      {"S " + conf + "\nluego\n", true, prompt},
      {"si\n" + conf + "\nluego\n", true, prompt},
      {"S\xED\n" + conf + "\nluego\n", true, prompt},
      {"n\nluego\n", false, declined},
      {"no\nluego\n", false, declined},
      {"x\nluego\n", false, declined},
      {"", false, declined},  // end of input
      {"s\nmal_nombre\n" + conf + "\nluego\n", true, prompt + refused + prompt},
      {"s\n" + long_name + "\n" + conf + "\nluego\n", true,
       prompt + refused + prompt},
      {"s\nmal_nombre\n", false, prompt + refused + prompt + declined},
  };
  for (const Dialogue& d : dialogues) {
    write_file(path("w2.tmp"), input);
    write_file(conf, "\x10\x10\x10");
    std::string next;
    EXPECT_EQ(ask_then_run(d.typed, Direction::encoding, &next),
              question + d.after_question)
        << d.typed;
    EXPECT_EQ(read_file(job_.destination_name), d.confirmed ? keyed : input)
        << d.typed;
    EXPECT_EQ(next, d.typed.empty() || d.typed.ends_with("mal_nombre\n")
                        ? ""
                        : "luego")
        << d.typed;
  }
}

TEST_F(RunNamesTest, ConfirmationQuestionInDecodingWords) {
  const std::string question = "quiere procesar la clave de confirmacion?";
  write_file(path("conf.bin"), "\x10");
  write_file(job_.source_name, "\x53\x3F\x41");
  EXPECT_EQ(ask_then_run("si " + path("conf.bin") + "\n", Direction::decoding),
            question + "\nintroduzca fichero de confirmacion: \n");
  EXPECT_EQ(read_file(path("w2.tmp")), "AAA");
  // Declining copies the source unchanged to the second work file.
  EXPECT_EQ(ask_then_run("n\n", Direction::decoding),
            question +
                "\xA1\xA1\xA1\xA1\xA1\xA1\xA1...No se Confirma....\xA1\xA1"
                "\xA1\xA1\xA1\xA1\xA1\xA1\xA1...gracias.....\xA1\xA1\xA1\xA1"
                "\xA1\xA1");
  EXPECT_EQ(read_file(path("w2.tmp")), "\x53\x3F\x41");
}

// A confirmation file is looked up by its whole name: one that opens but
// is too long for a name field ends the loop as any file that opens, and
// is refused there; one of which only the first 304 characters name a
// file does not open and is asked again. The next line stays for the menu.
TEST_F(RunNamesTest, LongConfirmationNamesAreLookedUpWhole) {
  fs::path folder = dir_;
  while (folder.string().size() < 260) folder /= std::string(40, 'f');
  fs::create_directories(folder);
  std::string there = (folder / "").string();
  there += std::string(350 - there.size(), 't');
  std::string cut_only = (folder / "").string();
  cut_only += std::string(350 - cut_only.size(), 'c');
  write_file(there, "largo");
  write_file(cut_only.substr(0, 304), "corto");
  const std::string conf = path("conf.bin");
  write_file(conf, "c");
  const std::string prompt = "\nintroduzca fichero de confirmacion: \n";
  const std::string refused =
      "\n\xA1\xA1\xA1\xA1imposible abrir fichero!!!!  ___ Introduzcalo de "
      "nuevo porfavor: \n";
  struct Case {
    std::string typed;
    bool name_refused;
    std::optional<std::string> chosen;
    std::string said;
  };
  const Case cases[] = {
      {"s\n" + there + "\n", true, std::nullopt,
       prompt +
           "\n Error el nombre del fichero tiene mas de 303 caracteres, no "
           "se admite\n"},
      {"s\n" + cut_only + "\n" + conf + "\n", false, conf,
       prompt + refused + prompt},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.typed + "NEXT\n");
    std::ostringstream out;
    Console console = make_console(in, out);
    const ConfirmationChoice choice =
        ask_confirmation_file(console, Direction::decoding);
    EXPECT_EQ(choice.name_refused, c.name_refused);
    EXPECT_EQ(choice.name, c.chosen);
    EXPECT_TRUE(out.str().ends_with(c.said)) << out.str();
    EXPECT_EQ(read_word(console), "NEXT");
  }
}

// The key book and the confirmation file are found however the destination
// names them; the key book is named first when both hold.
TEST_F(RunNamesTest, DestinationRefusalComparesTheFiles) {
  write_file(path("libro.key"), std::string(705, 'k'));
  write_file(path("conf.bin"), "c");
  write_file(path("otro.bin"), "o");
  fs::create_directory(path("sub"));
  fs::create_hard_link(path("libro.key"), path("duro.key"));
  fs::create_symlink(path("conf.bin"), path("enlace.bin"));
  const std::string book = path("libro.key");
  const std::optional<std::string> conf = path("conf.bin");
  struct Case {
    std::string destination;
    std::optional<std::string> confirmation;
    DestinationRefusal expected;
  };
  const Case cases[] = {
      {path("libro.key"), std::nullopt, DestinationRefusal::key_book},
      {path("sub/../libro.key"), std::nullopt, DestinationRefusal::key_book},
      {path("duro.key"), conf, DestinationRefusal::key_book},
      {path("libro.key"), path("libro.key"), DestinationRefusal::key_book},
      {path("enlace.bin"), conf, DestinationRefusal::confirmation_file},
      {path("./conf.bin"), conf, DestinationRefusal::confirmation_file},
      {path("conf.bin"), std::nullopt, DestinationRefusal::none},
      {path("otro.bin"), conf, DestinationRefusal::none},
      {path("nuevo.bin"), conf, DestinationRefusal::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(destination_refusal(c.destination, book, c.confirmation),
              c.expected)
        << c.destination;
  }
  // No book open: nothing is the key book.
  EXPECT_EQ(destination_refusal(path("libro.key"), "", std::nullopt),
            DestinationRefusal::none);

  // At the prompts the refusal is kept for the stage that writes the
  // destination, the first reason found staying.
  job_.destination_path = path("libro.key");
  mark_refused_destination(job_, book, std::nullopt);
  mark_refused_destination(job_, "", path("libro.key"));
  EXPECT_EQ(refusal_reason(job_.outcome.refusal),
            "Error el fichero de DESTINO es el libro de claves, operacion "
            "cancelada");
}

// The source check of each form, with the one message of a refused source.
TEST_F(RunNamesTest, SourceCheckAndItsMessage) {
  write_file(path("hay.bin"), "x");
  fs::create_directory(path("carpeta"));
  for (const SourceCheck check :
       {SourceCheck::writable, SourceCheck::readable}) {
    for (const auto& [name, reason] :
         {std::pair<std::string, std::string>{path("hay.bin"), ""},
          {path("no_hay.bin"), "no existe"},
          {path("carpeta"), "es una carpeta"}}) {
      std::istringstream in;
      std::ostringstream out;
      Console console = make_console(in, out);
      const bool usable = name == path("hay.bin");
      EXPECT_EQ(accept_source(console, name, check), usable) << name;
      EXPECT_EQ(out.str(), usable ? ""
                                  : "\n el Archivo " + name +
                                        " no Existe \n Error no se ha abierto "
                                        "el archivo para codificar\n Motivo: " +
                                        reason + "\n")
          << name;
    }
  }
  EXPECT_FALSE(fs::exists(path("no_hay.bin")));
}

}  // namespace

}  // namespace tarvosen
