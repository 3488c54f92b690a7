// Runs on a full disk and with failing writes: work files or destination on
// a small memory file system (mounted for the test when the machine allows
// it) or the destination /dev/full. Every run must report the loss, leave
// the source as it was, and leave no work file behind.
#include <gtest/gtest.h>

#ifdef __linux__

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "keybook/sample_key_test_support.h"
#include "pipeline/batch_mode.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/work_files.h"
#include "platform/small_disk_test_support.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::read_file;

namespace {

const std::string kLostBytes =
    "\xA1"
    "ATENCION HAY UN ERROR EN LA CODIFICACION!__PROBABLEMENTE NO HAY "
    "SUFICIENTE ESPACIO EN EL DISCO___\nSE HAN PERDIDO ";

const std::string kEmptiedAndDeleted =
    "\n" + std::string(pipeline_texts::kDiscardEmptiedAndDeleted) + "\n";
const std::string kCopyFailed =
    "error copiando ficheros\nError Copiando en Disco";

// The run said that its output is short: the lost-byte warning of a
// transforming stage or the copy failure of a plain copy.
bool reports_loss(const std::string& out) {
  return out.find(kLostBytes) != std::string::npos ||
         out.find(kCopyFailed) != std::string::npos;
}

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_full_");
    small_ = dir_ / "small";
    active_.book_name = "libro.key";
    active_.record_number = 1;
    active_.record_count = 1;
    active_.key = test_support::sample_key("Lleno");
  }
  void TearDown() override {
    disk_.unmount();
    test_support::remove_temp_folder(dir_);
  }
  // A 2 MiB memory file system on small_; false when mounting is refused.
  bool mount_small() { return disk_.mount(small_, "2m"); }
  // Fills the small file system to the last byte.
  void fill_small() { disk_.fill(); }
  std::string run(const std::string& direction, const fs::path& source,
                  const fs::path& destination, const WorkFiles& work,
                  int expected_code) {
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    const std::vector<std::string> parameters = {
        "libro.key", "1", direction, source.string(), destination.string()};
    EXPECT_EQ(batch_mode(console, active_, parameters, work), expected_code);
    return out.str();
  }
  WorkFiles work_in(const fs::path& folder) const {
    return WorkFiles{(folder / "qvt01.qvt").string(),
                     (folder / "qvt02.qvt").string()};
  }

  fs::path dir_;
  fs::path small_;
  test_support::SmallDisk disk_;
  ActiveKey active_;
};

TEST_F(FullDiskTest, WorkFilesThatDoNotFitAreReportedAndRemoved) {
  if (!mount_small()) GTEST_SKIP() << "mounting a tmpfs is not permitted";
  const std::string original = test_support::random_text(1500000, 7);
  std::ofstream(dir_ / "in.bin", std::ios::binary) << original;
  std::ofstream(dir_ / "out.bin", std::ios::binary) << "anterior";

  const std::string out =
      run("c", dir_ / "in.bin", dir_ / "out.bin", work_in(small_), 4);
  EXPECT_NE(out.find(kLostBytes), std::string::npos) << out;
  EXPECT_EQ(read_file(dir_ / "in.bin"), original);
  EXPECT_TRUE(test_support::sorted_entries(small_).empty());
  // Every stage still ran, but the output of work files that lost bytes
  // never takes the destination's place; the run says so at its end.
  EXPECT_NE(out.find("CODIFICANDO CONFIRMACION CLAVE 23"), std::string::npos);
  EXPECT_EQ(read_file(dir_ / "out.bin"), "anterior");
  const std::string last_line =
      "\nError: la operacion no ha terminado bien; el fichero de destino " +
      (dir_ / "out.bin").string() + " no se ha cambiado\n";
  EXPECT_EQ(out.substr(out.size() - std::min(out.size(), last_line.size())),
            last_line);
}

TEST_F(FullDiskTest, WorkFilesOnAnAlreadyFullDiskAreReportedAndRemoved) {
  if (!mount_small()) GTEST_SKIP() << "mounting a tmpfs is not permitted";
  fill_small();
  const std::string original = test_support::random_text(300000, 8);
  std::ofstream(dir_ / "in.bin", std::ios::binary) << original;

  for (const char* direction : {"c", "d"}) {
    const std::string out = run(direction, dir_ / "in.bin", dir_ / "out.bin",
                                work_in(small_), direction[0] == 'c' ? 4 : 3);
    EXPECT_TRUE(reports_loss(out)) << direction << out;
    EXPECT_EQ(read_file(dir_ / "in.bin"), original);
    EXPECT_EQ(test_support::sorted_entries(small_),
              (std::vector<std::string>{"filler"}))
        << direction;
    // No byte reached the work files: they are empty, need no overwrite,
    // and are cleared and deleted without a trace line.
    EXPECT_EQ(out.find("!Queda Un Rastro!"), std::string::npos)
        << direction << out;
    EXPECT_EQ(out.find(kEmptiedAndDeleted), std::string::npos) << direction;
  }
}

