// Source and destination prompts over the in-memory console and a fresh
// temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/readers.h"
#include "pipeline/cipher_job.h"
#include "pipeline/file_prompts.h"
#include "platform/files.h"
#include "platform/test_support.h"
#include "platform/unprivileged_test_support.h"
#include "stages/stage_frame.h"

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::read_file;

namespace {

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_prompts_");
  }
  void TearDown() override { test_support::remove_temp_folder(dir_); }
  std::string path(const std::string& name) const {
    return (dir_ / name).string();
  }
  void make_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // Runs a prompt with the typed input; the output is kept in output_.
  CipherJob ask(const std::string& typed, bool decoding = false) {
    std::istringstream in(typed);
    std::ostringstream out;
    Console console = make_console(in, out);
    CipherJob job;
    job.source_name = "old";
    job.source_path = "old";
    if (decoding) {
      ask_names_for_decoding(console, job, book_);
    } else {
      ask_names_for_encoding(console, job, book_);
    }
    output_ = out.str();
    ended_ = console.ended;
    return job;
  }

  // The same as an unprivileged user (see run_unprivileged): the output,
  // preceded by '1' or '0' for a chosen source and destination.
  std::string ask_unprivileged(const std::string& typed,
                               bool decoding = false) {
    const std::optional<std::string> result =
        test_support::run_unprivileged([&] {
          const CipherJob job = ask(typed, decoding);
          return std::string(job.source_path ? "1" : "0") +
                 (job.destination_path ? "1" : "0") + output_;
        });
    return result.value_or("no result");
  }

  fs::path dir_;
  std::string book_ = "libro.key";  // the open key book
  std::string output_;
  bool ended_ = false;
};

TEST_F(PromptTest, ExistingSourceAndNewDestinationAreAcceptedAndCreated) {
  make_file("in.txt", "hola");
  const std::string source = path("in.txt");
  const std::string destination = path("out.bin");
  CipherJob job = ask(source + "\n" + destination + "\n");
  EXPECT_EQ(output_,
            "Introduzca el fichero ORIGEN para Codificar : _\n"
            "el fichero para codificar es:_" +
                source +
                "\n"
                "Introduzca el fichero de DESTINO para Codificar : _\n"
                "el fichero DESTINO es:_" +
                destination + "\n");
  EXPECT_EQ(job.source_name, source);
  ASSERT_TRUE(job.source_path.has_value());
  EXPECT_EQ(*job.source_path, source);
  EXPECT_EQ(job.destination_name, destination);
  ASSERT_TRUE(job.destination_path.has_value());
  EXPECT_EQ(*job.destination_path, destination);
  EXPECT_TRUE(names_chosen(job));
  // A new destination is created empty at once.
  ASSERT_TRUE(fs::exists(destination));
  EXPECT_EQ(fs::file_size(destination), 0u);
  EXPECT_EQ(read_file(source), "hola");
}

TEST_F(PromptTest, DecodingWording) {
  make_file("in.txt", "x");
  const std::string source = path("in.txt");
  const std::string destination = path("out.txt");
  CipherJob job = ask(source + "\n" + destination + "\n", true);
  EXPECT_EQ(output_,
            "Introduzca el fichero ORIGEN para Decodificar : _\n"
            "el fichero para Decodificar es:_" +
                source +
                "\n"
                "Introduzca el fichero de DESTINO para Decodificar : _\n"
                "el fichero DESTINO es:_" +
                destination + "\n");
  EXPECT_TRUE(names_chosen(job));
}

TEST_F(PromptTest, MissingSourceIsRefusedWithoutAskingForDestination) {
  for (bool decoding : {false, true}) {
    const std::string source = path("missing.txt");
    CipherJob job = ask(source + "\n" + path("out.bin") + "\n", decoding);
    const std::string prompt =
        decoding ? "Introduzca el fichero ORIGEN para Decodificar : _"
                 : "Introduzca el fichero ORIGEN para Codificar : _";
    // Both wordings refuse with the encoding text.
    EXPECT_EQ(output_, prompt + "\n el Archivo " + source +
                           " no Existe \n"
                           " Error no se ha abierto el archivo para codificar\n"
                           " Motivo: no existe\n");
    EXPECT_TRUE(job.source_name.empty());
    EXPECT_FALSE(job.source_path.has_value());
    EXPECT_FALSE(job.destination_path.has_value());
    EXPECT_FALSE(names_chosen(job));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_FALSE(fs::exists(path("out.bin")));
  }
}

