// A run replaces its destination only when every stage read its whole input
// and wrote its whole output. Faults are put in at a given stage over the
// memory file system (a disk that fills up, a write that fails once, a
// source that changes), and a file-size limit is set in a child process on
// the real disk. Every stage still runs and every line is still written;
// the earlier destination stays as it was and the run says so at its end.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "pipeline/batch_mode.h"
#include "pipeline/run_test_support.h"
#include "pipeline/work_files.h"
#include "platform/interrupt_cleanup.h"
#include "platform/memory_file_system.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace {

constexpr const char* kSource = "entrada.bin";
constexpr const char* kDestination = "salida.bin";
constexpr const char* kEarlier = "contenido anterior";

const std::string kRunFailed =
    "\nError: la operacion no ha terminado bien; el fichero de destino "
    "salida.bin no se ha cambiado\n";
const std::string kSourceChanged =
    "\nError el fichero ORIGEN ha cambiado durante la operacion\n";

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The progress line a run writes just before stage k.
std::string progress_line(bool encoding, int stage) {
  if (!encoding) return "\nDecodificando Clave " + std::to_string(stage) + "\n";
  return "\nprocesando..CODIFICANDO CLAVE " + std::to_string(stage) +
         "...Espere un Momento Porfavor\n";
}

class WholeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    put_folder(memory_, "trabajo");
    active_ = sample_active_key("Entera");
  }

  // The memory disk afresh: the work folder, the source and the earlier
  // destination.
  void fresh_disk(const std::string& source) {
    clear_memory_file_system(memory_);
    put_folder(memory_, "trabajo");
    put_file(memory_, kSource, source);
    put_file(memory_, kDestination, kEarlier);
  }

  // The fault of a stage at its progress line: a disk with room for 1000
  // bytes once the stage has emptied its output, or one failing write.
  void fail_stage(bool encoding, int stage, bool full_disk) {
    if (full_disk) {
      const bool first_out = encoding ? stage % 2 == 1 : stage % 2 == 0;
      const std::string output =
          first_out ? "trabajo/qvt01.qvt" : "trabajo/qvt02.qvt";
      memory_.capacity =
          bytes_held(memory_) + 1000 -
          static_cast<std::int64_t>(
              file_content(memory_, output).value_or(std::string()).size());
    } else {
      memory_.failing_write = memory_.writes + 1;
      memory_.failing_last = memory_.writes + 1;
    }
  }

  // A batch run; at_line is called once, when the output first ends with
  // line.
  std::string run(const std::string& direction, const std::string& line,
                  const std::function<void()>& at_line) {
    bool done = false;
    WatchedOutput watched([&](const std::string& text) {
      if (!done && !line.empty() && ends_with(text, line)) {
        done = true;
        at_line();
      }
    });
    std::ostream out(&watched);
    std::istringstream in;
    Console console = make_console(in, out);
    const std::vector<std::string> parameters = {"libro.key", "1", direction,
                                                 kSource, kDestination};
    WorkFiles work{"trabajo/qvt01.qvt", "trabajo/qvt02.qvt"};
    EXPECT_EQ(batch_mode(console, active_, parameters, work),
              direction == "c" ? 4 : 3);
    EXPECT_TRUE(done || line.empty()) << line;
    return watched.text();
  }

  // A strict batch run (parameters 4 and 5 given); at_line as for run.
  // Returns the exit code.
  int strict_run(const std::string& direction, const std::string& source,
                 const std::string& destination, const std::string& line,
                 const std::function<void()>& at_line, std::string& text,
                 std::string* errors = nullptr) {
    bool done = false;
    WatchedOutput watched([&](const std::string& written) {
      if (!done && !line.empty() && ends_with(written, line)) {
        done = true;
        at_line();
      }
    });
    std::ostream out(&watched);
    std::istringstream in;
    Console console = make_console(in, out);
    std::ostringstream error_stream;
    console.errors = &error_stream;
    WorkFiles work{"trabajo/qvt01.qvt", "trabajo/qvt02.qvt"};
    const int code = batch_mode(
        console, active_, {"libro.key", "1", direction, source, destination},
        work, BatchStatus::strict);
    EXPECT_TRUE(done || line.empty()) << line;
    text = watched.text();
    if (errors != nullptr) *errors = error_stream.str();
    return code;
  }

  // Whether the file decodes to the plain data, with no fault set. An
  // encoding is compared by what it decodes to, not with another run's
  // bytes: the fattening filler follows the clock's second.
  bool decodes_to(const std::string& encoded_name, const std::string& plain) {
    memory_.failing_write = 0;
    memory_.failing_last = 0;
    std::string text;
    if (strict_run(
            "d", encoded_name, "vuelta.bin", "", [] {}, text) != 0) {
      ADD_FAILURE() << text;
      return false;
    }
    return file_content(memory_, "vuelta.bin") == plain;
  }

  MemoryFileSystem memory_;
  ScopedFileSystem in_place_{memory_};
  ActiveKey active_;
};

