// Batch parameters: the "given" rule, the texts per stage, the refusals made
// before any file is touched, and the direction letter.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "console/console.h"
#include "pipeline/batch_mode.h"
#include "pipeline/run_start.h"
#include "pipeline/work_files.h"
#include "platform/test_support.h"
#include "platform/unprivileged_test_support.h"
#include "stages/stages.h"

namespace tarvosen {

namespace fs = std::filesystem;

namespace {

// Parameters 1 to 5, then the given ones from parameter 6 on.
std::vector<std::string> line(std::vector<std::string> from_sixth = {}) {
  // Parameter n sits at index n - 1, so "c" is parameter 3 and "in.txt" parameter 4. Tests that
  // change the direction or the names write to indexes 2, 3 and 4.
  std::vector<std::string> parameters = {"libro.key", "1", "c", "in.txt",
                                         "out.bin"};
  parameters.insert(parameters.end(), from_sixth.begin(), from_sixth.end());
  return parameters;
}

// Parameters 1 to 20 with personalisation text number (7 .. 20) set to text
// and every other one "0".
std::vector<std::string> with_text(int number, const std::string& text) {
  // Fifteen zeros after the five fixed parameters make twenty, so number - 1 is a valid index for
  // the numbers up to 20. Parameter 6 is "0" as well, which leaves the run without a confirmation
  // file.
  std::vector<std::string> parameters = line(std::vector<std::string>(15, "0"));
  parameters[static_cast<std::size_t>(number - 1)] = text;
  return parameters;
}

// parameter_given checks the range of the number first and then compares the whole text with "0";
// nothing is parsed as a number.
TEST(ParameterGiven, OnlyTheOneCharacterZeroMeansNotGiven) {
  struct Case {
    std::string text;
    bool given;
  };
  // A file may be called "00" or "0.txt", so a numeric or first-character comparison would lose
  // it. The empty text counts as given, which is what lets check_batch_parameters refuse it
  // instead of passing over it.
  const Case cases[] = {{"0", false},    {"00", true}, {" 0", true},
                        {"0.txt", true}, {"", true},   {"x", true},
                        {"0 ", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(parameter_given(line({c.text}), 6), c.given)
        << "[" << c.text << "]";
  }
  // Missing parameters are not given.
  EXPECT_FALSE(parameter_given(line(), 6));
  // Six parameters and number 7: the first number past the end.
  EXPECT_FALSE(parameter_given(line({"a"}), 7));
  // Number 0 must be turned away before the subtraction, as number - 1 would be -1 and wrap to a
  // huge index.
  EXPECT_FALSE(parameter_given(line(), 0));
  EXPECT_FALSE(parameter_given(line(), 21));
}

// Text i comes from parameter 7 + i: parameter 10 lands in texts[3], parameter 15 in texts[8] and
// parameter 20 in texts[13]. A "0" leaves its slot without a value rather than holding the text
// "0".
TEST(BatchRunInput, NamesTextsAndConfirmationGoToTheirPlaces) {
  std::vector<std::string> parameters = line(std::vector<std::string>(15, "0"));
  parameters[5] = "conf.bin";             // 6
  parameters[8] = "0";                    // 9: stage 3 uses its built-in text
  parameters[9] = "texto cuatro";         // 10: stage 4
  parameters[14] = "abcdefgh";            // 15: stage 9 A
  parameters[15] = std::string(30, 'b');  // 16: stage 9 B
  parameters[16] = "0";                   // 17: stage 9 C built in
  parameters[19] = std::string(40, 'c');  // 20: stage 10 C
  const RunInput run = batch_run_input(parameters);
  // get_if gives a pointer into run, or null when the variant holds another alternative, so the
  // assertion has to come before the dereference.
  const GivenRun* given = std::get_if<GivenRun>(&run);
  ASSERT_NE(given, nullptr);
  const GivenRun& input = *given;
  EXPECT_EQ(input.source, "in.txt");
  EXPECT_EQ(input.destination, "out.bin");
  EXPECT_EQ(input.confirmation, std::optional<std::string>("conf.bin"));
  EXPECT_FALSE(input.texts[2].has_value());
  ASSERT_TRUE(input.texts[3].has_value());
  EXPECT_EQ(*input.texts[3], "texto cuatro");
  EXPECT_EQ(input.texts[8], std::optional<std::string>("abcdefgh"));
  EXPECT_EQ(input.texts[9], std::optional<std::string>(std::string(30, 'b')));
  EXPECT_FALSE(input.texts[10].has_value());
  EXPECT_FALSE(input.texts[11].has_value());
  EXPECT_FALSE(input.texts[12].has_value());
  EXPECT_EQ(input.texts[13], std::optional<std::string>(std::string(40, 'c')));

  // Stage 3 and 4 as the stages see them.
  EXPECT_FALSE(texts_for_stage(input.texts, 3)[0].has_value());
  // A stage with a single text finds it at position 0, whatever its index in the run's list.
  EXPECT_EQ(texts_for_stage(input.texts, 4)[0],
            std::optional<std::string>("texto cuatro"));
  // Stage 9 takes indexes 8 to 10 as its positions 0 to 2; the gap left by parameter 17 stays a
  // gap and does not shift the others.
  const StageTexts nine = texts_for_stage(input.texts, 9);
  EXPECT_EQ(nine[0], std::optional<std::string>("abcdefgh"));
  EXPECT_EQ(nine[1], std::optional<std::string>(std::string(30, 'b')));
  EXPECT_FALSE(nine[2].has_value());

  // Five parameters: nothing given at all, and nothing asked either: stage
  // 23 is told there is no confirmation file.
  const RunInput no_run = batch_run_input(line());
  const GivenRun* none = std::get_if<GivenRun>(&no_run);
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->confirmation.has_value());
  for (const auto& text : none->texts) EXPECT_FALSE(text.has_value());
}

TEST(CheckBatchParameters, RefusesTextsThatDoNotFitTheirStage) {
  struct Case {
    int number;
    std::size_t length;
    bool accepted;
  };
  // Pairs of lengths on both sides of a limit. A text must be longer than the slot's start and no
  // longer than its longest: parameter 16 refuses 21, accepts 22 and 400, and refuses 401.
  // Parameter 7 accepts a single character, so its start is 0. A change in the stage table that
  // moves a limit shows up here.
  const Case cases[] = {
      {7, 1, true},     {7, 300, true},   {7, 301, false},  {14, 300, true},
      {14, 301, false}, {15, 3, false},   {15, 4, true},    {16, 21, false},
      {16, 22, true},   {16, 400, true},  {16, 401, false}, {17, 56, false},
      {17, 57, true},   {17, 301, false}, {18, 1, true},    {19, 5, false},
      {19, 6, true},    {20, 32, false},  {20, 33, true},   {20, 300, true},
      {20, 301, false},
  };
  for (const Case& c : cases) {
    // New streams for each case, so that the check for empty output below sees nothing left by an
    // earlier refusal.
    std::ostringstream out;
    std::istringstream in;
    Console console = make_console(in, out);
    EXPECT_EQ(check_batch_parameters(
                  console, with_text(c.number, std::string(c.length, 'k'))),
              c.accepted)
        << "parameter " << c.number << " length " << c.length;
    if (c.accepted) {
      EXPECT_EQ(out.str(), "");
    } else {
      // The reason after this lead differs between too long and too short, so the common part
      // alone is looked for.
      EXPECT_NE(
          out.str().find("Error el parametro " + std::to_string(c.number) +
                         " (texto de personalizacion) "),
          std::string::npos)
          << out.str();
    }
  }
}

TEST(CheckBatchParameters, RefusesEmptyTextsAndLongNames) {
  std::ostringstream out;
  std::istringstream in;
  Console console = make_console(in, out);
  // Emptiness is tested before the length limits. Otherwise a size of 0, never above the start
  // position, would be reported as too short, with a count this message does not have.
  EXPECT_FALSE(check_batch_parameters(console, with_text(9, "")));
  EXPECT_EQ(out.str(),
            "\nError el parametro 9 (texto de personalizacion) esta vacio, "
            "operacion cancelada\n");

  std::vector<std::string> names = line();
  // One character over the limit of 303; index 3 is parameter 4.
  names[3] = std::string(304, 'a');
  // The stream gathers the output of successive calls, and the exact comparison below needs this
  // one's alone.
  out.str("");
  EXPECT_FALSE(check_batch_parameters(console, names));
  EXPECT_EQ(out.str(),
            "\nError el parametro 4 (nombre de fichero) tiene mas de 303 "
            "caracteres, operacion cancelada\n");
  // Parameter 4 is now exactly at the limit and passes, so the refusal has to come from parameter
  // 5.
  names[3] = std::string(303, 'a');
  names[4] = std::string(400, 'b');
  out.str("");
  EXPECT_FALSE(check_batch_parameters(console, names));
  EXPECT_NE(out.str().find("parametro 5"), std::string::npos);
  names[4] = std::string(303, 'b');
  EXPECT_TRUE(check_batch_parameters(console, names));

  // Texts that are "0" are not given and so never refused.
  EXPECT_TRUE(check_batch_parameters(console, with_text(15, "0")));
}

// Gives each test its own folder, with the work file names inside it and a selected key held in
// memory. A test calls run and then compares the exit code, the captured output and the folder's
// entries, which together tell how far the run got.
class BatchModeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_batch_");
    // These are names only; no file is made here. A listing that is still empty after a run
    // therefore also shows that no work file was left behind.
    work_.first = (dir_ / "qvt01.qvt").string();
    work_.second = (dir_ / "qvt02.qvt").string();
    active_.book_name = "libro.key";
    active_.record_number = 1;
    // This name serves as a marker: the key display prints it, so finding it in the output means
    // the run got past the parameter checks.
    active_.key.name = "Prueba";
    active_.key.key1 = "uno";
  }
  void TearDown() override { test_support::remove_temp_folder(dir_); }
  // Sorted, so that two listings can be compared as vectors whatever order the file system gives.
  std::vector<std::string> files() const {
    return test_support::sorted_entries(dir_);
  }
  int run(std::vector<std::string> parameters) {
    // The input is empty, so a batch run that asked a question would get no answer from here.
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    // The status argument is left at its default, by_direction: the code tells the direction, 3 or
    // 4, and 2 for another letter, even when the run is refused.
    const int code = batch_mode(console, active_, parameters, work_);
    output_ = out.str();
    return code;
  }

