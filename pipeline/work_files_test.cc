#include "pipeline/work_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp1252_translation.h"
#include "pipeline/claimed_work_files.h"
#include "platform/files.h"
#include "platform/interrupt_cleanup.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

namespace {

// The generator's draw after seeding, written out independently.
std::uint32_t first_draw(std::uint32_t seed) {
  // Unsigned arithmetic wraps at 2^32, and the shift and mask keep bits 16 to 30, so a draw lies
  // between 0 and 32767. Seed 1, for example, gives the state 2745024 and the draw 41.
  const std::uint32_t state = seed * 214013u + 2531011u;
  return (state >> 16) & 0x7FFFu;
}

// A clock reading whose first draw is r.
std::int64_t seconds_giving(std::uint32_t r) {
  // The search ends only for r up to 32767, since no draw is larger. The multiplier is odd, so
  // different seeds give different states and each r in that range does turn up.
  for (std::uint32_t seed = 1600000000u;; ++seed) {
    if (first_draw(seed) == r) return seed;
  }
}

// Builds a parameter list of the given length with filler in the other places. The fourth
// parameter sits at index 3; with a count below 4 the given text is dropped.
std::vector<std::string> parameters_with(std::size_t count,
                                         const std::string& fourth) {
  std::vector<std::string> parameters(count, "p");
  if (count >= 4) parameters[3] = fourth;
  return parameters;
}

TEST(WorkFileNamesTest, DefaultNames) {
  struct Case {
    std::size_t count;
    std::string fourth;
  };
  const Case cases[] = {{0, ""},  {1, ""},  {4, "datos.txt"}, {5, "datos.txt"},
                        {6, "0"}, {7, "0"}, {20, "0"}};
  for (const Case& c : cases) {
    const WorkFiles files =
        choose_work_file_names(parameters_with(c.count, c.fourth), 1234567);
    EXPECT_EQ(files.first, "qvt01.qvt") << c.count;
    EXPECT_EQ(files.second, "qvt02.qvt") << c.count;
  }
}

TEST(WorkFileNamesTest, DerivedFromTheSourceName) {
  const WorkFiles files = choose_work_file_names(
      parameters_with(6, "datos.txt"), seconds_giving(12345));
  EXPECT_EQ(files.first, "datos.txt12345000qvt01.qvt");
  EXPECT_EQ(files.second, "datos.txt12345000qvt02.qvt");

  const WorkFiles short_one =
      choose_work_file_names(parameters_with(6, "a.txt"), seconds_giving(5));
  EXPECT_EQ(short_one.first, "a.txt5000qvt01");
  EXPECT_EQ(short_one.second, "a.txt5000qvt02");

  const WorkFiles zero = choose_work_file_names(parameters_with(6, "datos.txt"),
                                                seconds_giving(0));
  EXPECT_EQ(zero.first, "datos.txt0qvt01.");
  EXPECT_EQ(zero.second, "datos.txt0qvt02.");

  const WorkFiles with_path = choose_work_file_names(
      parameters_with(20, "/tmp/dir/x.bin"), seconds_giving(32767));
  EXPECT_EQ(with_path.first, "/tmp/dir/x.bin32767000qvt01.qvt");
  EXPECT_EQ(with_path.second, "/tmp/dir/x.bin32767000qvt02.qvt");
}

TEST(WorkFileNamesTest, SameClockSameNames) {
  const std::int64_t now = 1700000123;
  const WorkFiles a =
      choose_work_file_names(parameters_with(6, "datos.txt"), now);
  const WorkFiles b =
      choose_work_file_names(parameters_with(6, "datos.txt"), now);
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
  const std::string digits = std::to_string(first_draw(1700000123u) * 1000u);
  EXPECT_EQ(a.first.substr(0, 9 + digits.size()), "datos.txt" + digits);
  EXPECT_EQ(a.second.substr(0, 9 + digits.size()), "datos.txt" + digits);
}

TEST(WorkFileNamesTest, CollidingCutsGetTheWholeSuffixes) {
  // "a" and a seven-digit number: L = 8 and L - 4 = 4 would give "qvt0" to
  // both names.
  const WorkFiles files =
      choose_work_file_names(parameters_with(6, "a"), seconds_giving(1234));
  EXPECT_EQ(files.first, "a1234000qvt01.qvt");
  EXPECT_EQ(files.second, "a1234000qvt02.qvt");
  // An empty source and r = 0: L = 1, below 4.
  const WorkFiles empty =
      choose_work_file_names(parameters_with(6, ""), seconds_giving(0));
  EXPECT_EQ(empty.first, "0qvt01.qvt");
  EXPECT_EQ(empty.second, "0qvt02.qvt");
}

TEST(WorkFileNamesTest, TheTwoNamesAlwaysDiffer) {
  for (std::size_t length = 0; length <= 12; ++length) {
    for (std::uint32_t r :
         {0u, 1u, 9u, 10u, 99u, 100u, 999u, 1000u, 9999u, 10000u, 32767u}) {
      const std::string fourth(length, 'f');
      const WorkFiles files =
          choose_work_file_names(parameters_with(6, fourth), seconds_giving(r));
      const std::string stem = fourth + std::to_string(r * 1000u);
      EXPECT_NE(files.first, files.second) << length << " " << r;
      EXPECT_EQ(files.first.substr(0, stem.size()), stem);
      EXPECT_EQ(files.second.substr(0, stem.size()), stem);
      const std::string tail = files.first.substr(stem.size());
      EXPECT_EQ(std::string("qvt01.qvt").substr(0, tail.size()), tail);
      EXPECT_GE(tail.size(), 5u);
    }
  }
}

class WorkFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_work_");
    console_ = make_console(in_, out_);
  }
  void TearDown() override {
    // Claims leave their names with the interrupt guard, which belongs to the process and not to
    // the fixture. They are taken out before the folder goes, so that no test passes guarded names
    // on to the next.
    unguard_all_files();
    test_support::remove_temp_folder(dir_);
  }
  std::string path(const std::string& leaf) const {
    return (dir_ / leaf).string();
  }
  std::string output() const { return out_.str(); }

  fs::path dir_;
  std::istringstream in_;
  std::ostringstream out_;
  Console console_;
};