// The strict exit status over the memory disk: 0 for whole runs, 2 for runs
// that failed in a stage (the earlier destination kept), 1 for runs refused
// before stage 1 (nothing touched).
TEST_F(WholeRunTest, TheStrictStatusTellsHowTheRunEnded) {
  const std::string data = pattern_bytes(120000, 4);
  fresh_disk(data);
  std::string out;
  ASSERT_EQ(strict_run(
                "c", kSource, kDestination, "", [] {}, out),
            0)
      << out;
  const std::string encoded = file_content(memory_, kDestination).value();
  struct Case {
    const char* label;
    bool encoding;
    std::string source;
    std::string destination;
    int stage;  // the fault comes with this stage's line; 0: none
    bool full_disk;
    int code;
    std::string reason;  // the console's reason line ("": none)
    std::string error;   // the line on the errors stream ("": none)
  };
  const std::string long_name(256, 'e');
  const Case cases[] = {
      {"whole decoding", false, kSource, kDestination, 0, false, 0, "", ""},
      {"encoding on a full disk", true, kSource, kDestination, 11, true, 2,
       " Motivo: el disco esta lleno\n",
       "tarvosen: trabajo/qvt01.qvt: el disco esta lleno\n"},
      {"decoding on a full disk", false, kSource, kDestination, 12, true, 2,
       " Motivo: el disco esta lleno\n",
       "tarvosen: trabajo/qvt01.qvt: el disco esta lleno\n"},
      {"decoding with a failed write", false, kSource, kDestination, 3, false,
       2, " Motivo: error de entrada/salida del dispositivo\n",
       "tarvosen: trabajo/qvt02.qvt: error de entrada/salida del "
       "dispositivo\n"},
      {"a missing source", true, "nada.bin", kDestination, 0, false, 1,
       " Motivo: no existe\n", "tarvosen: nada.bin: no existe\n"},
      {"a name too long", false, kSource, "trabajo/" + long_name, 0, false, 1,
       "",
       "tarvosen: trabajo/" + long_name +
           ": no se puede crear: una parte de su nombre es mas larga de lo "
           "que admite el sistema de ficheros\n"},
  };
  for (const Case& c : cases) {
    fresh_disk(c.encoding ? data : encoded);
    const std::string line =
        c.stage == 0 ? std::string() : progress_line(c.encoding, c.stage);
    std::string errors;
    const int code = strict_run(
        c.encoding ? "c" : "d", c.source, c.destination, line,
        [&] { fail_stage(c.encoding, c.stage, c.full_disk); }, out, &errors);
    EXPECT_EQ(code, c.code) << c.label << "\n" << out;
    // One line on the errors stream for a run that did not work, none for
    // one that did; the console says why where the failure is told.
    EXPECT_EQ(errors, c.error) << c.label;
    if (c.reason.empty()) {
      EXPECT_EQ(out.find(" Motivo: "), std::string::npos) << c.label << out;
    } else {
      EXPECT_NE(out.find("\n" + c.reason), std::string::npos) << c.label << out;
    }
    if (c.code == 0) {
      EXPECT_EQ(file_content(memory_, kDestination), data) << c.label;
    } else {
      EXPECT_EQ(file_content(memory_, kDestination), kEarlier) << c.label;
      EXPECT_EQ(memory_.entries.size(), 3u) << c.label;
    }
    if (c.code == 1) {
      EXPECT_TRUE(ends_with(out, "no procesa")) << c.label << out;
      EXPECT_EQ(out.find("CLAVE 1"), std::string::npos) << c.label;
    }
    if (c.code == 2) {
      EXPECT_TRUE(ends_with(out, kRunFailed)) << c.label << out;
    }
  }
}