  fs::path dir_;
  WorkFiles work_;
  ActiveKey active_;
  // Output of the latest run; the next call of run replaces it.
  std::string output_;
};

TEST_F(BatchModeFiles, UnknownDirectionRunsNothing) {
  std::vector<std::string> parameters = line();
  // Both names lie in the test folder, so a run started by mistake would leave its destination
  // where files() sees it.
  parameters[3] = (dir_ / "in.txt").string();
  parameters[4] = (dir_ / "out.bin").string();
  // The first character alone decides, so "1c" is refused although it contains a c. The empty text
  // is read as character 0, without indexing into it.
  for (const std::string letter : {"x", "", "0", "e", "1c"}) {
    parameters[2] = letter;
    EXPECT_EQ(run(parameters), 2) << letter;
    // The letter is named on a line of its own.
    EXPECT_EQ(output_, "\nError el parametro 3 (direccion) \"" + letter +
                           "\" no empieza por c, C, d ni D; no se codifica "
                           "ni se decodifica nada\n")
        << letter;
    EXPECT_TRUE(files().empty()) << letter;
  }
}

TEST_F(BatchModeFiles, RefusedParametersTouchNothingButKeepTheExitCode) {
  std::vector<std::string> parameters = with_text(16, std::string(401, 'b'));
  parameters[3] = (dir_ / "in.txt").string();
  parameters[4] = (dir_ / "out.bin").string();
  // "Decodifica" counts as D by its first letter. batch_mode settles the exit code before it
  // checks the parameters, hence 3 and 4 here in spite of the refusal.
  for (const auto& [letter, code] :
       {std::pair<std::string, int>{"c", 4}, {"Decodifica", 3}}) {
    parameters[2] = letter;
    EXPECT_EQ(run(parameters), code);
    EXPECT_NE(output_.find("Error el parametro 16"), std::string::npos);
    // Not even the key is shown: nothing of the run happened.
    EXPECT_EQ(output_.find("Prueba"), std::string::npos);
    EXPECT_TRUE(files().empty());
  }
}