TEST_F(WorkFilesTest, SecureClearLeavesOneZeroByte) {
  // The sizes include an empty file, which also ends up one byte long, and one of 3 MiB and 7
  // bytes, so that the length is no round multiple of a buffer size.
  for (std::size_t size : {std::size_t{10}, std::size_t{0}, std::size_t{1},
                           std::size_t{(3u << 20) + 7}}) {
    const std::string name = path("w");
    write_file(name, std::string(size, 'K'));
    EXPECT_TRUE(secure_clear(console_, name)) << size;
    // The byte left behind is the character "0", not a byte of value zero.
    EXPECT_EQ(read_file(name), "0") << size;
  }
  EXPECT_EQ(output(), "");
}

TEST_F(WorkFilesTest, SecureClearOverwritesTheContentInPlace) {
  // A second link to the same content sees what the overwrite left behind.
  const std::string name = path("w");
  write_file(name, "0123456789");
  fs::create_hard_link(name, path("witness"));
  EXPECT_TRUE(secure_clear(console_, name));
  // A clear that put a fresh file under the name would leave the ten digits readable through the
  // second link.
  EXPECT_EQ(read_file(path("witness")), "0");
  EXPECT_TRUE(fs::exists(name));
}

TEST_F(WorkFilesTest, SecureClearOfAMissingFileCreatesNothing) {
  const std::string name = path("none");
  EXPECT_FALSE(secure_clear(console_, name));
  // This message ends without a line break; whoever prints after it has to begin a new line, as
  // discard_work_file does.
  EXPECT_EQ(output(), " el Archivo " + name +
                          " no Existe\n Error no se ha abierto el archivo");
  EXPECT_FALSE(fs::exists(name));
}

