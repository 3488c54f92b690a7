// The universal eraser given entries that are no regular files: devices,
// FIFOs, links to devices, and regular files under odd names. Special
// entries are refused untouched; odd names are plain names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "eraser/universal_eraser.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace fs = std::filesystem;

namespace {

using Folder = test_support::TempFolder;
using test_support::read_file;

// Plays one dialogue from the typed input and returns its whole output; the answers must be part
// of the input.
std::string erase(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  Console console = make_console(in, out);
  erase_a_file(console);
  return out.str();
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// After the question and a yes: secure clearing's refusal, then the
// eraser's own line.
std::string refused(const std::string& name, bool link) {
  return "\nesta seguro de querer borrar el fichero seleccionado\n el "
         "Archivo " +
         name +
         (link ? " es un enlace simbolico: no se sigue ni se toca"
               : " no es un fichero normal, no se toca") +
         "\n Error no se ha abierto el archivo\nno se ha borrado el fichero\n";
}

// What tells one entry from another: where it lives, its kind and permissions, and for a device
// node the device it stands for. Equal values before and after show that the entry was not
// replaced or altered in these respects; they say nothing about content.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  dev_t rdev = 0;
};

Identity identity(const std::string& name) {
  struct stat info {};
  Identity id;
  // lstat describes a link itself, not what it points to. If the entry is gone the fields stay
  // zero, which no existing entry matches since its mode holds the file type, so a deleted entry
  // shows up as a difference.
  if (::lstat(name.c_str(), &info) == 0) {
    id = Identity{info.st_dev, info.st_ino, info.st_mode, info.st_rdev};
  }
  return id;
}

bool same(const Identity& a, const Identity& b) {
  return a.device == b.device && a.inode == b.inode && a.mode == b.mode &&
         a.rdev == b.rdev;
}

TEST(EraserHostile, DevicesFifosAndLinksToThemAreRefusedUntouched) {
  Folder folder;
  std::vector<std::string> names;
  for (const char* device : {"/dev/null", "/dev/zero", "/dev/full"}) {
    if (fs::exists(device)) names.push_back(device);
  }
  // A device node of our own (the null device) where the machine allows it.
  const std::string node = folder.file("nodo");
  // Creating a device node normally needs special rights. Where it fails the node is just left out
  // of the list, and the other entries are still tested.
  if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    names.push_back(node);
  }
  const std::string fifo = folder.file("tuberia");
  // Opening a FIFO for reading or writing alone normally waits for the other end. No one opens
  // that end here, so an eraser that did so would hang instead of failing a check.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  names.push_back(fifo);
  const std::string link = folder.file("enlace_nulo");
  fs::create_symlink("/dev/null", link);
  names.push_back(link);

  for (const std::string& name : names) {
    const Identity before = identity(name);
    const std::string out = erase(name + "\ns\n");
    EXPECT_TRUE(out.ends_with(refused(name, name == link))) << name << out;
    // The link to /dev/null gets this tag as well: the listing gives it for whatever is neither a
    // folder nor a regular file.
    EXPECT_TRUE(contains(out, "<ESP>")) << name << out;
    EXPECT_FALSE(contains(out, "No queda ni Rastro")) << name;
    EXPECT_TRUE(same(identity(name), before)) << name;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST(EraserHostile, LinkToARegularFileLeavesTheTargetAsItWas) {
  Folder folder;
  const std::string target = folder.file("objetivo.txt");
  { std::ofstream(target) << "no tocar"; }
  const std::string link = folder.file("enlace");
  fs::create_symlink(target, link);
  // A link to a link, and a relative link.
  const std::string chain = folder.file("cadena");
  fs::create_symlink(link, chain);
  const std::string relative = folder.file("relativo");
  // A relative target is resolved from the link's own folder, not from the working directory, so
  // this link does reach objetivo.txt.
  fs::create_symlink("objetivo.txt", relative);
  for (const std::string& name : {link, chain, relative}) {
    const std::string out = erase(name + "\ns\n");
    // All three lead to a regular file in the end, yet the link wording is expected: the typed
    // name itself decides, not what it leads to.
    EXPECT_TRUE(out.ends_with(refused(name, true))) << name << out;
    EXPECT_TRUE(fs::is_symlink(name)) << name;
  }
  EXPECT_EQ(read_file(target), "no tocar");
}

TEST(EraserHostile, OddNamesAreErasedAsPlainNames) {
  Folder folder;
  const fs::path here = fs::current_path();
  // The names have to be typed bare. With the folder in front, "-rf" would no longer begin with a
  // dash. None holds a blank, since read_word would end the name there.
  fs::current_path(folder.path);
  for (const std::string& name :
       {std::string("-rf"), std::string("--help"), std::string("a\x01z"),
        std::string("$(rm"), std::string("*")}) {
    { std::ofstream(name) << "contenido"; }
    { std::ofstream("testigo") << "queda"; }
    const std::string out = erase(name + "\ns\n");
    EXPECT_TRUE(contains(out, "No queda ni Rastro")) << name << out;
    EXPECT_FALSE(fs::exists(name)) << name;
    // The witness file lies in the same folder, so a "*" expanded as a pattern would have reached
    // it.
    EXPECT_EQ(read_file("testigo"), "queda") << name;
  }
  // The working directory belongs to the whole process, and it must be left before the temporary
  // folder is removed.
  fs::current_path(here);
}

TEST(EraserHostile, MissingFolderAndFolderWithSlashAreRefused) {
  Folder folder;
  // The name is reported as not found, but the question still comes and takes the yes. No step may
  // create the missing folder on the way.
  const std::string out = erase(folder.file("no_hay/x.txt") + "\ns\n");
  EXPECT_TRUE(contains(out, "NO SE ENCUENTRA EL ARCHIVO")) << out;
  EXPECT_FALSE(contains(out, "No queda ni Rastro"));
  EXPECT_FALSE(fs::exists(folder.file("no_hay")));
  fs::create_directories(folder.file("carpeta"));
  // The slash stays in the name as typed, and the refusal repeats it.
  const std::string slash = erase(folder.file("carpeta") + "/\ns\n");
  EXPECT_TRUE(slash.ends_with(refused(folder.file("carpeta") + "/", false)))
      << slash;
  EXPECT_TRUE(fs::is_directory(folder.file("carpeta")));
}

}  // namespace

}  // namespace tarvosen
