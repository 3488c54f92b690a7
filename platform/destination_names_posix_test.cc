// Names no file system could make are found before anything is opened: a
// part of the name longer than the file system of its folder allows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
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

// Remembered, a folder's limit tells every name as it was told asked anew:
// one that cannot be asked (a missing folder) keeps the limit last known,
// and each folder keeps its own.
TEST(DestinationNames, RememberedLimitsTellNamesAsAskedOnes) {
  const fs::path dir = test_support::make_temp_folder("tarvosen_names_");
  const std::string folder = dir.string();
  const std::string longest(255, 'e');
  const std::string too_long(256, 'e');
  const std::string names[] = {
      folder + "/falta/" + too_long,
      folder + "/" + longest,
      folder + "/falta/" + longest,
      folder + "/" + too_long,
      too_long,
      longest,
      "/" + too_long + "/x",
  };
  std::vector<files_os::NameFault> asked;
  for (const std::string& name : names) {
    asked.push_back(files_os::name_fault(name));
  }
  EXPECT_EQ(asked[0], files_os::NameFault::part_too_long);
  EXPECT_EQ(asked[2], files_os::NameFault::none);
  for (int round = 0; round < 2; ++round) {
    const FolderLimitsRemembered remembered;
    for (std::size_t i = 0; i < std::size(names); ++i) {
      EXPECT_EQ(files_os::name_fault(names[i]), asked[i]) << i;
      EXPECT_EQ(leaf_too_long(names[i]),
                asked[i] == files_os::NameFault::part_too_long)
          << i;
    }
  }
  test_support::remove_temp_folder(dir);
}

}  // namespace

}  // namespace tarvosen
