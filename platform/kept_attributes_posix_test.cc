// A replaced file stays the same file to its users: its mode, its POSIX
// access list and its other extended attributes come over to the new
// content, and so do its owner and group, or the file is not replaced. A
// target that cannot be looked at (a loop of symbolic links) has nothing
// that could be kept, and taking over its attributes fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/files_replacement.h"
#include "platform/test_support.h"
#include "platform/unprivileged_test_support.h"

namespace tarvosen {

namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// The access list as getfacl shows it, without its comment lines.
std::string access_list(const std::string& name) {
  const std::string listing = name + ".acl";
  const std::string command =
      "getfacl -c -p '" + name + "' > '" + listing + "'";
  if (std::system(command.c_str()) != 0) return "(getfacl failed)";
  std::string text = read_file(listing);
  std::filesystem::remove(listing);
  return text;
}

std::string attribute(const std::string& name, const char* key) {
  char value[256];
  const ssize_t size = ::getxattr(name.c_str(), key, value, sizeof value);
  return size < 0 ? "(none)"
                  : std::string(value, static_cast<std::size_t>(size));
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
  const FileHandle file(disk.open(temporary, FileOpen::temporary));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_EQ(disk.take_over_attributes(file.get(), a), TakenOver::not_all);
  // A target that is not there yet is a new file: nothing to keep.
  EXPECT_EQ(disk.take_over_attributes(file.get(), folder.file("ninguno")),
            TakenOver::all);
}

// In a shared folder (setgid, group-writable), a member of its group
// replaces a file of another user's: the new file would be the member's
// own, so the replacement is given up and says why; the file keeps its
// owner, group and content, and no temporary file is left. The member's own
// file there is replaced, its group kept.
TEST(KeptAttributes, AnOwnerThatCannotBeGivenKeepsTheFile) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to give a file to another user and to "
                    "replace it as an unprivileged member of its group";
  }
  constexpr unsigned kGroup = 4242;
  constexpr unsigned kOtherUser = 4243;
  TempFolder top;
  ASSERT_EQ(::chmod(top.path.c_str(), 0755), 0);
  const std::string shared = top.file("compartida");
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chown(shared.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02770), 0);
  const std::string target = shared + "/f.txt";
  for (const unsigned owner : {kOtherUser, test_support::kUnprivilegedId}) {
    SCOPED_TRACE(testing::Message() << "owner " << owner);
    const bool others = owner == kOtherUser;
    write_file(target, "antes");
    ASSERT_EQ(::chown(target.c_str(), owner, kGroup), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
    const std::optional<std::string> result =
        test_support::run_as_member(kGroup, [&] {
          Replacement replacement;
          std::FILE* file = begin_replacement(target, replacement);
          if (file == nullptr) return std::string("not begun");
          if (!write_fully(file, "despues", 7)) {
            return std::string("not written");
          }
          const bool finished = finish_replacement(replacement);
          return std::string(finished ? "finished" : "given up") +
                 (replacement.note == ReplacementNote::owner_not_kept
                      ? ", owner not kept"
                      : "");
        });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, others ? "given up, owner not kept" : "finished");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, kGroup);
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    EXPECT_EQ(read_file(target), others ? "antes" : "despues");
    std::vector<std::string> names;
    ASSERT_TRUE(list_folder(shared, names));
    EXPECT_EQ(names, std::vector<std::string>{"f.txt"});
    ASSERT_EQ(::unlink(target.c_str()), 0);
  }
}

}  // namespace

}  // namespace tarvosen