// The destination may not be the key book nor the confirmation file, however
// it is spelled: each is refused after the key display, before any file is
// touched, and the exit code stays that of the direction.
TEST_F(BatchModeFiles, DestinationThatIsTheKeyBookOrConfirmationIsRefused) {
  const std::string book(1410, 'k');
  const std::string confirmation = "confirmacion";
  test_support::write_file(dir_ / "libro.key", book);
  test_support::write_file(dir_ / "conf.bin", confirmation);
  test_support::write_file(dir_ / "in.txt", "claro");
  // The folder has to exist for the system to resolve "sub/../libro.key".
  fs::create_directory(dir_ / "sub");
  // A hard link is the same file under an unrelated name: no comparison of paths finds it, only
  // one of file identity.
  fs::create_hard_link(dir_ / "libro.key", dir_ / "libro_duro.key");
  fs::create_symlink(dir_ / "libro.key", dir_ / "libro_enlace.key");
  fs::create_hard_link(dir_ / "conf.bin", dir_ / "conf_duro.bin");
  fs::create_symlink("conf.bin", dir_ / "conf_enlace.bin");
  active_.book_name = (dir_ / "libro.key").string();
  // Taken after the last file and link are made, so that a difference later comes from a run.
  const std::vector<std::string> before = files();
  const std::string key_book_refusal =
      "\nError el fichero de DESTINO es el libro de claves, operacion "
      "cancelada\nno procesa";
  const std::string confirmation_refusal =
      "\nError el fichero de DESTINO es el fichero de confirmacion, "
      "operacion cancelada\nno procesa";
  const struct {
    std::string destination;
    const std::string* refusal;
  } cases[] = {
      {"libro.key", &key_book_refusal},
      {"./libro.key", &key_book_refusal},
      {"sub/../libro.key", &key_book_refusal},
      {"libro_duro.key", &key_book_refusal},
      {"libro_enlace.key", &key_book_refusal},
      {"conf.bin", &confirmation_refusal},
      {"./sub/../conf.bin", &confirmation_refusal},
      {"conf_duro.bin", &confirmation_refusal},
      {"conf_enlace.bin", &confirmation_refusal},
  };
  for (const auto& [letter, code] :
       {std::pair<std::string, int>{"c", 4}, {"d", 3}}) {
    for (const auto& c : cases) {
      // Parameter 6 names conf.bin in every case; without it conf.bin would be an ordinary
      // destination, and the second refusal would not arise.
      std::vector<std::string> parameters =
          line({(dir_ / "conf.bin").string()});
      // batch_mode does not read parameter 1; the book is known to the run through
      // active_.book_name, and the two are kept equal as on a real command line.
      parameters[0] = active_.book_name;
      parameters[2] = letter;
      parameters[3] = (dir_ / "in.txt").string();
      parameters[4] = (dir_ / c.destination).string();
      EXPECT_EQ(run(parameters), code) << c.destination;
      // The key is shown, then the refusal; no stage runs.
      EXPECT_NE(output_.find("Prueba"), std::string::npos);
      // The refusal must end the output, so that nothing ran after it. The size is compared first
      // because the subtraction is unsigned and would wrap on a shorter output, making compare
      // throw.
      EXPECT_TRUE(output_.size() >= c.refusal->size() &&
                  output_.compare(output_.size() - c.refusal->size(),
                                  c.refusal->size(), *c.refusal) == 0)
          << letter << " " << c.destination << "\n"
          << output_;
      // The contents are compared as well as the listing: overwriting a file in place would leave
      // the names unchanged.
      EXPECT_EQ(test_support::read_file(dir_ / "libro.key"), book);
      EXPECT_EQ(test_support::read_file(dir_ / "conf.bin"), confirmation);
      EXPECT_EQ(files(), before) << c.destination;
    }
  }
  // Replacing the link by a regular file would keep both the book's bytes and the list of names,
  // so this needs its own check.
  EXPECT_TRUE(fs::is_symlink(dir_ / "libro_enlace.key"));

  // Reading the key book as confirmation file, or as source, is harmless.
  std::vector<std::string> parameters = line({active_.book_name});
  parameters[0] = active_.book_name;
  parameters[3] = active_.book_name;
  parameters[4] = (dir_ / "out.bin").string();
  // A refused encoding returns 4 too. The progress text and the destination file checked below are
  // what prove that the run took place.
  EXPECT_EQ(run(parameters), 4);
  EXPECT_NE(output_.find("CODIFICANDO CLAVE 22"), std::string::npos);
  EXPECT_EQ(test_support::read_file(dir_ / "libro.key"), book);
  EXPECT_TRUE(fs::exists(dir_ / "out.bin"));
}

