// A replaced file stays the same file to its users: its mode, its POSIX
// access list and its other extended attributes come over to the new
// content. A target that cannot be looked at (a loop of symbolic links)
// has nothing that could be kept, and taking over its attributes fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/files_replacement.h"
#include "platform/test_support.h"

namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// The access list as getfacl shows it, without its comment lines.
std::string access_list(const std::string& name) {
  const std::string listing = name + ".acl";
  const std::string command = "getfacl -c -p '" + name + "' > '" + listing + "'";
  if (std::system(command.c_str()) != 0) return "(getfacl failed)";
  std::string text = read_file(listing);
  std::filesystem::remove(listing);
  return text;
}

std::string attribute(const std::string& name, const char* key) {
  char value[256];
  const ssize_t size = ::getxattr(name.c_str(), key, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

TEST(KeptAttributes, AReplacedFileKeepsModeAccessListAndAttributes) {
  TempFolder folder;
  const std::string target = folder.file("destino.bin");
  write_file(target, "antes");
  ASSERT_EQ(::chmod(target.c_str(), 02660), 0);
  if (::setxattr(target.c_str(), "user.tag", "azul", 4, 0) != 0) {
    ASSERT_TRUE(errno == ENOTSUP || errno == EPERM) << errno;
    GTEST_SKIP() << "the file system of " << folder.path
                 << " keeps no extended attributes";
  }
  const std::string command = "setfacl -m u:daemon:rw '" + target + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << "setfacl (package acl)";
  const std::string list_before = access_list(target);
  ASSERT_NE(list_before.find("user:daemon:rw-"), std::string::npos)
      << list_before;
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);

  Replacement replacement;
  std::FILE* file = begin_replacement(target, replacement);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(write_fully(file, "despues", 7));
  ASSERT_TRUE(finish_replacement(replacement));

  EXPECT_EQ(read_file(target), "despues");
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "not replaced";
  EXPECT_EQ(after.st_mode & 07777, 02660u);
  EXPECT_EQ(access_list(target), list_before);
  EXPECT_EQ(attribute(target, "user.tag"), "azul");
}

// A loop of symbolic links: there is something of that name, it is no
// regular file, and the attributes of what it names cannot be kept.
TEST(KeptAttributes, ALoopOfLinksIsSeenAndCannotBeKept) {
  TempFolder folder;
  const std::string a = folder.file("a");
  const std::string b = folder.file("b");
  ASSERT_EQ(::symlink(b.c_str(), a.c_str()), 0);
  ASSERT_EQ(::symlink(a.c_str(), b.c_str()), 0);
  const FileSystem& disk = platform_file_system();
  EXPECT_EQ(disk.status(a, true).kind, EntryKind::other);
  EXPECT_EQ(disk.status(a, false).kind, EntryKind::link);
  EXPECT_FALSE(is_regular_target(a));

  const std::string temporary = folder.file("nuevo.tmp");
  std::FILE* file = disk.open(temporary, FileOpen::temporary);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(disk.take_over_attributes(file, a), TakenOver::not_all);
  // A target that is not there yet is a new file: nothing to keep.
  EXPECT_EQ(disk.take_over_attributes(file, folder.file("ninguno")),
            TakenOver::all);
  std::fclose(file);
}

}  // namespace