// A sparse work file on a full disk: only its data is overwritten, which
// needs no new space, so it is cleared and deleted without a trace line.
// (A work file whose overwrite does fail is covered with a write limit in
// the clearing tests.)
TEST_F(FullDiskTest, SparseWorkFileOnAFullDiskIsClearedAndDeleted) {
  if (!mount_small()) GTEST_SKIP() << "mounting a tmpfs is not permitted";
  const fs::path work = small_ / "qvt01.qvt";
  std::ofstream(work, std::ios::binary) << "clave";
  fs::resize_file(work, 1500000);
  fill_small();
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  discard_work_file(console, work.string(), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(fs::exists(work));
}

// An empty file has nothing to overwrite: on a full disk its clearing
// still holds (the file is left empty where the single '0' finds no room),
// and discarding an empty work file leaves no trace line.
TEST_F(FullDiskTest, EmptyFilesAreClearedOnAFullDisk) {
  if (!mount_small()) GTEST_SKIP() << "mounting a tmpfs is not permitted";
  const fs::path empty = small_ / "vacio";
  const fs::path work = small_ / "qvt02.qvt";
  std::ofstream(empty, std::ios::binary).flush();
  std::ofstream(work, std::ios::binary).flush();
  fill_small();
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  EXPECT_TRUE(secure_clear(console, empty.string()));
  EXPECT_LE(fs::file_size(empty), 1u);
  const std::string left = read_file(empty);
  EXPECT_TRUE(left.empty() || left == "0") << left;
  discard_work_file(console, work.string(), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(test_support::sorted_entries(small_).size(),
            2u);  // the filler and the empty file
}

TEST_F(FullDiskTest, FailedClearingNeverDeletesAFolderOrALinkTarget) {
  fs::create_directories(dir_ / "carpeta");
  std::ofstream(dir_ / "target.txt") << "conservar";
  fs::create_symlink(dir_ / "target.txt", dir_ / "enlace");
  for (const char* name : {"carpeta", "enlace"}) {
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    discard_work_file(console, (dir_ / name).string(), 2);
    EXPECT_NE(out.str().find("qvt02.qvt, !Queda Un Rastro!"),
              std::string::npos);
    EXPECT_EQ(out.str().find(kEmptiedAndDeleted), std::string::npos);
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "carpeta"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "enlace"));
  EXPECT_EQ(read_file(dir_ / "target.txt"), "conservar");
}

TEST_F(FullDiskTest, DestinationThatDoesNotFitIsReported) {
  if (!mount_small()) GTEST_SKIP() << "mounting a tmpfs is not permitted";
  const std::string original = test_support::random_text(2500000, 9);
  std::ofstream(dir_ / "in.bin", std::ios::binary) << original;
  fs::create_directories(dir_ / "work");

  // The destination is replaced only once it was written whole: one that
  // does not fit leaves the earlier destination, and no partial file.
  std::ofstream(small_ / "out.bin", std::ios::binary) << "earlier";
  for (const char* direction : {"c", "d"}) {
    const std::string out =
        run(direction, dir_ / "in.bin", small_ / "out.bin",
            work_in(dir_ / "work"), direction[0] == 'c' ? 4 : 3);
    EXPECT_TRUE(reports_loss(out)) << direction << out;
    EXPECT_EQ(read_file(dir_ / "in.bin"), original);
    EXPECT_TRUE(test_support::sorted_entries(dir_ / "work").empty())
        << direction;
    EXPECT_EQ(read_file(small_ / "out.bin"), "earlier") << direction;
    EXPECT_EQ(test_support::sorted_entries(small_).size(), 1u) << direction;
  }
}

// A device other than the null device is no destination: refused before
// stage 1, never opened; the null device is written into.
TEST_F(FullDiskTest, DeviceDestinationsAreRefusedButTheNullDevice) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string original = test_support::random_text(100000, 10);
  std::ofstream(dir_ / "in.bin", std::ios::binary) << original;
  fs::create_directories(dir_ / "work");

  for (const char* direction : {"c", "d"}) {
    const std::string out =
        run(direction, dir_ / "in.bin", "/dev/full", work_in(dir_ / "work"),
            direction[0] == 'c' ? 4 : 3);
    EXPECT_NE(out.find("\nError el fichero de DESTINO /dev/full no es un "
                       "fichero normal (una FIFO, un dispositivo o una "
                       "carpeta); no se escribe\nno procesa"),
              std::string::npos)
        << direction << out;
    EXPECT_EQ(read_file(dir_ / "in.bin"), original);
    EXPECT_TRUE(test_support::sorted_entries(dir_ / "work").empty())
        << direction;
    const std::string to_null =
        run(direction, dir_ / "in.bin", "/dev/null", work_in(dir_ / "work"),
            direction[0] == 'c' ? 4 : 3);
    EXPECT_EQ(to_null.find("Error"), std::string::npos) << to_null;
    EXPECT_TRUE(test_support::sorted_entries(dir_ / "work").empty())
        << direction;
  }
  // The device is still the device.
  struct stat info {};
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace

#endif  // __linux__

}  // namespace tarvosen