TEST_F(PromptTest, OnlyTheFirstWordCountsAndEmptyLinesAreSkipped) {
  make_file("a", "1");
  const std::string destination = path("d");
  // The rest of the menu letter's line is thrown away first, then empty
  // lines are skipped; "b" goes with the rest of the source line.
  std::istringstream in("O resto de la linea\n\n   \n" + path("a") + " " +
                        path("b") + "\n\n" + destination + " zz\n");
  std::ostringstream out;
  Console console = make_console(in, out);
  // The menu letter was read as a word: the rest of its line is pending.
  EXPECT_EQ(read_word(console), "O");
  CipherJob job;
  ask_names_for_encoding(console, job, "libro.key");
  EXPECT_EQ(job.source_name, path("a"));
  EXPECT_EQ(job.destination_name, destination);
  EXPECT_FALSE(fs::exists(path("b")));
  EXPECT_TRUE(fs::exists(destination));
  EXPECT_FALSE(fs::exists(path("zz")));
}

TEST_F(PromptTest, ExistingDestinationNeedsAYes) {
  make_file("in.txt", "abc");
  make_file("out.bin", "previous content");
  const std::string source = path("in.txt");
  const std::string destination = path("out.bin");
  struct Case {
    std::string answer;
    bool accepted;
  };
  const Case cases[] = {{"s", true},  {"S", true},   {"si", true},
                        {"n", false}, {"no", false}, {"x", false}};
  for (const Case& c : cases) {
    CipherJob job = ask(source + "\n" + destination + "\n" + c.answer + "\n");
    const std::string asked = " el Fichero de Destino: " + destination +
                              " existe , \xBFlo Reescribe?(s/n): ";
    const std::string head =
        "Introduzca el fichero ORIGEN para Codificar : _\n"
        "el fichero para codificar es:_" +
        source +
        "\n"
        "Introduzca el fichero de DESTINO para Codificar : _\n" +
        asked;
    if (c.accepted) {
      EXPECT_EQ(output_,
                head + "\nel fichero DESTINO es:_" + destination + "\n")
          << c.answer;
      EXPECT_TRUE(names_chosen(job)) << c.answer;
      EXPECT_EQ(job.destination_name, destination);
    } else {
      EXPECT_EQ(output_,
                head + "\n no hay fichero de destino, repita la operacion\n")
          << c.answer;
      EXPECT_FALSE(job.destination_path.has_value()) << c.answer;
      EXPECT_TRUE(job.destination_name.empty()) << c.answer;
      EXPECT_TRUE(job.source_path.has_value()) << c.answer;
    }
    // The prompt never changes the destination's content.
    EXPECT_EQ(read_file(destination), "previous content") << c.answer;
  }
}

TEST_F(PromptTest, ReadOnlySourceIsRefusedLikeAMissingOne) {
  make_file("ro.txt", "data");
  const std::string source = path("ro.txt");
  fs::permissions(source, fs::perms::owner_read | fs::perms::group_read |
                              fs::perms::others_read);
  // The user who answers cannot write the folder either: the destination
  // would not even be created if it were asked for.
  const std::string asked =
      ask_unprivileged(source + "\n" + path("out.bin") + "\n");
  EXPECT_EQ(asked,
            "00Introduzca el fichero ORIGEN para Codificar : _\n"
            " el Archivo " +
                source +
                " no Existe \n"
                " Error no se ha abierto el archivo para codificar\n"
                " Motivo: permiso denegado\n");
  EXPECT_FALSE(fs::exists(path("out.bin")));
  EXPECT_EQ(read_file(source), "data");
}