TEST_F(WorkFilesTest, SecureClearRefusesADirectoryUntouched) {
  const std::string name = path("dir");
  fs::create_directory(name);
  write_file(path("dir/inside"), "keep");
  EXPECT_FALSE(secure_clear(console_, name));
  EXPECT_NE(output().find(" Error no se ha abierto el archivo"),
            std::string::npos);
  EXPECT_NE(output().find(name), std::string::npos);
  EXPECT_TRUE(fs::is_directory(name));
  // Refusing has to mean that nothing below the directory is changed either.
  EXPECT_EQ(read_file(path("dir/inside")), "keep");
}

TEST_F(WorkFilesTest, SecureClearRefusesLinksAndFifos) {
  if (!test_support::kPosixFiles) GTEST_SKIP() << "no FIFOs here";
  write_file(path("target"), "target data");
  fs::create_symlink(path("target"), path("link"));
  // Following the link would overwrite a file the run does not own, so the link itself is refused
  // and stays.
  EXPECT_FALSE(secure_clear(console_, path("link")));
  EXPECT_EQ(read_file(path("target")), "target data");
  EXPECT_TRUE(fs::is_symlink(path("link")));

  ASSERT_TRUE(test_support::make_fifo(path("fifo")));
  // Opening a FIFO for writing normally waits for a reader, so a clear that tried this would hang
  // here instead of returning false.
  EXPECT_FALSE(secure_clear(console_, path("fifo")));
  EXPECT_TRUE(fs::is_fifo(path("fifo")));
}

TEST_F(WorkFilesTest, DiscardDeletesAClearedFile) {
  const std::string name = path("w1");
  write_file(name, "data");
  discard_work_file(console_, name, 1);
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(output(), "");
}

TEST_F(WorkFilesTest, DiscardReportsTheDefaultNames) {
  struct Case {
    int which;
    std::string line;
  };
  const Case cases[] = {
      {1, "Error no se ha borrado el fichero qvt01.qvt, !Queda Un Rastro!"},
      {2, "Error no se ha borrado el fichero qvt02.qvt, !Queda Un Rastro!"}};
  for (const Case& c : cases) {
    out_.str("");
    const std::string name = path("derived_name_" + std::to_string(c.which));
    // The file was never created, so both the clearing and the deletion fail. The last line names
    // the default file chosen by which, although the file really has another name; only the first
    // line shows the real one.
    discard_work_file(console_, name, c.which);
    EXPECT_EQ(output(), " el Archivo " + name +
                            " no Existe\n Error no se ha abierto el archivo\n" +
                            c.line + "\n");
    EXPECT_FALSE(fs::exists(name));
  }
}

TEST_F(WorkFilesTest, DeleteAndUnguard) {
  write_file(path("w"), "x");
  EXPECT_TRUE(delete_and_unguard(path("w")));
  EXPECT_FALSE(fs::exists(path("w")));
  // The second call finds no file and has to say so, because true means that a file was deleted.
  EXPECT_FALSE(delete_and_unguard(path("w")));
}

