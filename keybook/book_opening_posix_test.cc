// Opening a key book that its user cannot write.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "keybook/book_dialogues.h"
#include "keybook/child_dialogue_test_support.h"
#include "keybook/dialogue_test_fixture.h"

namespace tarvosen {

namespace {

using namespace dialogue_test;

// A read-only book, opened by a user who cannot write it (root can write
// anything, so the dialogue runs as an unprivileged user).
TEST(BookOpening, ReadOnlyBookIsAskedAboutThenOpenForReading) {
  TempFolder folder;
  const std::string name = folder.file("ro.lib");
  write_file(name, stored_record("uno"));
  std::filesystem::permissions(name, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  ActiveKey active;
  const ChildDialogue yes = child_dialogue(
      "s\nNEXT\n", active,
      [&](Console& c, ActiveKey& a) { open_book_named(c, a, name); }, true);
  ASSERT_TRUE(yes.finished) << yes.output;
  EXPECT_EQ(yes.output, " el Archivo " + name +
                            " no Existe, \xBFLo Creo Nuevo? (S/N) :\n"
                            "el fichero existe pero no se puede escribir; "
                            "queda Abierto solo para lectura:_" +
                            name + "\n");
  EXPECT_EQ(yes.book_name, name);
  EXPECT_EQ(yes.rest, "NEXT\n");

  // Answered no: as for a missing book, nothing is open.
  const ChildDialogue no = child_dialogue(
      "n\nNEXT\n", active,
      [&](Console& c, ActiveKey& a) { open_book_named(c, a, name); }, true);
  ASSERT_TRUE(no.finished) << no.output;
  EXPECT_TRUE(no.output.ends_with(" Error no se ha abierto el archivo"));
  EXPECT_EQ(no.book_name, "");
  EXPECT_EQ(no.rest, "NEXT\n");
  EXPECT_EQ(read_file(name), stored_record("uno"));
}

}  // namespace

}  // namespace tarvosen
