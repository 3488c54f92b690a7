// Files the program creates are readable and writable by their owner only;
// files that exist keep their permissions. Special entries (folders,
// devices, FIFOs, links) are never opened for update.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::read_file;

namespace {

using test_support::mode_of;

class PermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_modes_");
    // No mask: what the program asks for is what the file gets.
    old_mask_ = ::umask(0);
  }
  void TearDown() override {
    ::umask(old_mask_);
    test_support::remove_temp_folder(dir_);
  }
  std::string path(const std::string& name) const {
    return (dir_ / name).string();
  }

  fs::path dir_;
  mode_t old_mask_ = 0;
};

struct Creation {
  const char* what;
  std::function<bool(const std::string&)> create;
};

std::vector<Creation> creations() {
  auto closing = [](std::FILE* opened) {
    FileHandle file(opened);
    return close_handle(file);
  };
  return {
      {"open_for_writing",
       [closing](const std::string& n) {
         return closing(open_for_writing(n));
       }},
      {"create_exclusive",
       [closing](const std::string& n) {
         return closing(create_exclusive(n));
       }},
      {"open_for_reading_creating",
       [closing](const std::string& n) {
         return closing(open_for_reading_creating(n));
       }},
      {"touch_file", [](const std::string& n) { return touch_file(n); }},
  };
}

TEST_F(PermissionsTest, NewFilesAreOwnerOnly) {
  for (const Creation& creation : creations()) {
    const std::string name = path(std::string("new_") + creation.what);
    ASSERT_TRUE(creation.create(name)) << creation.what;
    EXPECT_EQ(mode_of(name), 0600u) << creation.what;
  }
}

TEST_F(PermissionsTest, ExistingFilesKeepTheirMode) {
  for (mode_t mode : {0644u, 0664u, 0640u, 0666u}) {
    for (const Creation& creation : creations()) {
      const std::string name = path(std::string("old_") + creation.what);
      std::ofstream(name) << "datos";
      ASSERT_EQ(::chmod(name.c_str(), mode), 0);
      if (std::string(creation.what) == "create_exclusive") {
        // A taken name is refused and left as it was.
        EXPECT_FALSE(creation.create(name));
        EXPECT_EQ(read_file(name), "datos");
      } else {
        ASSERT_TRUE(creation.create(name)) << creation.what;
      }
      EXPECT_EQ(mode_of(name), mode) << creation.what;
      // Emptying and updating an existing file keeps its mode as well.
      FileHandle file(open_existing_for_writing(name));
      ASSERT_NE(file.get(), nullptr);
      file.reset();
      file.reset(open_regular_for_update(name));
      ASSERT_NE(file.get(), nullptr);
      file.reset();
      EXPECT_EQ(mode_of(name), mode) << creation.what;
    }
  }
}

TEST_F(PermissionsTest, SpecialEntriesAreNeverOpenedForUpdate) {
  fs::create_directories(path("carpeta"));
  std::ofstream(path("target.txt")) << "intacto";
  fs::create_symlink(path("target.txt"), path("enlace"));
  ASSERT_EQ(::mkfifo(path("tuberia").c_str(), 0600), 0);

  std::vector<std::string> names = {path("carpeta"), path("enlace"),
                                    path("tuberia"), path("missing")};
  for (const char* device : {"/dev/null", "/dev/zero", "/dev/full"}) {
    if (fs::exists(device)) names.push_back(device);
  }
  for (const std::string& name : names) {
    FileHandle file(open_regular_for_update(name));
    EXPECT_EQ(file.get(), nullptr) << name;
    file.reset();
    EXPECT_FALSE(is_regular_file(name)) << name;
  }
  EXPECT_EQ(read_file(path("target.txt")), "intacto");
  EXPECT_TRUE(fs::is_symlink(path("enlace")));
  EXPECT_TRUE(fs::is_fifo(path("tuberia")));
  // A folder is never deleted as if it were a file.
  EXPECT_FALSE(delete_file(path("carpeta")));
  EXPECT_TRUE(fs::is_directory(path("carpeta")));
}

TEST_F(PermissionsTest, FolderNamesAreNeitherWritableNorCreated) {
  fs::create_directories(path("carpeta"));
  EXPECT_FALSE(exists_writable(path("carpeta")));
  EXPECT_FALSE(touch_file(path("carpeta")));
  EXPECT_EQ(open_for_writing(path("carpeta")), nullptr);
  EXPECT_EQ(create_exclusive(path("carpeta")), nullptr);
  // A name inside a missing folder creates nothing.
  EXPECT_FALSE(touch_file(path("no_hay/fichero")));
  EXPECT_EQ(open_for_writing(path("no_hay/fichero")), nullptr);
  EXPECT_FALSE(fs::exists(path("no_hay")));
}

TEST_F(PermissionsTest, OnlyRegularFilesAreOpenedForReading) {
  fs::create_directories(path("carpeta"));
  EXPECT_EQ(open_for_reading(path("carpeta")), nullptr);
  EXPECT_EQ(open_for_reading(path("missing")), nullptr);
  for (const char* device : {"/dev/null", "/dev/zero"}) {
    if (fs::exists(device)) {
      EXPECT_EQ(open_for_reading(device), nullptr) << device;
    }
  }
  // Nor created in their place.
  EXPECT_EQ(open_for_reading_creating(path("carpeta")), nullptr);

  ASSERT_EQ(::mkfifo(path("tuberia").c_str(), 0600), 0);
  // In a child that an alarm ends: a wait on the FIFO would never return.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(10);
    FileHandle file(open_for_reading(path("tuberia")));
    if (file != nullptr) ::_exit(2);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the open waited on the FIFO";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the FIFO was opened";
  EXPECT_EQ(open_for_reading_creating(path("tuberia")), nullptr);
  EXPECT_TRUE(fs::is_fifo(path("tuberia")));

  // A regular file still reads as before.
  std::ofstream(path("datos.txt")) << "abc";
  FileHandle file(open_for_reading(path("datos.txt")));
  ASSERT_NE(file.get(), nullptr);
  char bytes[8] = {};
  EXPECT_EQ(read_fully(file.get(), bytes, sizeof bytes), 3u);
  file.reset();
  EXPECT_EQ(std::string(bytes), "abc");
}

}  // namespace

#endif  // _WIN32

}  // namespace tarvosen
