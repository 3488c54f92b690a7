// The eraser on a full disk (a small memory file system, mounted for the
// test when the machine allows it).
#include <gtest/gtest.h>

#ifdef __linux__

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/console.h"
#include "eraser/universal_eraser.h"
#include "platform/small_disk_test_support.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace fs = std::filesystem;

namespace {

class EraserFullDiskTest : public ::testing::Test {
 protected:
  bool mount_small() { return disk_.mount(small_, "1m"); }
  void fill_small() { disk_.fill(); }
  // Runs one whole dialogue on the given input and returns all that was written.
  std::string erase(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    Console console = make_console(in, out);
    erase_a_file(console);
    return out.str();
  }

  // The order of these members matters: small_ is built from folder_'s path, and destruction runs
  // in reverse, so disk_ goes first.
  test_support::TempFolder folder_{"tarvosen_eraser_full_"};
  fs::path small_ = folder_.path / "small";
  test_support::SmallDisk disk_;  // unmounted before the folder goes
};

TEST_F(EraserFullDiskTest, EmptyAndOrdinaryFilesAreErased) {
  if (!mount_small()) GTEST_SKIP() << "mounting a tmpfs is not permitted";
  const std::string empty = (small_ / "vacio.txt").string();
  const std::string full = (small_ / "datos.txt").string();
  std::ofstream(empty, std::ios::binary).flush();
  std::ofstream(full, std::ios::binary) << std::string(10000, 'K');
  // The disk is filled only after both files have their content, which might find no room
  // afterwards.
  fill_small();
  // The empty file comes first because deleting the other one gives its room back, and the disk
  // would no longer be full. The no-trace line must end the output: a failed deletion would add
  // another line after it.
  for (const std::string& name : {empty, full}) {
    const std::string out = erase(name + "\ns\n");
    EXPECT_TRUE(out.ends_with(
        "\nesta seguro de querer borrar el fichero seleccionado\n"
        "\n No queda ni Rastro del contenido Original del Fichero "
        "seleccionado\n"))
        << name << out;
    EXPECT_FALSE(fs::exists(name)) << name;
  }
}

}  // namespace

#endif  // __linux__

}  // namespace tarvosen
