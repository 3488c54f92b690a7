// Whole batch runs and the work files on a disk that fills up, writes that
// fail and a file system that refuses every change, over the memory file
// system: no mount and no privilege needed. Every run must report the
// loss, leave the source as it was and leave no work file behind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "pipeline/batch_mode.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/run_test_support.h"
#include "pipeline/secure_clearing.h"
#include "pipeline/work_files.h"
#include "platform/memory_file_system.h"

namespace tarvosen {

namespace {

constexpr const char* kSource = "entrada.bin";
constexpr const char* kDestination = "salida.bin";

const std::string kLostBytes =
    "\xA1"
    "ATENCION HAY UN ERROR EN LA CODIFICACION!__PROBABLEMENTE NO HAY "
    "SUFICIENTE ESPACIO EN EL DISCO___\nSE HAN PERDIDO ";
const std::string kCopyFailed =
    "error copiando ficheros\nError Copiando en Disco";
const std::string kTrace = "!Queda Un Rastro!";
const std::string kEmptiedAndDeleted =
    "\n" + std::string(pipeline_texts::kDiscardEmptiedAndDeleted) + "\n";

bool reports_loss(const std::string& out) {
  return out.find(kLostBytes) != std::string::npos ||
         out.find(kCopyFailed) != std::string::npos;
}

class WorkFilesDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    put_folder(memory_, "trabajo");
    active_ = sample_active_key("Lleno");
  }

  std::string run(const std::string& direction, int expected_code) {
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    const std::vector<std::string> parameters = {"libro.key", "1", direction,
                                                 kSource, kDestination};
    WorkFiles work{"trabajo/qvt01.qvt", "trabajo/qvt02.qvt"};
    EXPECT_EQ(batch_mode(console, active_, parameters, work), expected_code)
        << direction << out.str();
    return out.str();
  }

  std::vector<std::string> in_folder(const std::string& folder) const {
    std::vector<std::string> names;
    const std::string lead = folder + "/";
    for (const auto& [name, entry] : memory_.entries) {
      if (name.rfind(lead, 0) == 0) names.push_back(name.substr(lead.size()));
    }
    return names;
  }

  MemoryFileSystem memory_;
  ScopedFileSystem in_place_{memory_};
  ActiveKey active_;
};

// Room for the source and a little more: the work files fill the disk
// part of the way through the stages.
TEST_F(WorkFilesDiskTest, WorkFilesThatDoNotFitAreReportedAndRemoved) {
  const std::string original = pattern_bytes(1500000, 7);
  for (const std::int64_t room :
       {std::int64_t{1}, std::int64_t{700000}, std::int64_t{1600000}}) {
    for (const char* direction : {"c", "d"}) {
      put_file(memory_, kSource, original);
      memory_.entries.erase(kDestination);
      memory_.capacity = static_cast<std::int64_t>(original.size()) + room;
      const std::string out = run(direction, direction[0] == 'c' ? 4 : 3);
      EXPECT_TRUE(reports_loss(out)) << direction << room << out;
      EXPECT_EQ(file_content(memory_, kSource), original) << direction << room;
      EXPECT_TRUE(in_folder("trabajo").empty()) << direction << room;
    }
  }
}

// Not one byte reaches the work files: they are empty, need no overwrite,
// and are cleared and deleted without a trace line.
TEST_F(WorkFilesDiskTest, WorkFilesOnAnAlreadyFullDiskLeaveNoTrace) {
  const std::string original = pattern_bytes(300000, 8);
  put_file(memory_, kSource, original);
  memory_.capacity = bytes_held(memory_);
  for (const char* direction : {"c", "d"}) {
    const std::string out = run(direction, direction[0] == 'c' ? 4 : 3);
    EXPECT_TRUE(reports_loss(out)) << direction << out;
    EXPECT_EQ(out.find(kTrace), std::string::npos) << direction << out;
    EXPECT_EQ(out.find(kEmptiedAndDeleted), std::string::npos) << direction;
    EXPECT_EQ(file_content(memory_, kSource), original);
    EXPECT_TRUE(in_folder("trabajo").empty()) << direction;
  }
}

// Every write failing from some point on: early in the first stage, or
// late, when the work files already hold data that their clearing can no
// longer overwrite. They are still emptied and deleted.
TEST_F(WorkFilesDiskTest, FailingWritesAreReportedAndTheWorkFilesRemoved) {
  const std::string original = pattern_bytes(200000, 9);
  for (const std::int64_t failing : {1, 2, 40}) {
    put_file(memory_, kSource, original);
    memory_.writes = 0;
    memory_.failing_write = failing;
    const std::string out = run("c", 4);
    EXPECT_TRUE(reports_loss(out)) << failing << out;
    EXPECT_EQ(file_content(memory_, kSource), original) << failing;
    EXPECT_TRUE(in_folder("trabajo").empty()) << failing;
  }
}

// A work file whose overwrite fails: the trace line, then it is emptied
// and deleted all the same.
TEST_F(WorkFilesDiskTest, AWorkFileThatCannotBeOverwrittenIsEmptiedAndDeleted) {
  put_file(memory_, "trabajo/qvt01.qvt", std::string(300000, 'K'));
  memory_.failing_write = 1;
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  discard_work_file(console, "trabajo/qvt01.qvt", 1);
  EXPECT_EQ(out.str(),
            " Error de escritura en el Archivo trabajo/qvt01.qvt no se ha "
            "podido sobrescribir\n"
            " Motivo: error de entrada/salida del dispositivo\n"
            "\nError no se ha borrado el fichero qvt01.qvt, !Queda Un "
            "Rastro!\n" +
                kEmptiedAndDeleted);
  EXPECT_TRUE(in_folder("trabajo").empty());
}

// On a full disk the clearing of a work file that holds data still works:
// the overwrite takes no new room.
TEST_F(WorkFilesDiskTest, AWorkFileIsClearedOnAFullDisk) {
  put_file(memory_, "trabajo/qvt02.qvt", std::string(250000, 'K'));
  memory_.capacity = bytes_held(memory_);
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  discard_work_file(console, "trabajo/qvt02.qvt", 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(in_folder("trabajo").empty());
  EXPECT_GT(memory_.writes, 0);
}

// Where no work file may be made (a read-only file system, a folder that
// may not be written) the run stops before its first stage: nothing is
// written, the source stays and no destination appears.
TEST_F(WorkFilesDiskTest, NoWorkFileCanBeMadeWhereNothingMayBeWritten) {
  const std::string original = pattern_bytes(5000, 10);
  for (const bool read_only : {true, false}) {
    clear_memory_file_system(memory_);
    put_folder(memory_, "trabajo", false);
    put_file(memory_, kSource, original);
    memory_.read_only = read_only;
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    WorkFiles work{"trabajo/qvt01.qvt", "trabajo/qvt02.qvt"};
    EXPECT_FALSE(claim_work_files(console, work));
    EXPECT_NE(out.str().find("Error no se puede crear el fichero temporal "
                             "trabajo/qvt01.qvt"),
              std::string::npos)
        << out.str();

    // The batch run ends with the code of its direction all the same.
    const std::string batch = run("c", 4);
    EXPECT_EQ(file_content(memory_, kSource), original) << read_only;
    EXPECT_FALSE(file_content(memory_, kDestination).has_value()) << batch;
    EXPECT_TRUE(in_folder("trabajo").empty()) << read_only;
    EXPECT_EQ(memory_.writes, 0) << read_only;
  }
}

}  // namespace

}  // namespace tarvosen
