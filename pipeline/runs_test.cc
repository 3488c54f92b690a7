// Encoding and decoding runs end to end over the in-memory console and a
// fresh temporary directory: line order, work files, round trips, refusals.
#include <gtest/gtest.h>

#include "pipeline/run_test_support.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/readers.h"
#include "pipeline/batch_mode.h"
#include "pipeline/run_start.h"
#include "pipeline/work_files.h"
#include "platform/test_support.h"
#include "platform/unprivileged_test_support.h"

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::random_text;
using test_support::read_file;

namespace {

constexpr const char* kKeyName = "LlaveDePrueba";

std::string encoding_progress(int stage) {
  return "\nprocesando..CODIFICANDO CLAVE " + std::to_string(stage) +
         "...Espere un Momento Porfavor\n";
}
const std::string kConfirmationLine =
    "\nprocesando..CODIFICANDO CONFIRMACION CLAVE 23...Espere un Momento "
    "Porfavor\n";
const std::string kDeletingLine =
    "\nEspere un momento, Borrando ficheros temporales.\n";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// An input stream buffer that calls a hook once, the first time it is asked
// for more input after its first chunk was used up.
class HookedInput : public std::streambuf {
 public:
  HookedInput(std::string first, std::string rest, std::function<void()> hook)
      : first_(std::move(first)),
        rest_(std::move(rest)),
        hook_(std::move(hook)) {
    setg(first_.data(), first_.data(), first_.data() + first_.size());
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (on_first_) {
      on_first_ = false;
      hook_();
      setg(rest_.data(), rest_.data(), rest_.data() + rest_.size());
      if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    }
    return traits_type::eof();
  }

 private:
  std::string first_;
  std::string rest_;
  std::function<void()> hook_;
  bool on_first_ = true;
};

// One run at the prompts or with given names, decoding or encoding.
void run_either(bool decoding, Console& console, const ActiveKey& active,
                const RunInput& input, const WorkFiles& work) {
  if (decoding) {
    decoding_run(console, active, input, work);
  } else {
    encoding_run(console, active, input, work);
  }
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_runs_");
    work_.first = path("qvt01.qvt");
    work_.second = path("qvt02.qvt");
    active_.book_name = "libro.key";
    active_.record_number = 1;
    active_.record_count = 3;
    MasterKey& key = active_.key;
    key.name = kKeyName;
    key.key1 = "primera clave";
    key.key2 = "Segunda";
    key.key3 = "tercera-3";
    key.key4 = "cuatro 4444";
    key.key5 = "quinta!";
    key.key6 = "sexta";
    key.key7 = "la septima clave es larga";
    key.key8 = "8";
    key.key9 = "novena";
    key.key10 = "decima y ultima";
    key.fattening = 56789.12345;  // digits 5678912345: fattening inserts
    key.disorder = 3.14;
    key.disorder_sign = 0;
    key.disorder_point = 1;
  }
  void TearDown() override { test_support::remove_temp_folder(dir_); }
  std::string path(const std::string& name) const {
    return (dir_ / name).string();
  }
  void make_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::vector<std::string> files() const {
    return test_support::sorted_entries(dir_);
  }
  std::string encode(const std::string& typed) {
    std::istringstream in(typed);
    std::ostringstream out;
    Console console = make_console(in, out);
    encoding_run(console, active_, RunInput{}, work_);
    return out.str();
  }
  std::string decode(const std::string& typed) {
    std::istringstream in(typed);
    std::ostringstream out;
    Console console = make_console(in, out);
    decoding_run(console, active_, RunInput{}, work_);
    return out.str();
  }
  std::string batch(const std::vector<std::string>& parameters,
                    int expected_code) {
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    EXPECT_EQ(batch_mode(console, active_, parameters, work_), expected_code);
    return out.str();
  }
  // Parameters 1 to 5 and the given rest.
  std::vector<std::string> parameters(const std::string& direction,
                                      const std::string& source,
                                      const std::string& destination,
                                      std::vector<std::string> rest = {}) {
    std::vector<std::string> all = {"libro.key", "1", direction, path(source),
                                    path(destination)};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  }

  fs::path dir_;
  WorkFiles work_;
  ActiveKey active_;
};