// A source that cannot be read is reported as the source prompt reports it,
// then "no procesa": the destination keeps its content, nothing is created.
TEST_F(BatchModeFiles, UnreadableSourceIsRefusedAsThePromptRefusesIt) {
  test_support::write_file(dir_ / "important.doc", "keep");
  test_support::write_file(dir_ / "secreto.bin", "cerrado");
  // Write permission alone remains, so the file exists but its owner cannot read it.
  fs::permissions(dir_ / "secreto.bin", fs::perms::owner_write);
  test_support::write_file(dir_ / "conf.bin", "confirmacion");
  fs::create_directory(dir_ / "carpeta");
  const std::vector<std::string> before = files();
  // Each source with the reason the line after the refusal gives.
  for (const auto& [source, reason] :
       {std::pair<std::string, std::string>{"missing.enc", "no existe"},
        {"secreto.bin",
         "el fichero existe pero no se puede leer (permiso denegado)"},
        {"carpeta", "es una carpeta"},
        {"no_hay/x.bin", "no existe"}}) {
    for (const auto& [letter, code] :
         {std::pair<std::string, int>{"d", 3}, {"c", 4}}) {
      for (const std::string sixth : {"0", "conf.bin"}) {
        std::vector<std::string> parameters = line({(dir_ / sixth).string()});
        // Joined to the folder, "0" would be a path and count as given; the bare text is what
        // means no confirmation file.
        if (sixth == "0") parameters[5] = "0";
        parameters[2] = letter;
        parameters[3] = (dir_ / source).string();
        parameters[4] = (dir_ / "important.doc").string();
        // The unreadable file as an unprivileged user, so that it is one
        // also for root; the others in this process, whose rights would let
        // the run touch any file.
        std::optional<std::string> result;
        // Code and output travel in one string, since a single text is what comes back from
        // run_unprivileged. output_ is passed by reference and read during the joining, after run
        // has filled it.
        auto batch = [&] {
          return std::to_string(run(parameters)) + " " + output_;
        };
        result = source == "secreto.bin" ? test_support::run_unprivileged(batch)
                                         : batch();
        // An empty result stops the test here, before the dereferences below.
        ASSERT_TRUE(result.has_value());
        // The wording says "para codificar" in both directions; the reason on its own line is what
        // varies with the source.
        const std::string refusal =
            "\n el Archivo " + parameters[3] +
            " no Existe \n Error no se ha abierto el archivo para "
            "codificar\n Motivo: " +
            reason + "\nno procesa";
        // The code is one digit followed by a blank, so two characters hold it whole.
        EXPECT_EQ(result->substr(0, 2), std::to_string(code) + " ");
        EXPECT_TRUE(result->size() >= refusal.size() &&
                    result->compare(result->size() - refusal.size(),
                                    refusal.size(), refusal) == 0)
            << source << " " << letter << " " << sixth << "\n"
            << *result;
        EXPECT_EQ(test_support::read_file(dir_ / "important.doc"), "keep");
        EXPECT_EQ(files(), before);
      }
    }
  }
}

}  // namespace

}  // namespace tarvosen
