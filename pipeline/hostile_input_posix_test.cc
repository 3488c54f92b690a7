// Runs given hostile names: folders, FIFOs, devices and links as source,
// destination or confirmation file, names into missing folders, names with
// a leading dash. Every run ends with a message, destroys nothing and
// leaves no work file; the files a run creates are owner-only.
#include <gtest/gtest.h>

#include "pipeline/run_test_support.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "console/console.h"
#include "keybook/sample_key_test_support.h"
#include "pipeline/batch_mode.h"
#include "pipeline/run_start.h"
#include "pipeline/work_files.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::read_file;

namespace {

using test_support::mode_of;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string kOpenFailure = " no puede Abrirse \n";

class HostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_hostile_");
    fs::create_directories(dir_ / "carpeta");
    std::ofstream(dir_ / "carpeta" / "dentro.txt") << "intacto";
    std::mt19937 generator(5);
    original_.resize(30000);
    for (char& c : original_) c = static_cast<char>(generator() & 0xFF);
    std::ofstream(dir_ / "in.bin", std::ios::binary) << original_;
    work_.first = path("qvt01.qvt");
    work_.second = path("qvt02.qvt");
    active_.book_name = "libro.key";
    active_.record_number = 1;
    active_.record_count = 1;
    active_.key = test_support::sample_key("Hostil");
    old_mask_ = ::umask(0);
  }
  void TearDown() override {
    ::umask(old_mask_);
    test_support::remove_temp_folder(dir_);
  }
  std::string path(const std::string& name) const {
    return (dir_ / name).string();
  }
  std::string batch(const std::string& direction, const std::string& source,
                    const std::string& destination,
                    const std::string& confirmation = "0") {
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    const int code = batch_mode(
        console, active_,
        {"libro.key", "1", direction, source, destination, confirmation},
        work_);
    EXPECT_EQ(code, direction == "c" ? 4 : 3);
    return out.str();
  }
  std::string interactive(bool encoding, const std::string& typed) {
    std::istringstream in(typed);
    std::ostringstream out;
    Console console = make_console(in, out);
    if (encoding) {
      encoding_run(console, active_, RunInput{}, work_);
    } else {
      decoding_run(console, active_, RunInput{}, work_);
    }
    return out.str();
  }
  // Nothing but the fixture's own entries and the extra names is there,
  // and the fixture's files are unchanged.
  void expect_untouched(std::vector<std::string> extra = {}) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    extra.push_back("carpeta");
    extra.push_back("in.bin");
    std::sort(names.begin(), names.end());
    std::sort(extra.begin(), extra.end());
    EXPECT_EQ(names, extra);
    EXPECT_TRUE(read_file(dir_ / "in.bin") == original_);
    EXPECT_EQ(read_file(dir_ / "carpeta" / "dentro.txt"), "intacto");
  }

  fs::path dir_;
  std::string original_;
  WorkFiles work_;
  ActiveKey active_;
  mode_t old_mask_ = 0;
};

TEST_F(HostileInputTest, WorkFilesAndNewDestinationsAreOwnerOnly) {
  std::vector<mode_t> seen;
  WatchedOutput watched([&](const std::string& text) {
    if (seen.empty() && contains(text, "procesando..CODIFICANDO CLAVE 5...")) {
      seen.push_back(mode_of(work_.first));
      seen.push_back(mode_of(work_.second));
    }
  });
  std::ostream out(&watched);
  std::istringstream in(path("in.bin") + "\n" + path("nuevo.bin") + "\nn\n");
  Console console = make_console(in, out);
  encoding_run(console, active_, RunInput{}, work_);
  EXPECT_EQ(seen, (std::vector<mode_t>{0600u, 0600u}));
  EXPECT_EQ(mode_of(path("nuevo.bin")), 0600u);

  // The batch form creates its destination owner-only too, and decoding
  // gives back the source.
  batch("d", path("nuevo.bin"), path("claro.bin"));
  EXPECT_EQ(mode_of(path("claro.bin")), 0600u);
  EXPECT_TRUE(read_file(path("claro.bin")) == original_);

  // Existing destinations keep their mode.
  std::ofstream(path("viejo.bin")) << "antes";
  ASSERT_EQ(::chmod(path("viejo.bin").c_str(), 0644), 0);
  batch("c", path("in.bin"), path("viejo.bin"));
  EXPECT_EQ(mode_of(path("viejo.bin")), 0644u);
  interactive(false, path("viejo.bin") + "\n" + path("viejo.txt") + "\nn\n");
  EXPECT_TRUE(read_file(path("viejo.txt")) == original_);
  std::ofstream(path("viejo2.bin")) << "antes";
  ASSERT_EQ(::chmod(path("viejo2.bin").c_str(), 0640), 0);
  interactive(true, path("in.bin") + "\n" + path("viejo2.bin") + "\ns\nn\n");
  EXPECT_EQ(mode_of(path("viejo2.bin")), 0640u);
  expect_untouched(
      {"nuevo.bin", "claro.bin", "viejo.bin", "viejo.txt", "viejo2.bin"});
}