TEST_F(RunTest, InteractiveEncodingWritesItsLinesInOrderAndLeavesNoWorkFile) {
  make_file("in.txt", random_text(40000, 1));
  const std::string out =
      encode(path("in.txt") + "\n" + path("out.bin") + "\nn\n");
  std::size_t at = out.find(kKeyName);
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(at, out.find("Introduzca el fichero ORIGEN para Codificar : _"));
  at = out.find("el fichero DESTINO es:_" + path("out.bin"));
  ASSERT_NE(at, std::string::npos);
  for (int stage = 1; stage <= 22; ++stage) {
    const std::size_t next = out.find(encoding_progress(stage), at);
    ASSERT_NE(next, std::string::npos) << "stage " << stage;
    EXPECT_EQ(count_of(out, encoding_progress(stage)), 1u);
    at = next;
  }
  const std::size_t confirmation = out.find(kConfirmationLine, at);
  ASSERT_NE(confirmation, std::string::npos);
  const std::size_t deleting = out.find(kDeletingLine, confirmation);
  ASSERT_NE(deleting, std::string::npos);
  EXPECT_EQ(count_of(out, kDeletingLine), 1u);
  // The interactive form shows the key once.
  EXPECT_EQ(count_of(out, kKeyName), 1u);
  EXPECT_EQ(files(), (std::vector<std::string>{"in.txt", "out.bin"}));
  // The fattening stage made the result longer.
  EXPECT_GT(fs::file_size(path("out.bin")), 40000u);

  const std::string back =
      decode(path("out.bin") + "\n" + path("back.txt") + "\nn\n");
  std::size_t previous =
      back.find("\nDecodificando Clave 23 DE CONFIRMACION \n");
  ASSERT_NE(previous, std::string::npos);
  for (int stage = 22; stage >= 1; --stage) {
    const std::size_t next = back.find(
        "\nDecodificando Clave " + std::to_string(stage) + "\n", previous);
    ASSERT_NE(next, std::string::npos) << "stage " << stage;
    previous = next;
  }
  EXPECT_EQ(read_file(path("back.txt")), read_file(path("in.txt")));
  EXPECT_EQ(files(),
            (std::vector<std::string>{"back.txt", "in.txt", "out.bin"}));
}

TEST_F(RunTest, InteractiveRoundTripWithAConfirmationFile) {
  make_file("in.txt", random_text(5000, 2));
  make_file("conf.dat", random_text(700, 3));
  // A first, mistyped confirmation name is asked again.
  encode(path("in.txt") + "\n" + path("enc.bin") + "\ns\n" + path("nada") +
         "\n" + path("conf.dat") + "\n");
  decode(path("enc.bin") + "\n" + path("dec.txt") + "\nsi\n" +
         path("conf.dat") + "\n");
  EXPECT_EQ(read_file(path("dec.txt")), read_file(path("in.txt")));
  // Declining the confirmation in decoding does not restore the file.
  decode(path("enc.bin") + "\n" + path("nope.txt") + "\nn\n");
  EXPECT_NE(read_file(path("nope.txt")), read_file(path("in.txt")));
  EXPECT_EQ(files(), (std::vector<std::string>{"conf.dat", "dec.txt", "enc.bin",
                                               "in.txt", "nope.txt"}));
}

TEST_F(RunTest, ChecksBeforeTheRunTouchNothing) {
  make_file("in.txt", "abc");
  ActiveKey no_book = active_;
  no_book.book_name.clear();
  ActiveKey no_record = active_;
  no_record.record_number = 0;
  struct Case {
    const ActiveKey* active;
    std::string message;
  };
  const Case cases[] = {
      {&no_book,
       "\nError no se puede realizar la operacion hasta que abra un libro de "
       "claves\n"},
      {&no_record,
       "\nError no se puede realizar la operacion hasta que active un "
       "registro\n"}};
  for (const Case& c : cases) {
    for (bool decoding : {false, true}) {
      std::istringstream in(path("in.txt") + "\n" + path("out.bin") + "\n");
      std::ostringstream out;
      Console console = make_console(in, out);
      run_either(decoding, console, *c.active, RunInput{}, work_);
      EXPECT_EQ(out.str(), c.message);
      std::ostringstream batch_out;
      Console batch_console = make_console(in, batch_out);
      const RunInput given = GivenRun{path("in.txt"), path("out.bin"), {}, {}};
      run_either(decoding, batch_console, *c.active, given, work_);
      EXPECT_EQ(batch_out.str(), c.message);
      EXPECT_EQ(files(), std::vector<std::string>{"in.txt"});
    }
  }
}