// A destination that cannot be written is accepted as the prompt's own test
// leads to (no overwrite question), with a warning line; the run goes on and
// the stage that writes it reports that it cannot open it.
TEST_F(PromptTest, UnwritableDestinationIsAcceptedWithAWarning) {
  make_file("in.txt", "abc");
  make_file("ro.bin", "read only");
  fs::permissions(path("ro.bin"), fs::perms::owner_read |
                                      fs::perms::group_read |
                                      fs::perms::others_read);
  fs::create_directory(path("ro_folder"));
  fs::permissions(path("ro_folder"),
                  fs::perms::owner_read | fs::perms::owner_exec |
                      fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(path("folder"));
  // The source stays writable for the unprivileged user.
  fs::permissions(path("in.txt"), fs::perms::all);
  const std::string source = path("in.txt");
  for (bool decoding : {false, true}) {
    for (const std::string& destination :
         {path("ro.bin"), path("ro_folder/new.bin"), path("missing/new.bin"),
          path("folder")}) {
      const std::string asked =
          ask_unprivileged(source + "\n" + destination + "\nS\n", decoding);
      const std::string wording = decoding ? "Decodificar" : "Codificar";
      const std::string accepted = decoding ? "el fichero para Decodificar es:_"
                                            : "el fichero para codificar es:_";
      EXPECT_EQ(asked, "11Introduzca el fichero ORIGEN para " + wording +
                           " : _\n" + accepted + source +
                           "\n"
                           "Introduzca el fichero de DESTINO para " +
                           wording +
                           " : _\n"
                           "el fichero DESTINO es:_" +
                           destination +
                           "\n"
                           " Aviso: el fichero de destino " +
                           destination + " no se puede escribir\n")
          << destination;
    }
  }
  EXPECT_EQ(read_file(path("ro.bin")), "read only");
  EXPECT_FALSE(fs::exists(path("ro_folder/new.bin")));
  EXPECT_FALSE(fs::exists(path("missing")));
  EXPECT_TRUE(fs::is_directory(path("folder")));
}

// The open key book named as destination, however it is spelled: the
// overwrite question is asked and read, the name is accepted as any
// destination and marked refused, so the stage that writes the destination
// never opens it, and the book keeps every byte.
TEST_F(PromptTest, KeyBookAsDestinationIsAcceptedAndMarkedRefused) {
  make_file("in.txt", "abc");
  make_file("libro.key", std::string(705, 'k'));
  fs::create_directory(path("sub"));
  fs::create_hard_link(path("libro.key"), path("duro.key"));
  fs::create_symlink(path("libro.key"), path("enlace.key"));
  book_ = path("libro.key");
  const std::string source = path("in.txt");
  const std::string head =
      "Introduzca el fichero ORIGEN para Codificar : _\n"
      "el fichero para codificar es:_" +
      source +
      "\n"
      "Introduzca el fichero de DESTINO para Codificar : _\n";
  for (const std::string& destination :
       {path("libro.key"), (dir_ / "." / "libro.key").string(),
        (dir_ / "sub" / ".." / "libro.key").string(), path("duro.key"),
        path("enlace.key")}) {
    const std::string asked = " el Fichero de Destino: " + destination +
                              " existe , \xBFlo Reescribe?(s/n): ";
    CipherJob job = ask(source + "\n" + destination + "\ns\nnext\n");
    EXPECT_EQ(output_,
              head + asked + "\nel fichero DESTINO es:_" + destination + "\n")
        << destination;
    EXPECT_TRUE(names_chosen(job)) << destination;
    EXPECT_EQ(job.destination_name, destination);
    EXPECT_EQ(refusal_reason(job.outcome.refusal),
              "Error el fichero de DESTINO es el libro de claves, operacion "
              "cancelada")
        << destination;
    // Answered no, it is refused as any destination is.
    job = ask(source + "\n" + destination + "\nn\n");
    EXPECT_EQ(
        output_,
        head + asked + "\n no hay fichero de destino, repita la operacion\n");
    EXPECT_FALSE(job.destination_path.has_value());
  }
  // The same in the decoding wording.
  CipherJob job = ask(source + "\n" + path("enlace.key") + "\ns\n", true);
  EXPECT_EQ(job.outcome.refusal, DestinationRefusal::key_book);
  EXPECT_EQ(read_file(path("libro.key")), std::string(705, 'k'));
  EXPECT_TRUE(fs::is_symlink(path("enlace.key")));

  // Another existing file is accepted and not refused.
  make_file("otro.bin", "x");
  CipherJob other = ask(source + "\n" + path("otro.bin") + "\ns\n");
  EXPECT_TRUE(names_chosen(other));
  EXPECT_EQ(other.outcome.refusal, DestinationRefusal::none);
}

// A read-only key book cannot be written, so the prompt's test takes it for
// a missing file and asks nothing; it is accepted with the warning of any
// destination that cannot be written, and marked refused all the same.
TEST_F(PromptTest, ReadOnlyKeyBookIsAcceptedWithoutAQuestionAndRefused) {
  make_file("in.txt", "abc");
  make_file("libro.key", std::string(705, 'k'));
  fs::permissions(path("libro.key"), fs::perms::owner_read |
                                         fs::perms::group_read |
                                         fs::perms::others_read);
  fs::permissions(path("in.txt"), fs::perms::all);
  book_ = path("libro.key");
  const std::string source = path("in.txt");
  const std::optional<std::string> asked = test_support::run_unprivileged([&] {
    const CipherJob job = ask(source + "\n" + path("libro.key") + "\n");
    return std::string(names_chosen(job) ? "1" : "0") + output_ +
           (job.outcome.refusal == DestinationRefusal::none
                ? std::string()
                : std::string(refusal_reason(job.outcome.refusal)));
  });
  EXPECT_EQ(asked.value_or("no result"),
            "1Introduzca el fichero ORIGEN para Codificar : _\n"
            "el fichero para codificar es:_" +
                source +
                "\n"
                "Introduzca el fichero de DESTINO para Codificar : _\n"
                "el fichero DESTINO es:_" +
                path("libro.key") +
                "\n"
                " Aviso: el fichero de destino " +
                path("libro.key") +
                " no se puede escribir\n"
                "Error el fichero de DESTINO es el libro de claves, operacion "
                "cancelada");
  EXPECT_EQ(read_file(path("libro.key")), std::string(705, 'k'));
}

// A long name is looked up whole. One too long for the name field goes
// through every question the prompts and the run would ask for it (the
// destination, its overwrite question, the confirmation question) and is
// refused where it would be kept: no name is chosen, nothing is created,
// and the line after the last answer is left for the menu. One that only
// exists cut to 304 characters is missing.
TEST_F(PromptTest, LongNamesAreAskedAboutWholeAndRefusedWhereKept) {
  make_file("in.txt", "abc");
  make_file("old.bin", "antiguo");
  const std::string source = path("in.txt");
  const std::string old = path("old.bin");
  fs::path folder = dir_;
  while (folder.string().size() < 260) folder /= std::string(40, 'f');
  fs::create_directories(folder);
  const auto long_name = [&](char c) {
    std::string name = (folder / "").string();
    return name + std::string(350 - name.size(), c);
  };
  const std::string there = long_name('t');  // exists
  const std::string missing = long_name('m');
  const std::string cut_only = long_name('c');  // only its 304 exist
  std::ofstream(there, std::ios::binary) << "largo";
  std::ofstream(cut_only.substr(0, 304), std::ios::binary) << "corto";
  const std::string beyond(longest_file_name() + 1, 'b');

  const std::string refusal =
      "\n Error el nombre del fichero tiene mas de 303 caracteres, no se "
      "admite\n";
  const std::string destination_prompt =
      "Introduzca el fichero de DESTINO para Codificar : _";
  const std::string overwrite = " existe , \xBFlo Reescribe?(s/n): ";
  const std::string question =
      "\n\xA1\xA1\xA1\xA1 ATENCION \xA1\xA1\xA1. Quiere procesar la clave de "
      "confirmacion?: ";
  const std::string file_prompt = "\nintroduzca fichero de confirmacion: \n";
  const std::string missing_source =
      " no Existe \n Error no se ha abierto el archivo para codificar\n";
  struct Case {
    const char* what;
    std::string typed;
    std::string said;  // the output from the source's name on
  };
  const Case cases[] = {
      {"long source there, new destination",
       there + "\n" + path("new.bin") + "\nn\n",
       refusal + destination_prompt + question + "\n"},
      {"long source there, destination there", there + "\n" + old + "\ns\nn\n",
       refusal + destination_prompt + "\n" + " el Fichero de Destino: " + old +
           overwrite + question + "\n"},
      {"long destination there, yes",
       source + "\n" + there + "\ns\ns\n" + source + "\n",
       "\n el Fichero de Destino: " + there + overwrite + refusal + question +
           file_prompt},
      {"long destination there, no", source + "\n" + there + "\nn\n",
       "\n el Fichero de Destino: " + there + overwrite +
           "\n no hay fichero de destino, repita la operacion\n"},
      {"long destination missing", source + "\n" + missing + "\nn\n",
       destination_prompt + refusal + question + "\n"},
      {"only the cut destination there", source + "\n" + cut_only + "\nn\n",
       destination_prompt + refusal + question + "\n"},
      {"only the cut source there", cut_only + "\n",
       "\n el Archivo " + cut_only + missing_source + " Motivo: no existe\n"},
      {"source longer than the system takes", beyond + "\n",
       "\n el Archivo " + std::string(40, 'b') + "..." + missing_source},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.typed + "NEXT\n");
    std::ostringstream out;
    Console console = make_console(in, out);
    CipherJob job;
    ask_names_for_encoding(console, job, book_);
    EXPECT_TRUE(out.str().ends_with(c.said)) << c.what << "\n" << out.str();
    EXPECT_FALSE(names_chosen(job)) << c.what;
    EXPECT_FALSE(job.destination_path.has_value()) << c.what;
    EXPECT_EQ(read_word(console), "NEXT") << c.what;
    EXPECT_EQ(read_file(there), "largo") << c.what;
    EXPECT_EQ(read_file(old), "antiguo") << c.what;
    EXPECT_EQ(read_file(cut_only.substr(0, 304)), "corto") << c.what;
    EXPECT_FALSE(fs::exists(missing)) << c.what;
    EXPECT_FALSE(fs::exists(cut_only)) << c.what;
    EXPECT_FALSE(fs::exists(path("new.bin"))) << c.what;
  }

  // 303 characters still fit.
  const std::string fitting = there.substr(0, 303);
  CipherJob accepted = ask(source + "\n" + fitting + "\n");
  EXPECT_EQ(accepted.destination_name, fitting);
  EXPECT_TRUE(fs::exists(fitting));
}

TEST_F(PromptTest, EndOfInputAtAPromptLeavesTheNamesUnchosen) {
  make_file("in.txt", "abc");
  CipherJob none = ask("");
  EXPECT_FALSE(none.source_path.has_value());
  EXPECT_TRUE(none.source_name.empty());
  EXPECT_FALSE(names_chosen(none));
  EXPECT_TRUE(ended_);

  CipherJob half = ask(path("in.txt") + "\n");
  EXPECT_TRUE(half.source_path.has_value());
  EXPECT_FALSE(half.destination_path.has_value());
  EXPECT_FALSE(names_chosen(half));

  // An existing destination and the input ends before the answer.
  make_file("out.bin", "keep");
  CipherJob unanswered = ask(path("in.txt") + "\n" + path("out.bin") + "\n");
  EXPECT_FALSE(unanswered.destination_path.has_value());
  EXPECT_EQ(read_file(path("out.bin")), "keep");
}

}  // namespace

}  // namespace tarvosen