TEST_F(WorkFilesTest, ClaimCreatesBothFilesEmpty) {
  WorkFiles files{path("qvt01.qvt"), path("qvt02.qvt")};
  ASSERT_TRUE(claim_work_files(console_, files));
  EXPECT_EQ(files.first, path("qvt01.qvt"));
  EXPECT_EQ(files.second, path("qvt02.qvt"));
  EXPECT_EQ(fs::file_size(files.first), 0u);
  EXPECT_EQ(fs::file_size(files.second), 0u);
  if (test_support::kPosixFiles) {
    // Mode 0600: work data must not be readable by other users of the system.
    EXPECT_EQ(fs::status(files.first).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(output(), "");
}

TEST_F(WorkFilesTest, ClaimNeverTouchesAnExistingFile) {
  write_file(path("qvt01.qvt"), "user data");
  // A directory counts as a taken name just as a file does.
  fs::create_directory(path("qvt02.qvt"));
  WorkFiles files{path("qvt01.qvt"), path("qvt02.qvt")};
  ASSERT_TRUE(claim_work_files(console_, files));
  EXPECT_EQ(read_file(path("qvt01.qvt")), "user data");
  EXPECT_TRUE(fs::is_directory(path("qvt02.qvt")));
  EXPECT_EQ(files.first, path("qvt01.qvt_1"));
  EXPECT_EQ(files.second, path("qvt02.qvt_1"));
  EXPECT_TRUE(fs::is_regular_file(files.first));
  EXPECT_TRUE(fs::is_regular_file(files.second));
  EXPECT_EQ(fs::file_size(files.first), 0u);
}

TEST_F(WorkFilesTest, ClaimKeepsTheTwoNamesApart) {
  // The first name's next choice would be the second name itself.
  write_file(path("w"), "taken");
  WorkFiles files{path("w"), path("w_1")};
  ASSERT_TRUE(claim_work_files(console_, files));
  // The name w is taken and w_1 is reserved for the second file, so the search goes on to w_2.
  // Looking only at what exists on disk would not be enough: w_1 may still be free there, and both
  // names would then mean one file.
  EXPECT_EQ(files.first, path("w_2"));
  EXPECT_EQ(files.second, path("w_1"));
  EXPECT_EQ(read_file(path("w")), "taken");
}

TEST_F(WorkFilesTest, LongSourceNamesAreCutToFitTheFolder) {
  // Source leaves from the longest that needs no cut to the longest a
  // folder takes (255 here, as on Windows): both names keep the folder, the
  // digits and the whole suffixes, with room left for a claim's counter,
  // and can be made, also when their first choice is taken.
  const std::string digits = "32767000";
  for (const std::size_t leaf_length : {235u, 236u, 240u, 250u, 255u}) {
    const std::string source = path(std::string(leaf_length, 'a'));
    WorkFiles files = shortened_work_file_names(source, digits);
    const std::size_t kept = leaf_length <= 235 ? leaf_length : 235;
    const std::string stem = path(std::string(kept, 'a')) + digits;
    EXPECT_EQ(files.first, stem + "qvt01.qvt") << leaf_length;
    EXPECT_EQ(files.second, stem + "qvt02.qvt") << leaf_length;
    write_file(files.first, "taken");
    ASSERT_TRUE(claim_work_files(console_, files)) << output();
    EXPECT_EQ(files.first, stem + "qvt01.qvt_1");
    EXPECT_EQ(read_file(stem + "qvt01.qvt"), "taken");
    EXPECT_EQ(read_file(files.first), "");
    EXPECT_EQ(read_file(files.second), "");
    discard_work_file(console_, files.first, 1);
    discard_work_file(console_, files.second, 2);
    fs::remove(stem + "qvt01.qvt");
  }
  // Short names stay as the naming rule makes them.
  EXPECT_EQ(shortened_work_file_names("datos.txt", "12345000").first,
            "datos.txt12345000qvt01.qvt");
  EXPECT_EQ(shortened_work_file_names("a.txt", "5000").second,
            "a.txt5000qvt02");
}

TEST_F(WorkFilesTest, LongTranslatedNamesAreCutByWholeCharacters) {
  if (!test_support::kPosixFiles) GTEST_SKIP() << "UTF-8 names are POSIX's";
  // Under a UTF-8 locale a name is held as console text: an n with tilde
  // is one byte held and two on disk, a CJK letter a marked character of
  // four bytes held and three on disk. The limit counts the disk's bytes,
  // and no character is split.
  const ScopedNameTranslation translated(typed_name_on_disk);
  const std::string tilde = "\xF1";
  const std::string cjk = "\x81\xE6\x97\xA5";
  std::string leaf;
  for (int i = 0; i < 60; ++i) leaf += tilde + cjk;  // 300 disk bytes
  const WorkFiles files = shortened_work_file_names(path(leaf), "1000");
  const std::string first_leaf = fs::path(disk_name(files.first)).filename();
  EXPECT_LE(first_leaf.size() + 3, 255u);
  EXPECT_TRUE(is_valid_utf8(first_leaf)) << first_leaf;
  ASSERT_GT(first_leaf.size(), 13u);
  EXPECT_EQ(first_leaf.substr(first_leaf.size() - 13), "1000qvt01.qvt");
  // The kept part begins the leaf on disk, and its next whole character
  // would not fit.
  const std::string on_disk = disk_name(leaf);
  const std::string kept = first_leaf.substr(0, first_leaf.size() - 13);
  EXPECT_EQ(on_disk.substr(0, kept.size()), kept);
  const std::size_t next = on_disk[kept.size()] == '\xC3' ? 2 : 3;
  EXPECT_GT(first_leaf.size() + 3 + next, 255u);
  WorkFiles claimed = files;
  ASSERT_TRUE(claim_work_files(console_, claimed)) << output();
  EXPECT_EQ(claimed.first, files.first);
  discard_work_file(console_, claimed.first, 1);
  discard_work_file(console_, claimed.second, 2);
}

TEST_F(WorkFilesTest, ClaimOneFileAgain) {
  std::string first = path("qvt01.qvt");
  const std::string second = path("qvt02.qvt");
  write_file(second, "");
  ASSERT_TRUE(claim_work_file(console_, first, second));
  EXPECT_EQ(first, path("qvt01.qvt"));
  EXPECT_TRUE(fs::exists(first));
  // Already there (say, left by an earlier run): another name is used.
  std::string again = path("qvt01.qvt");
  ASSERT_TRUE(claim_work_file(console_, again, second));
  EXPECT_EQ(again, path("qvt01.qvt_1"));
}

TEST_F(WorkFilesTest, ClaimGivesUpWithAMessage) {
  WorkFiles files{path("no_dir/qvt01.qvt"), path("no_dir/qvt02.qvt")};
  EXPECT_FALSE(claim_work_files(console_, files));
  EXPECT_NE(output().find("Error no se puede crear el fichero temporal " +
                          path("no_dir/qvt01.qvt") + ", Operacion Cancelada\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(path("no_dir")));
  // A run that goes on without its work files is not called cancelled.
  out_.str("");
  EXPECT_FALSE(claim_work_files(console_, files, ClaimFailure::run_goes_on));
  EXPECT_EQ(output(), "\nError no se puede crear el fichero temporal " +
                          path("no_dir/qvt01.qvt") + "\n Motivo: no existe\n");

  // Every name of the bounded series taken.
  out_.str("");
  std::string name = path("busy");
  write_file(name, "0");
  for (int i = 1; i < 200; ++i) write_file(name + "_" + std::to_string(i), "0");
  EXPECT_FALSE(claim_work_file(console_, name, path("other")));
  EXPECT_EQ(name, path("busy"));
  EXPECT_NE(output().find("Error no se puede crear el fichero temporal "),
            std::string::npos);
}

TEST_F(WorkFilesTest, ClaimFailingOnTheSecondRemovesTheFirst) {
  fs::create_directory(path("d"));
  WorkFiles files{path("d/qvt01.qvt"), path("no_dir/qvt02.qvt")};
  EXPECT_FALSE(claim_work_files(console_, files));
  // A claim gives both files or none: the first was created in an existing folder and has to be
  // removed again when the second cannot be made.
  EXPECT_FALSE(fs::exists(path("d/qvt01.qvt")));
}

// A work file whose name someone else made stand for another file (a hard
// link to theirs) is never overwritten nor cut when the run discards it:
// the discard says a trace is left. The run's own file is cleared as ever.
TEST_F(WorkFilesTest, DiscardNeverClearsAnotherFileUnderAWorkFilesName) {
  WorkFiles chosen{path("qvt01.qvt"), path("qvt02.qvt")};
  FileIdentity first;
  FileIdentity second;
  ASSERT_TRUE(claim_work_files(console_, chosen, ClaimFailure::cancels_run,
                               &first, &second));
  write_file(path("ajeno"), "de otro");
  fs::remove(chosen.first);
  fs::create_hard_link(path("ajeno"), chosen.first);
  discard_work_file(console_, chosen.first, 1, &first);
  EXPECT_EQ(read_file(path("ajeno")), "de otro");
  EXPECT_NE(output().find("!Queda Un Rastro!"), std::string::npos) << output();
  write_file(chosen.second, "datos");
  discard_work_file(console_, chosen.second, 2, &second);
  EXPECT_FALSE(fs::exists(chosen.second));
}

// The claimed work files are held open: the run writes them through the
// streams it made them with, and clears them through those streams, then
// closes them and deletes each name only while it still stands for the
// run's file. A name swapped meanwhile for a hard link to another file is
// left alone with that file; the run's own file, moved away, keeps only
// the single '0' of its clearing, as does one deleted by the scope.
TEST_F(WorkFilesTest, HeldWorkFilesAreClearedThroughTheirStreams) {
  WorkFiles chosen{path("qvt01.qvt"), path("qvt02.qvt")};
  CipherJob job;
  {
    ClaimedWorkFiles claimed(console_, chosen);
    ASSERT_TRUE(claim(claimed, job, ClaimFailure::cancels_run));
    ASSERT_EQ(job.own_files.size(), 2u);
    for (const OwnFile& own : job.own_files) {
      ASSERT_NE(own.held, nullptr);
      EXPECT_EQ(own.size, 0);
      ASSERT_TRUE(write_fully(own.held, "el texto claro", 14));
      ASSERT_EQ(std::fflush(own.held), 0);
    }
    // Where the test looks at the second once its name is gone.
    fs::create_hard_link(chosen.second, path("copia02"));
    fs::rename(chosen.first, path("movido"));
    write_file(path("ajeno"), "de otro");
    fs::create_hard_link(path("ajeno"), chosen.first);
    discard(claimed, WorkFile::first);
    EXPECT_EQ(job.own_files[0].held, nullptr);
    EXPECT_EQ(read_file(path("movido")), "0");
    EXPECT_EQ(read_file(chosen.second), "el texto claro");
  }  // discards the second
  EXPECT_EQ(read_file(path("ajeno")), "de otro");
  EXPECT_EQ(read_file(chosen.first), "de otro");
  EXPECT_FALSE(fs::exists(chosen.second));
  EXPECT_EQ(read_file(path("copia02")), "0");
  EXPECT_EQ(output(), "");
}

TEST_F(WorkFilesTest, ClaimedScopeDiscardsWhatItStillHolds) {
  WorkFiles chosen{path("qvt01.qvt"), path("qvt02.qvt")};
  CipherJob job;
  {
    ClaimedWorkFiles claimed(console_, chosen);
    ASSERT_TRUE(claim(claimed, job, ClaimFailure::cancels_run));
    EXPECT_EQ(job.own_files.size(), 2u);
    write_file(chosen.first, "first");
    write_file(chosen.second, "second");
    discard(claimed, WorkFile::second);
    EXPECT_FALSE(fs::exists(chosen.second));
    EXPECT_TRUE(fs::exists(chosen.first));
    // A file made under the freed name is no longer the scope's.
    write_file(chosen.second, "again");
  }
  EXPECT_FALSE(fs::exists(chosen.first));
  // Discarded once: the scope left the second name alone.
  EXPECT_EQ(read_file(chosen.second), "again");
  EXPECT_EQ(output(), "");
}

}  // namespace

}  // namespace tarvosen