TEST_F(RunTest, RefusedSourceOrDestinationEndsWithNoProcesa) {
  make_file("out.bin", "keep me");
  // Missing source: the destination is not asked for.
  std::string out = encode(path("missing") + "\n" + path("x") + "\n");
  EXPECT_TRUE(ends_with(out,
                        " Error no se ha abierto el archivo para codificar\n"
                        " Motivo: no existe\nno procesa"))
      << out;
  EXPECT_EQ(count_of(out, kKeyName), 1u);
  EXPECT_EQ(out.find("CODIFICANDO"), std::string::npos);
  EXPECT_EQ(files(), std::vector<std::string>{"out.bin"});

  // Existing destination declined, in decoding.
  make_file("in.txt", "abc");
  out = decode(path("in.txt") + "\n" + path("out.bin") + "\nn\n");
  EXPECT_TRUE(ends_with(
      out, "\n no hay fichero de destino, repita la operacion\nno procesa"))
      << out;
  EXPECT_EQ(out.find("Decodificando Clave"), std::string::npos);
  EXPECT_EQ(read_file(path("out.bin")), "keep me");
  EXPECT_EQ(files(), (std::vector<std::string>{"in.txt", "out.bin"}));

  // End of input at the source prompt.
  out = encode("");
  EXPECT_TRUE(ends_with(out, "Codificar : _no procesa")) << out;
  EXPECT_EQ(files(), (std::vector<std::string>{"in.txt", "out.bin"}));
}

TEST_F(RunTest, SourceThatDisappearsAfterThePromptIsReportedByStageOne) {
  make_file("in.txt", random_text(1000, 4));
  HookedInput input(path("in.txt") + "\n", path("out.bin") + "\nn\n",
                    [this] { fs::remove(path("in.txt")); });
  std::istream in(&input);
  std::ostringstream out;
  Console console = make_console(in, out);
  encoding_run(console, active_, RunInput{}, work_);
  const std::string text = out.str();
  const std::size_t first = text.find(encoding_progress(1));
  const std::size_t second = text.find(encoding_progress(2));
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(text.substr(first, second - first).find(" no puede Abrirse "),
            std::string::npos);
  EXPECT_NE(text.find(encoding_progress(22)), std::string::npos);
  EXPECT_NE(text.find(kDeletingLine), std::string::npos);
  EXPECT_EQ(files(), std::vector<std::string>{"out.bin"});
}

TEST_F(RunTest, BatchRoundTripsOverSizesTextsAndConfirmation) {
  make_file("conf.dat", random_text(3000, 9));
  std::vector<std::string> texts(14);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i] = "texto personal " + std::to_string(i) + " " +
               std::string(60, static_cast<char>('a' + i));
  }
  texts[1] = "0";  // stage 2 keeps its built-in text
  struct Case {
    std::size_t size;
    bool with_texts;
    bool with_confirmation;
  };
  const Case cases[] = {{0, false, false},    {1, false, false},
                        {1, true, true},      {2999, true, true},
                        {3000, true, true},   {3001, false, true},
                        {70001, true, false}, {300000, true, true}};
  std::uint32_t seed = 100;
  for (const Case& c : cases) {
    make_file("in.bin", random_text(c.size, ++seed));
    std::vector<std::string> rest;
    if (c.with_confirmation || c.with_texts) {
      rest.push_back(c.with_confirmation ? path("conf.dat") : "0");
    }
    if (c.with_texts) rest.insert(rest.end(), texts.begin(), texts.end());
    const std::string encoded =
        batch(parameters("c", "in.bin", "enc.bin", rest), 4);
    // The batch form shows the key twice, the second time after the
    // progress line of stage 2.
    EXPECT_EQ(count_of(encoded, kKeyName), 2u);
    EXPECT_GT(encoded.rfind(kKeyName), encoded.find(encoding_progress(2)));
    EXPECT_LT(encoded.rfind(kKeyName), encoded.find(encoding_progress(3)));
    const std::string decoded =
        batch(parameters("d", "enc.bin", "dec.bin", rest), 3);
    EXPECT_EQ(count_of(decoded, kKeyName), 1u);
    EXPECT_EQ(read_file(path("dec.bin")), read_file(path("in.bin")))
        << "size " << c.size;
    if (c.size > 100) {
      EXPECT_NE(read_file(path("enc.bin")).substr(0, 100),
                read_file(path("in.bin")).substr(0, 100));
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"conf.dat", "dec.bin",
                                                 "enc.bin", "in.bin"}))
        << "size " << c.size;
  }
}

