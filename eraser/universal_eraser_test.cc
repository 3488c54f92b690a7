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
#include "platform/files.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// rest is the input the dialogue did not read, and ended is the console's own flag after the call.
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
  // The iterators take the remaining bytes as they are, line breaks included, which reading with
  // >> would skip.
  run.rest.assign(std::istreambuf_iterator<char>(in),
                  std::istreambuf_iterator<char>());
  return run;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string kPrompt = "Introduzca el fichero para borrar : _";
// The line starts with its own line break, so it follows a listing line after one blank line;
// kNoTrace is built the same way.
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
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the prompt and a line break.
  ASSERT_EQ(run.output.rfind(kPrompt + "\n", 0), 0u);
  // The listing line: date, size and exactly the typed name.
  const std::size_t listing_end = run.output.find('\n', kPrompt.size() + 1);
  // The start passes the prompt and its line break, and the length leaves out the line break at
  // listing_end.
  const std::string listing =
      run.output.substr(kPrompt.size() + 1, listing_end - kPrompt.size() - 1);
  // The size is padded on the left to 20 columns, so a blank stands before 1000 as well; this
  // keeps a size such as 21000 from matching.
  EXPECT_TRUE(contains(listing, " 1000 bytes ")) << listing;
  EXPECT_TRUE(listing.ends_with(" " + name)) << listing;
  EXPECT_TRUE(run.output.ends_with(kQuestion + kNoTrace));
  EXPECT_EQ(run.rest, "NEXT\n");
}

TEST(Eraser, OtherAnswersCancel) {
  TempFolder folder;
  const std::string name = folder.file("datos.bin");
  // Only the first character counts: "ysi" cancels although it contains "si". The word " resto"
  // must be dropped with the answer's line.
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
  // Opening the name for writing in a way that creates files would leave an empty file behind.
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

// What follows the name on its line answers the question only when it is
// one short word; a name that went on past a blank is said so, dropped, and
// the question reads the next line. Every case ends with a line that must
// be left for the menu.
TEST(Eraser, RestOfTheNameLineAnswersOnlyWhenItIsAnAnswer) {
  TempFolder folder;
  const std::string name = folder.file("copia");
  const std::string note =
      "\nAviso: un nombre de fichero termina en su primer blanco; la pregunta "
      "es sobre el fichero " +
      name + " (el resto de la linea no se usa)\n";
  struct Case {
    std::string after_name;  // the rest of the name's line and what follows
    bool noted;
    bool erased;
  };
  const Case cases[] = {
      {" s\nNEXT\n", false, true},
      {" si\nNEXT\n", false, true},
      {"\tS \r\nNEXT\n", false, true},
      {" no\nNEXT\n", false, false},
      {" n\ns\nNEXT\n", false, false},  // the typed-ahead no; s is left
      {"   \ns\nNEXT\n", false, true},  // blanks only: the next line
      {" seguridad.txt\nn\nNEXT\n", true, false},
      {" seguridad.txt\ns\nNEXT\n", true, true},
      {" s x\nn\nNEXT\n", true, false},
      {" sies\nn\nNEXT\n", true, false},
  };
  for (const Case& c : cases) {
    write_file(name, "secreto");
    const EraserRun run = erase(name + c.after_name);
    const std::string ends = (c.noted ? note : "") + kQuestion +
                             (c.erased ? kNoTrace : "\noperacion Cancelada\n");
    EXPECT_TRUE(run.output.ends_with(ends)) << c.after_name << run.output;
    EXPECT_EQ(std::filesystem::exists(name), !c.erased) << c.after_name;
    const bool left_s = c.after_name.starts_with(" n\ns");
    EXPECT_EQ(run.rest, left_s ? "s\nNEXT\n" : "NEXT\n") << c.after_name;
  }
}

// Whatever the name is, the listing is shown and the question asked and
// read; the refusal follows a yes, and the next input is left for the menu.
TEST(Eraser, FolderIsAskedAboutThenRefusedAndLeftUntouched) {
  TempFolder folder;
  const std::string name = folder.file("carpeta");
  std::filesystem::create_directory(name);
  // The file inside shows that the refusal also leaves the folder's content alone.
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

  // The same folder with a no: the dialogue ends as for an ordinary file, without a refusal.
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
  // The target must keep its content, since overwriting through the link would destroy a file the
  // user did not name.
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

// A name longer than the name field is kept whole: the listing shows the
// file of the whole name (never the file of its first 303 or 304
// characters), the question is asked and read, and a yes is refused; the
// file and the file of the cut name are kept. A name longer than the system
// takes is named by its beginning and its length.
TEST(Eraser, OverlongNameIsShownWholeAndRefusedAfterTheQuestion) {
  TempFolder folder;
  const std::string name = deep_file_name(folder, 350, 'e');
  ASSERT_EQ(name.size(), 350u);
  const std::string cut = name.substr(0, 304);
  write_file(cut, "prefijo");
  write_file(name, "entero");
  const std::string refusal =
      "\nError nombre de fichero demasiado largo (maximo 303 caracteres)\n";
  EraserRun run = erase(name + " s\nNEXT\n");
  EXPECT_TRUE(contains(run.output, " 6 bytes " + name + "\n" + kQuestion +
                                       refusal +
                                       "\nno se ha borrado el fichero\n"))
      << run.output;
  EXPECT_EQ(run.rest, "NEXT\n");
  run = erase(name + "\nn\nNEXT\n");
  EXPECT_TRUE(run.output.ends_with(kQuestion + "\noperacion Cancelada\n"));
  EXPECT_EQ(run.rest, "NEXT\n");
  EXPECT_EQ(read_file(name), "entero");
  EXPECT_EQ(read_file(cut), "prefijo");

  // Only the cut name is there: it is never listed.
  std::filesystem::remove(name);
  run = erase(name + "\ns\nNEXT\n");
  EXPECT_EQ(run.output, kPrompt + "\nNO SE ENCUENTRA EL ARCHIVO\n" + kQuestion +
                            refusal + "\nno se ha borrado el fichero\n");
  EXPECT_EQ(read_file(cut), "prefijo");
  EXPECT_EQ(run.rest, "NEXT\n");

  const std::size_t longest = longest_file_name();
  run = erase(std::string(longest + 5, 'z') + "\ns\nNEXT\n");
  EXPECT_EQ(run.output,
            kPrompt + "\nNO SE ENCUENTRA EL ARCHIVO\n" + kQuestion +
                "\nError el nombre de fichero " + std::string(40, 'z') +
                "... tiene " + std::to_string(longest + 5) +
                " caracteres, mas de los " + std::to_string(longest) +
                " que admite el sistema; no se usa\n"
                "\nno se ha borrado el fichero\n");
  EXPECT_EQ(run.rest, "NEXT\n");
}

TEST(Eraser, EndOfInputTouchesNothing) {
  TempFolder folder;
  const std::string name = folder.file("datos.bin");
  write_file(name, "original");
  EraserRun run = erase("");
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.output, kPrompt);
  // The name is complete although no line break follows, so the question is asked, but no answer
  // comes. The end of input is neither a yes nor a no: nothing is erased and no cancelling is
  // written.
  run = erase(name);
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(read_file(name), "original");
  EXPECT_FALSE(contains(run.output, "operacion Cancelada"));
}

}  // namespace

}  // namespace tarvosen
