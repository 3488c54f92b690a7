// Names no file system could make are found before anything is opened: a
// part of the name longer than the file system of its folder allows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files_os.h"
#include "platform/files_replacement.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace fs = std::filesystem;

namespace {

TEST(DestinationNames, APartLongerThanTheFileSystemAllowsIsRefused) {
  const fs::path dir = test_support::make_temp_folder("tarvosen_names_");
  const std::string folder = dir.string();
  const std::string longest(255, 'e');
  const std::string too_long(256, 'e');
  struct Case {
    std::string name;
    DestinationProblem problem;
  };
  const Case cases[] = {
      {folder + "/" + longest, DestinationProblem::none},
      {folder + "/" + too_long, DestinationProblem::name_too_long},
      {folder + "/" + too_long + ".bin", DestinationProblem::name_too_long},
      // A part of the folder: refused for its length, not as a missing
      // folder.
      {folder + "/" + too_long + "/salida.bin",
       DestinationProblem::name_too_long},
      {folder + "/falta/" + too_long, DestinationProblem::name_too_long},
      {folder + "/falta/salida.bin", DestinationProblem::no_folder},
      {folder + "//" + longest, DestinationProblem::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(destination_problem(c.name), c.problem) << c.name.size();
  }
  EXPECT_EQ(files_os::name_fault(too_long), files_os::NameFault::part_too_long);
  EXPECT_EQ(files_os::name_fault(longest), files_os::NameFault::none);
  // Device names and characters are Windows' own: here they are names.
  EXPECT_EQ(files_os::name_fault("CON"), files_os::NameFault::none);
  EXPECT_EQ(files_os::name_fault("a?b*.txt"), files_os::NameFault::none);
  // Nothing was made.
  EXPECT_TRUE(test_support::sorted_entries(dir).empty());
  test_support::remove_temp_folder(dir);
}

}  // namespace

}  // namespace tarvosen