TEST_F(RunTest, BatchDecodingWithOtherTextsOrWithoutConfirmationFails) {
  make_file("conf.dat", random_text(500, 11));
  make_file("in.bin", random_text(20000, 12));
  std::vector<std::string> rest(15, "0");
  rest[0] = path("conf.dat");
  rest[3] = "texto del paso cuatro";              // parameter 9: stage 3
  rest[10] = "texto B de la etapa nueve, largo";  // parameter 16
  batch(parameters("c", "in.bin", "enc.bin", rest), 4);
  batch(parameters("d", "enc.bin", "dec.bin", rest), 3);
  EXPECT_EQ(read_file(path("dec.bin")), read_file(path("in.bin")));

  for (std::size_t changed : {std::size_t{3}, std::size_t{10}}) {
    std::vector<std::string> other = rest;
    other[changed] += "x";
    batch(parameters("d", "enc.bin", "bad.bin", other), 3);
    EXPECT_NE(read_file(path("bad.bin")), read_file(path("in.bin")));
  }
  std::vector<std::string> unconfirmed = rest;
  unconfirmed[0] = "0";
  const std::string out =
      batch(parameters("d", "enc.bin", "bad.bin", unconfirmed), 3);
  EXPECT_NE(out.find("...No se Confirma...."), std::string::npos);
  EXPECT_NE(read_file(path("bad.bin")), read_file(path("in.bin")));
}

TEST_F(RunTest, ZeroAsSixthParameterEqualsFiveParameters) {
  active_.key.fattening = 5078.0;  // a 0 among the first four digits: copy
  make_file("in.bin", random_text(12345, 13));
  batch(parameters("c", "in.bin", "five.bin"), 4);
  batch(parameters("c", "in.bin", "six.bin", {"0"}), 4);
  EXPECT_EQ(read_file(path("five.bin")), read_file(path("six.bin")));
  EXPECT_EQ(fs::file_size(path("five.bin")), 12345u);
  batch(parameters("Decodifica", "six.bin", "back.bin", {"0"}), 3);
  EXPECT_EQ(read_file(path("back.bin")), read_file(path("in.bin")));
}

TEST_F(RunTest, DirectionLetterIsTheFirstCharacterOnly) {
  make_file("in.bin", random_text(999, 14));
  batch(parameters("Cx", "in.bin", "enc.bin"), 4);
  batch(parameters("dC", "enc.bin", "dec.bin"), 3);
  EXPECT_EQ(read_file(path("dec.bin")), read_file(path("in.bin")));
  batch(parameters("x", "in.bin", "none.bin"), 2);
  EXPECT_FALSE(fs::exists(path("none.bin")));
}

TEST_F(RunTest, LongerExistingDestinationEndsAsLongAsTheResult) {
  make_file("in.bin", random_text(2000, 15));
  make_file("enc.bin", std::string(100000, 'E'));
  make_file("dec.bin", std::string(100000, 'D'));
  batch(parameters("c", "in.bin", "enc.bin"), 4);
  const auto encoded_size = fs::file_size(path("enc.bin"));
  EXPECT_LT(encoded_size, 3000u);
  EXPECT_GE(encoded_size, 2000u);
  batch(parameters("d", "enc.bin", "dec.bin"), 3);
  EXPECT_EQ(read_file(path("dec.bin")), read_file(path("in.bin")));

  // The interactive form, after the yes to the overwrite question.
  make_file("dec2.bin", std::string(100000, 'D'));
  decode(path("enc.bin") + "\n" + path("dec2.bin") + "\ns\nn\n");
  EXPECT_EQ(read_file(path("dec2.bin")), read_file(path("in.bin")));
}

TEST_F(RunTest, PreExistingWorkFileIsNeverTouched) {
  make_file("qvt01.qvt", "not mine");
  make_file("qvt02.qvt", "neither");
  make_file("in.bin", random_text(5000, 16));
  batch(parameters("c", "in.bin", "enc.bin"), 4);
  batch(parameters("d", "enc.bin", "dec.bin"), 3);
  EXPECT_EQ(read_file(path("qvt01.qvt")), "not mine");
  EXPECT_EQ(read_file(path("qvt02.qvt")), "neither");
  EXPECT_EQ(read_file(path("dec.bin")), read_file(path("in.bin")));
  EXPECT_EQ(files(), (std::vector<std::string>{"dec.bin", "enc.bin", "in.bin",
                                               "qvt01.qvt", "qvt02.qvt"}));
}