// A work file whose clearing fails (a write error in its overwrite): the
// destination is complete and in place, but the plain data may be left on
// the disk. A strict run ends with 3 and names the work file on the errors
// stream; the console's two lines about the trace agree.
TEST_F(WholeRunTest, AClearingThatFailsEndsWithTheTraceStatus) {
  // A 0 among the first fattening digits: no filler bytes, so the two
  // encodings below are equal whatever the clock says between them.
  active_.key.fattening = 5078;
  const std::string data = pattern_bytes(50000, 6);
  fresh_disk(data);
  std::string out;
  std::string errors;
  const int code = strict_run(
      "c", kSource, kDestination,
      "\nEspere un momento, Borrando ficheros temporales.\n",
      [&] {
        memory_.failing_write = memory_.writes + 1;
        memory_.failing_last = memory_.writes + 1;
      },
      out, &errors);
  EXPECT_EQ(code, 3) << out;
  EXPECT_EQ(errors,
            "tarvosen: trabajo/qvt01.qvt: el destino esta completo, pero queda "
            "un rastro: este fichero no se ha podido borrar con seguridad\n");
  EXPECT_NE(out.find("\nError no se ha borrado el fichero qvt01.qvt, !Queda Un "
                     "Rastro!\n\nel rastro: el fichero temporal no se ha "
                     "podido sobrescribir; se ha vaciado y eliminado"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Error: la operacion"), std::string::npos) << out;
  const std::optional<std::string> encoded =
      file_content(memory_, kDestination);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_NE(*encoded, kEarlier);
  EXPECT_TRUE(decodes_to(kDestination, data));
  // The same without the fault ends with 0 and says nothing there.
  fresh_disk(data);
  EXPECT_EQ(strict_run(
                "c", kSource, kDestination, "", [] {}, out, &errors),
            0);
  EXPECT_EQ(errors, "");
  EXPECT_TRUE(decodes_to(kDestination, data));
}

// Encoding in place whose overwrite of the replaced plain text fails: the
// encoded file is in place, but the plain text may stay on the disk. The
// last write before the work files are cleared is that overwrite (a run
// without the fault counts it); failing just that one ends a strict run
// with 3, named on the errors stream, and the console says so.
TEST_F(WholeRunTest, AnInPlaceEncodingWhosePlainTextStaysEndsWithThree) {
  // No filler bytes (a 0 among the first fattening digits): both runs
  // encode alike, whatever the clock says.
  active_.key.fattening = 5078;
  const std::string data = pattern_bytes(50000, 8);
  const std::string clearing =
      "\nEspere un momento, Borrando ficheros temporales.\n";
  fresh_disk(data);
  std::string out;
  std::string errors;
  std::int64_t last_write = 0;
  ASSERT_EQ(strict_run(
                "c", kSource, kSource, clearing,
                [&] { last_write = memory_.writes; }, out, &errors),
            0)
      << out;
  const std::optional<std::string> encoded = file_content(memory_, kSource);
  ASSERT_TRUE(encoded.has_value());
  ASSERT_NE(*encoded, data);
  ASSERT_GT(last_write, 0);

  fresh_disk(data);
  memory_.failing_write = last_write;
  memory_.failing_last = last_write;
  EXPECT_EQ(strict_run(
                "c", kSource, kSource, "", [] {}, out, &errors),
            3)
      << out;
  EXPECT_NE(file_content(memory_, kSource), data);
  EXPECT_NE(out.find("Aviso: no se ha podido borrar el texto sin cifrar que "
                     "guardaba el fichero entrada.bin"),
            std::string::npos)
      << out;
  EXPECT_EQ(errors,
            "tarvosen: entrada.bin: el destino esta completo, pero queda un "
            "rastro: este fichero no se ha podido borrar con seguridad\n");
  EXPECT_TRUE(decodes_to(kSource, data));
}

// A disk that fills up or a write that fails once, in stage 2, 11 or 22 of
// either direction: the later stages (the last one among them) work, yet
// the destination keeps its earlier content, and no file is left behind.
TEST_F(WholeRunTest, AFailedStageKeepsTheEarlierDestination) {
  const std::string data = pattern_bytes(200000, 3);
  struct Case {
    bool encoding;
    int stage;
    bool full_disk;  // else one failing write
  };
  const Case cases[] = {
      {true, 2, true},    {true, 11, true},   {true, 22, true},
      {true, 2, false},   {true, 11, false},  {true, 22, false},
      {false, 22, true},  {false, 11, true},  {false, 2, true},
      {false, 22, false}, {false, 11, false}, {false, 2, false},
  };
  for (const Case& c : cases) {
    fresh_disk(data);
    const std::string out =
        run(c.encoding ? "c" : "d", progress_line(c.encoding, c.stage),
            [&] { fail_stage(c.encoding, c.stage, c.full_disk); });
    const std::string label = std::string(c.encoding ? "c" : "d") + " " +
                              std::to_string(c.stage) +
                              (c.full_disk ? " full" : " write");
    // The road of the run is kept: every later stage ran.
    const std::string last_stage = c.encoding
                                       ? "CODIFICANDO CONFIRMACION CLAVE 23"
                                       : progress_line(false, 1);
    EXPECT_NE(out.find(last_stage), std::string::npos) << label << out;
    EXPECT_TRUE(ends_with(out, kRunFailed)) << label << out;
    EXPECT_EQ(out.find(kSourceChanged), std::string::npos) << label;
    EXPECT_EQ(file_content(memory_, kDestination), kEarlier) << label;
    EXPECT_TRUE(file_content(memory_, kSource) == data) << label;
    EXPECT_EQ(memory_.entries.size(), 3u) << label;  // folder, source, dest
    // What a cut freed of a work file (the tail a failed stage did not
    // write again) was overwritten first.
    EXPECT_EQ(memory_.cut_away.find_first_not_of('0'), std::string::npos)
        << label;
  }
  // Without a fault the same runs replace the destination, with no last
  // line of their own, and decoding gives the source back.
  fresh_disk(data);
  std::string out = run("c", "", [] {});
  EXPECT_EQ(out.find("Error: la operacion"), std::string::npos) << out;
  const std::optional<std::string> encoded =
      file_content(memory_, kDestination);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_GT(encoded->size(), data.size());
  put_file(memory_, kSource, *encoded);
  memory_.cut_away.clear();
  out = run("d", "", [] {});
  EXPECT_EQ(out.find("Error: la operacion"), std::string::npos) << out;
  EXPECT_EQ(file_content(memory_, kDestination), data);
  // Decoding drops the filler: the work files' longer earlier content was
  // overwritten before it was cut away.
  EXPECT_FALSE(memory_.cut_away.empty());
  EXPECT_EQ(memory_.cut_away.find_first_not_of('0'), std::string::npos);
}

// A source cut or grown while the run reads it, or written again before the
// end: the run fails and keeps the earlier destination.
TEST_F(WholeRunTest, ASourceThatChangesDuringTheRunIsAFailure) {
  const std::string data = pattern_bytes(150000, 5);
  struct Case {
    bool encoding;
    int stage;             // the change comes with this stage's line
    std::size_t new_size;  // the source's length after the change
  };
  // Encoding reads the source in stage 1, decoding in stage 23 (before 22).
  const Case cases[] = {
      {true, 2, 1000},    {true, 2, 150000 + 50000}, {true, 12, 1000},
      {true, 12, 150000}, {false, 22, 1000},         {false, 3, 200000},
      {false, 3, 150000},
  };
  for (const Case& c : cases) {
    fresh_disk(data);
    const std::string out =
        run(c.encoding ? "c" : "d", progress_line(c.encoding, c.stage), [&] {
          // Written again: other bytes, and the time moves on.
          std::string changed = pattern_bytes(c.new_size, 9);
          put_file(memory_, kSource, changed);
          memory_.entries[kSource].modified += 5;
        });
    const std::string label = std::string(c.encoding ? "c" : "d") + " " +
                              std::to_string(c.stage) + " " +
                              std::to_string(c.new_size);
    EXPECT_TRUE(ends_with(out, kSourceChanged + kRunFailed)) << label << out;
    EXPECT_EQ(file_content(memory_, kDestination), kEarlier) << label;
  }
}

// A file-size limit (ulimit -f) that the destination's temporary file
// exceeds: the write fails instead of ending the process, and the earlier
// destination stays. Run in a child process, which takes the limit.
TEST(WholeRunLimitTest, AFileSizeLimitKeepsTheEarlierDestination) {
  const std::filesystem::path dir =
      test_support::make_temp_folder("tarvosen_limit_");
  const std::string source = (dir / "fuente.bin").string();
  const std::string destination = (dir / "destino.bin").string();
  test_support::write_file(source, pattern_bytes(300000, 7));
  test_support::write_file(destination, kEarlier);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ignore_failed_write_signals();
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 102400;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream errors;
    Console console = make_console(in, out);
    console.errors = &errors;
    const ActiveKey active = sample_active_key("Entera");
    WorkFiles work{(dir / "qvt01.qvt").string(), (dir / "qvt02.qvt").string()};
    const int code = batch_mode(console, active,
                                {"libro.key", "1", "c", source, destination},
                                work, BatchStatus::strict);
    const std::string text = out.str();
    const std::string tail =
        "\nError: la operacion no ha terminado bien; el fichero de destino " +
        destination + " no se ha cambiado\n";
    // The limit is named where the write failed, and on the errors stream.
    const std::string reason =
        "\n Motivo: se ha pasado el limite de tamano de fichero\n";
    const std::string error_end =
        ": se ha pasado el limite de tamano de fichero\n";
    if (code != 2) _exit(92);
    if (text.find(reason) == std::string::npos) _exit(93);
    if (!errors.str().starts_with("tarvosen: " + dir.string()) ||
        !ends_with(errors.str(), error_end)) {
      _exit(94);
    }
    _exit(ends_with(text, tail) ? 0 : 91);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test_support::read_file(destination), kEarlier);
  EXPECT_EQ(test_support::sorted_entries(dir),
            (std::vector<std::string>{"destino.bin", "fuente.bin"}));
  test_support::remove_temp_folder(dir);
}

}  // namespace

}  // namespace tarvosen
