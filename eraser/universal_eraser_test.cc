#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "eraser/universal_eraser.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

struct EraserRun {
  std::string output;
  std::string rest;
  bool ended = false;
};

EraserRun erase(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  Console console = make_console(in, out);
  erase_a_file(console);
  EraserRun run{out.str(), "", console.ended};
  in.clear();
  run.rest.assign(std::istreambuf_iterator<char>(in),
                  std::istreambuf_iterator<char>());
  return run;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string kPrompt = "Introduzca el fichero para borrar : _";
const std::string kQuestion =
    "\nesta seguro de querer borrar el fichero seleccionado\n";
const std::string kNoTrace =
    "\n No queda ni Rastro del contenido Original del Fichero seleccionado\n";

TEST(Eraser, YesErasesAndDeletes) {
  TempFolder folder;
  const std::string name = folder.file("datos.bin");
  write_file(name, std::string(1000, 'x'));
  const EraserRun run = erase(name + "\nsi\nNEXT\n");
  EXPECT_FALSE(std::filesystem::exists(name));
  ASSERT_EQ(run.output.rfind(kPrompt + "\n", 0), 0u);
  // The listing line: date, size and exactly the typed name.
  const std::size_t listing_end = run.output.find('\n', kPrompt.size() + 1);
  const std::string listing =
      run.output.substr(kPrompt.size() + 1, listing_end - kPrompt.size() - 1);
  EXPECT_TRUE(contains(listing, " 1000 bytes ")) << listing;
  EXPECT_TRUE(listing.ends_with(" " + name)) << listing;
  EXPECT_TRUE(run.output.ends_with(kQuestion + kNoTrace));
  EXPECT_EQ(run.rest, "NEXT\n");
}

TEST(Eraser, OtherAnswersCancel) {
  TempFolder folder;
  const std::string name = folder.file("datos.bin");
  for (const std::string answer : {"n", "no", "x", "N", "ysi"}) {
    write_file(name, "contenido original");
    const EraserRun run = erase(name + "\n" + answer + " resto\nNEXT\n");
    EXPECT_TRUE(run.output.ends_with(kQuestion + "\noperacion Cancelada\n"))
        << answer;
    EXPECT_EQ(read_file(name), "contenido original") << answer;
    EXPECT_EQ(run.rest, "NEXT\n") << answer;
  }
}

TEST(Eraser, MissingNameIsReportedAndNothingCreated) {
  TempFolder folder;
  const std::string name = folder.file("ausente.bin");
  const EraserRun run = erase(name + "\ns\n");
  EXPECT_EQ(run.output, kPrompt + "\nNO SE ENCUENTRA EL ARCHIVO\n" + kQuestion +
                            " el Archivo " + name +
                            " no Existe\n Error no se ha abierto el archivo"
                            "\nno se ha borrado el fichero\n");
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(Eraser, EmptyFileIsErased) {
  TempFolder folder;
  const std::string name = folder.file("vacio.bin");
  write_file(name, "");
  const EraserRun run = erase(name + "\nS\n");
  EXPECT_TRUE(contains(run.output, " 0 bytes "));
  EXPECT_TRUE(run.output.ends_with(kNoTrace));
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(Eraser, AnswerTypedInAdvanceOnTheNameLine) {
  TempFolder folder;
  const std::string name = folder.file("datos.bin");
  write_file(name, "secreto");
  const EraserRun run = erase(name + " s\nNEXT\n");
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_TRUE(run.output.ends_with(kNoTrace));
  EXPECT_EQ(run.rest, "NEXT\n");
}

// Whatever the name is, the listing is shown and the question asked and
// read; the refusal follows a yes, and the next input is left for the menu.
TEST(Eraser, FolderIsAskedAboutThenRefusedAndLeftUntouched) {
  TempFolder folder;
  const std::string name = folder.file("carpeta");
  std::filesystem::create_directory(name);
  write_file(name + "/dentro.txt", "dentro");
  EraserRun run = erase(name + " s\nNEXT\n");
  EXPECT_TRUE(contains(run.output, "<DIR>"));
  EXPECT_TRUE(run.output.ends_with(
      kQuestion + " el Archivo " + name +
      " no es un fichero normal, no se toca\n Error no se ha abierto el "
      "archivo\nno se ha borrado el fichero\n"))
      << run.output;
  EXPECT_EQ(read_file(name + "/dentro.txt"), "dentro");
  EXPECT_EQ(run.rest, "NEXT\n");

  run = erase(name + "\nn\nNEXT\n");
  EXPECT_TRUE(run.output.ends_with(kQuestion + "\noperacion Cancelada\n"));
  EXPECT_TRUE(std::filesystem::is_directory(name));
  EXPECT_EQ(run.rest, "NEXT\n");
}

TEST(Eraser, SymbolicLinkIsRefusedAfterTheAnswerAndItsTargetKept) {
  if (!test_support::kPosixFiles) GTEST_SKIP() << "no links for every user";
  TempFolder folder;
  const std::string target = folder.file("objetivo.bin");
  const std::string link = folder.file("enlace");
  write_file(target, "objetivo");
  std::filesystem::create_symlink(target, link);
  const EraserRun run = erase(link + "\ns\nNEXT\n");
  EXPECT_TRUE(run.output.ends_with(
      kQuestion + " el Archivo " + link +
      " es un enlace simbolico: no se sigue ni se toca\n Error no se ha "
      "abierto el archivo\nno se ha borrado el fichero\n"))
      << run.output;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(target), "objetivo");
  EXPECT_EQ(run.rest, "NEXT\n");
}

// The content of a file is shared by all its names: the listing says how
// many other names lose it too; the dialogue is otherwise unchanged.
TEST(Eraser, OtherNamesOfTheFileAreAnnounced) {
  if (!test_support::kPosixFiles) GTEST_SKIP() << "no hard links here";
  TempFolder folder;
  const std::string name = folder.file("datos.bin");
  struct Case {
    int others;
    std::string line;
  };
  const Case cases[] = {
      {0, ""},
      {1,
       " Atencion: el fichero tiene 1 nombre mas (enlace duro); su "
       "contenido tambien se borra\n"},
      {3,
       " Atencion: el fichero tiene 3 nombres mas (enlaces duros); su "
       "contenido tambien se borra\n"}};
  for (const Case& c : cases) {
    write_file(name, "compartido");
    for (int i = 0; i < c.others; ++i) {
      std::filesystem::create_hard_link(
          name, folder.file("otro" + std::to_string(i)));
    }
    const EraserRun cancelled = erase(name + "\nn\n");
    const std::string listing_end = " " + name + "\n";
    EXPECT_TRUE(contains(cancelled.output, listing_end + c.line + kQuestion +
                                               "\noperacion Cancelada\n"))
        << c.others << cancelled.output;
    const EraserRun run = erase(name + "\ns\nNEXT\n");
    EXPECT_TRUE(contains(run.output, listing_end + c.line + kQuestion))
        << c.others;
    EXPECT_TRUE(run.output.ends_with(kNoTrace));
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(run.rest, "NEXT\n");
    for (int i = 0; i < c.others; ++i) {
      const std::string other = folder.file("otro" + std::to_string(i));
      EXPECT_EQ(read_file(other), "0");
      std::filesystem::remove(other);
    }
  }
}

TEST(Eraser, OverlongNameIsAskedAboutThenRefused) {
  TempFolder folder;
  const std::string name = folder.path.string() + "/" +
                           std::string(320 - folder.path.string().size(), 'e');
  const std::string refused =
      kPrompt +
      "\nError nombre de fichero demasiado largo (maximo 303 caracteres)\n" +
      kQuestion;
  EraserRun run = erase(name + " s\nNEXT\n");
  EXPECT_EQ(run.output, refused + "\nno se ha borrado el fichero\n");
  EXPECT_EQ(run.rest, "NEXT\n");
  run = erase(name + "\nn\nNEXT\n");
  EXPECT_EQ(run.output, refused + "\noperacion Cancelada\n");
  EXPECT_EQ(run.rest, "NEXT\n");
}

TEST(Eraser, EndOfInputTouchesNothing) {
  TempFolder folder;
  const std::string name = folder.file("datos.bin");
  write_file(name, "original");
  EraserRun run = erase("");
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.output, kPrompt);
  run = erase(name);
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(read_file(name), "original");
  EXPECT_FALSE(contains(run.output, "operacion Cancelada"));
}

}  // namespace

}  // namespace tarvosen