// Encoding and decoding in place: the destination is the source under any
// spelling or link. The result goes through the temporary file and takes
// the source's place at the end, so decoding in place gives the source
// back; every other name of the file keeps it (a hard link keeps the old
// content). At the prompts the overwrite question and the confirmation
// question are asked as for any destination.
TEST_F(RunTest, EncodingAndDecodingInPlace) {
  const std::string bytes = random_text(3000, 17);
  for (const std::string destination : {"in.bin", "./in.bin", "enlace.bin"}) {
    make_file("in.bin", bytes);
    fs::remove(path("enlace.bin"));
    fs::create_symlink(path("in.bin"), path("enlace.bin"));
    batch(parameters("c", "in.bin", destination), 4);
    const std::string encoded = read_file(path("in.bin"));
    EXPECT_NE(encoded, bytes) << destination;
    EXPECT_TRUE(fs::is_symlink(path("enlace.bin")));
    batch(parameters("d", "in.bin", destination), 3);
    EXPECT_EQ(read_file(path("in.bin")), bytes) << destination;
    EXPECT_EQ(files(), (std::vector<std::string>{"enlace.bin", "in.bin"}));
  }
  // At the prompts: the yes to the overwrite question, then the
  // confirmation question answered no; the next word stays for the menu.
  for (const bool decoding : {false, true}) {
    std::istringstream in(path("in.bin") + "\n" + path("in.bin") +
                          "\ns\nn\nsiguiente\n");
    std::ostringstream out;
    Console console = make_console(in, out);
    run_either(decoding, console, active_, RunInput{}, work_);
    EXPECT_EQ(read_word(console), "siguiente") << out.str();
    EXPECT_EQ(out.str().find("Error"), std::string::npos) << out.str();
  }
  EXPECT_EQ(read_file(path("in.bin")), bytes);
}

TEST_F(RunTest, SourceOrDestinationNamedLikeAWorkFileIsRefused) {
  make_file("in.bin", "abc");
  // A missing destination that the claim would make a work file; a missing
  // source of such a name is refused before, as any missing source.
  const struct {
    std::string source, destination, refusal;
  } cases[] = {{"qvt01.qvt", "out.bin", "qvt01.qvt no Existe "},
               {"in.bin", "qvt02.qvt", " es uno de los ficheros temporales"}};
  for (const auto& c : cases) {
    const std::string out = batch(parameters("c", c.source, c.destination), 4);
    EXPECT_NE(out.find(c.refusal), std::string::npos)
        << c.source << " " << c.destination;
    EXPECT_EQ(files(), std::vector<std::string>{"in.bin"});
  }
}

TEST_F(RunTest, DecodingDiscardsTheFirstWorkFileBeforeStageTen) {
  make_file("in.bin", random_text(50000, 18));
  batch(parameters("c", "in.bin", "enc.bin"), 4);
  // What the disk holds when the run announces stages 11, 10 and 1.
  std::int64_t first_at_11 = -2;
  std::int64_t first_at_10 = -2;
  bool second_at_1 = true;
  auto size_of = [](const std::string& name) -> std::int64_t {
    std::error_code error;
    const auto size = fs::file_size(name, error);
    return error ? -1 : static_cast<std::int64_t>(size);
  };
  WatchedOutput watched([&](const std::string& text) {
    if (ends_with(text, "\nDecodificando Clave 11\n")) {
      first_at_11 = size_of(work_.first);
    }
    if (ends_with(text, "\nDecodificando Clave 10\n")) {
      first_at_10 = size_of(work_.first);
    }
    if (ends_with(text, "\nDecodificando Clave 1\n")) {
      second_at_1 = fs::exists(work_.second);
    }
  });
  std::ostream out(&watched);
  std::istringstream in;
  Console console = make_console(in, out);
  const std::vector<std::string> all = parameters("d", "enc.bin", "dec.bin");
  EXPECT_EQ(batch_mode(console, active_, all, work_), 3);
  EXPECT_GT(first_at_11, 0);
  // Discarded after stage 11 and claimed anew, empty, for stage 10.
  EXPECT_EQ(first_at_10, 0);
  EXPECT_FALSE(second_at_1);
  EXPECT_EQ(read_file(path("dec.bin")), read_file(path("in.bin")));
  EXPECT_EQ(files(),
            (std::vector<std::string>{"dec.bin", "enc.bin", "in.bin"}));
}