TEST_F(HostileInputTest, FolderAsSourceOrDestinationInThePrompts) {
  for (bool encoding : {true, false}) {
    std::string out = interactive(encoding, path("carpeta") + "\n");
    EXPECT_TRUE(contains(out, " el Archivo " + path("carpeta") + " no Existe "))
        << out;
    EXPECT_TRUE(contains(out, "no procesa"));
    // A destination that cannot be written is accepted with a warning; the
    // run goes on, its confirmation question takes the typed "n", and the
    // stage that writes the destination reports that it cannot.
    for (const std::string& destination :
         {path("carpeta"), path("no_hay/sal.bin")}) {
      out =
          interactive(encoding, path("in.bin") + "\n" + destination + "\nn\n");
      EXPECT_TRUE(contains(out, "el fichero DESTINO es:_" + destination +
                                    "\n Aviso: el fichero de destino " +
                                    destination + " no se puede escribir\n"))
          << out;
      EXPECT_FALSE(contains(out, "no procesa")) << out;
      EXPECT_TRUE(contains(out, "No se Confirma")) << out;
      EXPECT_TRUE(
          contains(out, encoding ? "error copiando ficheros" : kOpenFailure))
          << out;
    }
  }
  EXPECT_TRUE(fs::is_directory(path("carpeta")));
  EXPECT_FALSE(fs::exists(path("no_hay")));
  expect_untouched();
}

TEST_F(HostileInputTest, SpecialEntriesAsBatchSourceOrDestination) {
  ASSERT_EQ(::mkfifo(path("tuberia").c_str(), 0600), 0);
  // Two links that lead to each other, never to a file.
  ASSERT_EQ(::symlink("bucle_b", path("bucle_a").c_str()), 0);
  ASSERT_EQ(::symlink("bucle_a", path("bucle_b").c_str()), 0);
  for (const char* direction : {"c", "d"}) {
    for (const auto& [source, reason] :
         {std::pair<std::string, std::string>{path("carpeta"),
                                              "es una carpeta"},
          {path("tuberia"),
           "no es un fichero normal (una FIFO, un dispositivo o un socket)"},
          {path("no_hay/x.bin"), "no existe"}}) {
      // Refused as the source prompt refuses it, before any file is made,
      // with what was found.
      const std::string out = batch(direction, source, path("sal.bin"));
      EXPECT_TRUE(contains(out, "\n el Archivo " + source +
                                    " no Existe \n"
                                    " Error no se ha abierto el archivo para "
                                    "codificar\n Motivo: " +
                                    reason + "\nno procesa"))
          << source << out;
      EXPECT_FALSE(fs::exists(path("sal.bin"))) << source;
    }
    // Refused before any file is made, with the reason on a line.
    const std::pair<std::string, std::string> destinations[] = {
        {path("carpeta"),
         " no es un fichero normal (una FIFO, un dispositivo o una carpeta); "
         "no se escribe"},
        {path("tuberia"),
         " no es un fichero normal (una FIFO, un dispositivo o una carpeta); "
         "no se escribe"},
        {path("no_hay/sal.bin"), " no se puede crear: su carpeta no existe"},
        {path("bucle_a"),
         " es un enlace simbolico que no lleva a ningun fichero; no se "
         "escribe"},
    };
    for (const auto& [destination, reason] : destinations) {
      const std::string out = batch(direction, path("in.bin"), destination);
      EXPECT_TRUE(contains(out, "\nError el fichero de DESTINO " + destination +
                                    reason + "\nno procesa"))
          << destination << out;
      EXPECT_FALSE(contains(out, "CLAVE 1")) << out;
      EXPECT_FALSE(contains(out, "Clave 2")) << out;
    }
  }
  EXPECT_TRUE(fs::is_fifo(path("tuberia")));
  EXPECT_EQ(fs::read_symlink(path("bucle_a")), "bucle_b");
  EXPECT_FALSE(fs::exists(path("no_hay")));
  expect_untouched({"bucle_a", "bucle_b", "tuberia"});
}

TEST_F(HostileInputTest, SpecialEntriesAsConfirmationFile) {
  ASSERT_EQ(::mkfifo(path("tuberia").c_str(), 0600), 0);
  // A 0 among the first fattening digits: no filler bytes, so two encodings
  // of one source are equal whatever the clock says.
  active_.key.fattening = 5078;
  // A folder or FIFO is no confirmation file: the result is not keyed by it.
  batch("c", path("in.bin"), path("plano.bin"));
  for (const std::string& confirmation : {path("carpeta"), path("tuberia")}) {
    const std::string out =
        batch("c", path("in.bin"), path("conf.bin"), confirmation);
    EXPECT_TRUE(read_file(path("conf.bin")) == read_file(path("plano.bin")))
        << confirmation << out;
  }
  // Typed in the dialogue, a folder is asked for again like a missing name.
  const std::string out =
      interactive(true, path("in.bin") + "\n" + path("dial.bin") + "\ns\n" +
                            path("carpeta") + "\n");
  EXPECT_TRUE(read_file(path("dial.bin")) == read_file(path("plano.bin")))
      << out;
  EXPECT_TRUE(fs::is_fifo(path("tuberia")));
  expect_untouched({"tuberia", "plano.bin", "conf.bin", "dial.bin"});
}

TEST_F(HostileInputTest, NamesWithALeadingDashOrControlCharacters) {
  const fs::path here = fs::current_path();
  fs::current_path(dir_);
  work_ = WorkFiles{"qvt01.qvt", "qvt02.qvt"};
  for (const std::string& name : {std::string("-rf"), std::string("--"),
                                  std::string("a\x01"
                                              "b\x7F")}) {
    batch("c", "in.bin", name);
    batch("d", name, name + ".claro");
    EXPECT_TRUE(read_file(name + ".claro") == original_) << name;
  }
  fs::current_path(here);
  expect_untouched({"-rf", "-rf.claro", "--", "--.claro",
                    "a\x01"
                    "b\x7F",
                    "a\x01"
                    "b\x7F.claro"});
}

}  // namespace

}  // namespace tarvosen