// A confirmation file typed at the confirmation stage that is the run's
// destination, under any name: refused after its name is read, the
// destination keeps its content, nothing more is asked (the next typed word
// is still there for the menu) and no work file is left. Decoding stops
// there: nothing is left to decode into.
TEST_F(RunTest, ConfirmationFileThatIsTheDestinationIsNeverWritten) {
  make_file("in.bin", random_text(4000, 31));
  make_file("enc.bin", "");
  encode(path("in.bin") + "\n" + path("enc.bin") + "\ns\nn\n");
  ASSERT_GT(fs::file_size(path("enc.bin")), 0u);
  const std::string encoded = read_file(path("enc.bin"));
  make_file("destino.bin", "no me borres");
  fs::create_hard_link(path("destino.bin"), path("duro.bin"));
  fs::create_symlink(path("destino.bin"), path("enlace.bin"));
  const std::string refusal =
      "\nError el fichero de confirmacion es el fichero de DESTINO, no se "
      "escribe el DESTINO, operacion cancelada\n";
  for (bool decoding : {false, true}) {
    for (const std::string& name :
         {path("destino.bin"), path("duro.bin"), path("enlace.bin"),
          (dir_ / "." / "destino.bin").string()}) {
      std::istringstream in((decoding ? path("enc.bin") : path("in.bin")) +
                            "\n" + path("destino.bin") + "\ns\ns\n" + name +
                            "\nsiguiente\n");
      std::ostringstream out;
      Console console = make_console(in, out);
      run_either(decoding, console, active_, RunInput{}, work_);
      const std::string text = out.str();
      EXPECT_EQ(count_of(text, refusal), 1u) << name << text;
      // The stage that writes the destination says it cannot open it, and
      // why; the run ends as any failed run, naming the destination.
      const std::string open_failure =
          "\n el Archivo " + path(decoding ? "enc.bin" : "in.bin") + " o " +
          path("destino.bin") +
          " no puede Abrirse \n Error no se ha abierto "
          "el archivo para " +
          (decoding ? "decodificar" : "codificar") + "\n";
      const std::string outcome =
          "\nError: la operacion no ha terminado bien; el fichero de destino " +
          path("destino.bin") + " no se ha cambiado\n";
      if (decoding) {
        // Every stage runs; stage 1, which writes the destination, refuses.
        const std::size_t last = text.find("\nDecodificando Clave 1\n");
        ASSERT_NE(last, std::string::npos) << name;
        EXPECT_NE(text.find("Decodificando Clave 22"), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - open_failure.size() -
                              refusal.size() - outcome.size()),
                  open_failure + refusal + outcome)
            << name;
      } else {
        EXPECT_EQ(
            text.substr(text.size() - open_failure.size() - refusal.size() -
                        kDeletingLine.size() - outcome.size()),
            open_failure + refusal + kDeletingLine + outcome)
            << name;
      }
      EXPECT_EQ(read_word(console), "siguiente") << name;
      EXPECT_EQ(read_file(path("destino.bin")), "no me borres") << name;
      EXPECT_EQ(files(),
                (std::vector<std::string>{"destino.bin", "duro.bin", "enc.bin",
                                          "enlace.bin", "in.bin"}))
          << name;
    }
  }
  // Another confirmation file is used as before.
  make_file("conf.bin", "otra");
  encode(path("in.bin") + "\n" + path("destino.bin") + "\ns\ns\n" +
         path("conf.bin") + "\n");
  EXPECT_NE(read_file(path("destino.bin")), "no me borres");
  EXPECT_EQ(read_file(path("enc.bin")), encoded);
}

// Work files that cannot be created: a run at the prompts goes on, every
// stage reports that it cannot open its files, the confirmation question
// and its file prompt take their answers, nothing is made and the
// destination keeps its content; the next typed word is left for the menu.
TEST_F(RunTest, AtThePromptsARunWithoutWorkFilesAsksEveryQuestion) {
  make_file("in.bin", random_text(3000, 12));
  make_file("conf.bin", "confirmacion");
  make_file("out.bin", "se queda");
  work_ = {path("no_hay/qvt01.qvt"), path("no_hay/qvt02.qvt")};
  const std::string outcome =
      "\nError: la operacion no ha terminado bien; el fichero de destino " +
      path("out.bin") + " no se ha cambiado\n";
  for (bool decoding : {false, true}) {
    for (const std::string& answers :
         {std::string("n\n"), "s\n" + path("conf.bin") + "\n"}) {
      std::istringstream in(path("in.bin") + "\n" + path("out.bin") + "\ns\n" +
                            answers + "siguiente\n");
      std::ostringstream out;
      Console console = make_console(in, out);
      run_either(decoding, console, active_, RunInput{}, work_);
      const std::string text = out.str();
      EXPECT_EQ(count_of(text, "Error no se puede crear el fichero temporal " +
                                   path("no_hay/qvt01.qvt") + "\n"),
                1u)
          << text;
      // Stages 1 to 22, and 23 when it confirms (declining, its copy fails).
      EXPECT_EQ(count_of(text, " no puede Abrirse "),
                answers == "n\n" ? 22u : 23u)
          << text;
      EXPECT_TRUE(ends_with(text, outcome)) << text;
      EXPECT_EQ(read_word(console), "siguiente") << text;
      EXPECT_EQ(read_file(path("out.bin")), "se queda");
      EXPECT_EQ(files(),
                (std::vector<std::string>{"conf.bin", "in.bin", "out.bin"}));
    }
  }
}

// A read-only existing destination, answered as its prompt asks (no
// overwrite question): the run goes on, the confirmation question takes the
// typed answer, the stage that writes the destination reports it cannot,
// the destination keeps its content and the next typed word is left for the
// menu. Run by a user whom the file's mode does stop.
TEST_F(RunTest, ReadOnlyDestinationIsReportedByTheStageThatWritesIt) {
  const fs::path open_folder = dir_ / "abierta";
  fs::create_directory(open_folder);
  fs::permissions(open_folder, fs::perms::all);
  const std::string source = (open_folder / "in.bin").string();
  const std::string destination = (open_folder / "ro.bin").string();
  test_support::write_file(source, random_text(3000, 41));
  fs::permissions(source, fs::perms::all);
  test_support::write_file(destination, "solo lectura");
  fs::permissions(destination, fs::perms::owner_read | fs::perms::group_read |
                                   fs::perms::others_read);
  work_.first = (open_folder / "qvt01.qvt").string();
  work_.second = (open_folder / "qvt02.qvt").string();
  for (bool decoding : {false, true}) {
    const std::optional<std::string> result =
        test_support::run_unprivileged([&] {
          std::istringstream in(source + "\n" + destination +
                                "\nn\nsiguiente\n");
          std::ostringstream out;
          Console console = make_console(in, out);
          run_either(decoding, console, active_, RunInput{}, work_);
          return read_word(console) + "|" + out.str();
        });
    ASSERT_TRUE(result.has_value());
    const std::string& text = *result;
    EXPECT_EQ(text.substr(0, 10), "siguiente|") << text;
    EXPECT_NE(text.find("\nel fichero DESTINO es:_" + destination +
                        "\n Aviso: el fichero de destino " + destination +
                        " no se puede escribir\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("no procesa"), std::string::npos);
    EXPECT_NE(text.find("No se Confirma"), std::string::npos);
    // The last stage says it could not write the destination.
    EXPECT_TRUE(text.find("error copiando ficheros") != std::string::npos ||
                text.find(destination + " no puede Abrirse") !=
                    std::string::npos)
        << text;
    EXPECT_EQ(read_file(destination), "solo lectura");
    EXPECT_FALSE(fs::exists(work_.first));
    EXPECT_FALSE(fs::exists(work_.second));
  }
}

// A destination no file system could make (a name part longer than the file
// system allows) is refused at the prompts by the stage that writes the
// destination, with its reason, after every question of the run; in batch
// mode before stage 1. The runs tell how they ended.
TEST_F(RunTest, AnImpossibleDestinationIsRefusedWithItsReason) {
  make_file("in.bin", random_text(3000, 43));
  const std::string destination = path(std::string(256, 'e'));
  const std::string reason =
      "Error el fichero de DESTINO " + destination +
      " no se puede crear: una parte de su nombre es mas larga de lo que "
      "admite el sistema de ficheros\n";
  for (bool decoding : {false, true}) {
    const std::string which = decoding ? "decoding" : "encoding";
    std::istringstream in(path("in.bin") + "\n" + destination +
                          "\nn\nsiguiente\n");
    std::ostringstream out;
    Console console = make_console(in, out);
    const RunEnd end = decoding
                           ? decoding_run(console, active_, RunInput{}, work_)
                           : encoding_run(console, active_, RunInput{}, work_);
    EXPECT_EQ(end, RunEnd::failed) << which;
    EXPECT_EQ(read_word(console), "siguiente") << which;
    const std::string text = out.str();
    EXPECT_NE(text.find(reason), std::string::npos) << which << text;
    EXPECT_EQ(text.find("no procesa"), std::string::npos) << which;
    EXPECT_EQ(files(), std::vector<std::string>{"in.bin"}) << which;
  }
  // In batch mode: before stage 1, and nothing touched.
  for (const char* direction : {"c", "d"}) {
    GivenRun given;
    given.source = path("in.bin");
    given.destination = destination;
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    const RunEnd end = direction[0] == 'd'
                           ? decoding_run(console, active_, given, work_)
                           : encoding_run(console, active_, given, work_);
    EXPECT_EQ(end, RunEnd::refused) << direction;
    EXPECT_TRUE(out.str().find(reason + "no procesa") != std::string::npos)
        << out.str();
    EXPECT_EQ(files(), std::vector<std::string>{"in.bin"}) << direction;
  }
  // The longest name the file system allows is made.
  std::istringstream in(path("in.bin") + "\n" + path(std::string(255, 'e')) +
                        "\nn\n");
  std::ostringstream out;
  Console console = make_console(in, out);
  EXPECT_EQ(encoding_run(console, active_, RunInput{}, work_), RunEnd::whole)
      << out.str();
  EXPECT_EQ(files().size(), 2u);
}

// A key whose every stage is a plain copy is named before stage 1 of an
// encoding without a confirmation file, and still encodes as before: the
// destination equals the source. At the prompts, where stage 23's question
// is still to come, the line says that this holds unless a confirmation
// file is chosen, and one chosen there changes the output. One user key
// of six characters, numbers whose digits key stages 11 and 12, or a
// confirmation file in batch mode, and the line is not written.
TEST_F(RunTest, AKeyThatEncryptsNothingIsNamed) {
  const std::string warning =
      "\nAviso: esta clave maestra no cifra: todas sus etapas copian el "
      "fichero tal cual; el destino sera igual al origen\n";
  const std::string asked_warning =
      "\nAviso: esta clave maestra no cifra: todas sus etapas copian el "
      "fichero tal cual; el destino sera igual al origen si no se elige un "
      "fichero de confirmacion\n";
  MasterKey& key = active_.key;
  for (int k = 1; k <= 10; ++k) user_key(key, k).clear();
  key.fattening = 123;
  key.disorder = 3.14;
  key.disorder_point = 0;
  const std::string bytes = random_text(2000, 51);
  make_file("in.bin", bytes);
  make_file("conf.bin", "confirmacion");
  std::string out = batch(parameters("c", "in.bin", "out.bin"), 4);
  EXPECT_NE(out.find(warning + encoding_progress(1)), std::string::npos) << out;
  EXPECT_EQ(read_file(path("out.bin")), bytes);
  // At the prompts it is written before stage 1 as well, saying only what
  // holds before stage 23's question.
  out = encode(path("in.bin") + "\n" + path("out.bin") + "\ns\nn\n");
  EXPECT_NE(out.find(asked_warning + encoding_progress(1)), std::string::npos)
      << out;
  EXPECT_EQ(out.find(warning), std::string::npos) << out;
  EXPECT_EQ(read_file(path("out.bin")), bytes);
  out = encode(path("in.bin") + "\n" + path("out.bin") + "\ns\ns\n" +
               path("conf.bin") + "\n");
  EXPECT_NE(out.find(asked_warning + encoding_progress(1)), std::string::npos)
      << out;
  EXPECT_NE(read_file(path("out.bin")), bytes);
  out = batch(parameters("c", "in.bin", "out.bin", {path("conf.bin")}), 4);
  EXPECT_EQ(out.find("Aviso: esta clave"), std::string::npos) << out;
  EXPECT_NE(read_file(path("out.bin")), bytes);
  // Decoding never writes it.
  out = batch(parameters("d", "in.bin", "out.bin"), 3);
  EXPECT_EQ(out.find("Aviso: esta clave"), std::string::npos) << out;
  // Fattening 12345 and disorder 1.23456789 as the book gives them back:
  // the fattening stage adds its filler and the disorder stage shuffles.
  key.fattening = 1234500000;
  key.disorder = 1234567890.01;
  key.disorder_point = 1;
  out = batch(parameters("c", "in.bin", "out.bin"), 4);
  EXPECT_EQ(out.find("Aviso: esta clave"), std::string::npos) << out;
  EXPECT_GT(read_file(path("out.bin")).size(), bytes.size());
  key.fattening = 123;
  key.disorder = 3.14;
  key.disorder_point = 0;
  key.key7 = "seis.6";
  out = batch(parameters("c", "in.bin", "out.bin"), 4);
  EXPECT_EQ(out.find("Aviso: esta clave"), std::string::npos) << out;
  EXPECT_NE(read_file(path("out.bin")), bytes);
}

}  // namespace

}  // namespace tarvosen
