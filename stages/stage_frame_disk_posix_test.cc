// The stage frame on a disk that fills up, a write that fails and files
// that may not be written, over the memory file system: the same runs
// whoever runs the tests, with no mount and no special device.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/memory_file_system.h"
#include "stages/block_test_support.h"
#include "stages/stage_frame.h"
#include "stages/stages.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace {

constexpr const char* kFirst = "qvt01.qvt";
constexpr const char* kSecond = "qvt02.qvt";
constexpr const char* kSource = "fuente.bin";
constexpr const char* kDestination = "destino.bin";
// The stages' stream buffer, and the file streams' own buffer, whose
// writes are those that reach the file system.
constexpr std::size_t kBuffer = 64;
constexpr std::size_t kFileBuffer = 8192;

std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  }
  return bytes;
}

std::string progress(std::string_view lead) {
  return "\n" + std::string(lead) + kSource + " en el Destino " + kDestination +
         "\n";
}

using block_test::completion;
using block_test::lost;

const std::string kOpenFailureEncoding =
    std::string("\n el Archivo ") + kSource + " o " + kDestination +
    " no puede Abrirse \n Error no se ha abierto el archivo para codificar\n";
// The line after a failure's report that says why.
std::string reason(std::string_view words) {
  return " Motivo: " + std::string(words) + "\n";
}

class StageFrameDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    job_.source_name = kSource;
    job_.source_path = kSource;
    job_.destination_name = kDestination;
    job_.destination_path = kDestination;
    for (int k = 1; k <= 10; ++k) {
      user_key(job_.active_key.key, k) = "clave" + std::to_string(k);
    }
    job_.active_key.key.fattening = 123.456;
    job_.active_key.key.disorder = 3.14;
    job_.buffer_size = kBuffer;
  }

  std::string encode(int stage) {
    std::ostringstream out;
    Console console = make_console(in_, out);
    encode_stage(console, job_, stage, StageTexts{}, kFirst, kSecond);
    return out.str();
  }
  std::string decode(int stage) {
    std::ostringstream out;
    Console console = make_console(in_, out);
    commit_destination(
        console, job_.outcome,
        decode_stage(console, job_, stage, StageTexts{}, kFirst, kSecond));
    return out.str();
  }

  MemoryFileSystem memory_;
  ScopedFileSystem in_place_{memory_};
  CipherJob job_;
  std::istringstream in_;
};

// Encoding stage 2 reads the first work file and writes the second. Where
// the disk fills up part of the way the second holds what fitted, and the
// bytes that did not are reported lost; a write that fails outright loses
// them all. A stage whose writes failed never writes its completion line,
// whose count would be the cut size. The second work file is rewritten over
// its own bytes, so a full disk still takes as many as it held; where not
// even the bytes a cut would drop can be overwritten, they stay in the file
// (for the run's clearing) rather than on freed blocks.
TEST_F(StageFrameDiskTest, AFullDiskOrAFailedWriteIsReportedAsLostBytes) {
  constexpr std::size_t kSize = 3 * kFileBuffer / 2;
  const std::string data = pattern_bytes(kSize);
  struct Case {
    const char* what;
    std::int64_t room;           // bytes the second work file may take
    std::int64_t failing_write;  // 0: none fails
    std::size_t kept;            // bytes the second holds afterwards
    std::size_t lost;            // bytes of the stage's output lost
    const char* why;             // the reason line's words
  };
  const Case cases[] = {
      {"fills up within the first write", 1000, 0, 1000, kSize - 1000,
       "el disco esta lleno"},
      {"fills up within the last write", kFileBuffer + 7, 0, kFileBuffer + 7,
       kSize - kFileBuffer - 7, "el disco esta lleno"},
      {"already full", 0, 0, 8, kSize - 8, "el disco esta lleno"},
      // The 8 bytes kept are the earlier ones, not the stage's.
      {"first write fails", -1, 1, 8, kSize,
       "error de entrada/salida del dispositivo"},
  };
  for (const Case& c : cases) {
    clear_memory_file_system(memory_);
    put_file(memory_, kFirst, data);
    put_file(memory_, kSecond, "anterior");
    if (c.room >= 0) {
      memory_.capacity = static_cast<std::int64_t>(kSize) + c.room;
    }
    memory_.failing_write = c.failing_write;
    job_.input_size = kSize;
    EXPECT_EQ(encode(2), progress(stages_texts::kProgressEncoding) +
                             lost(c.lost) + "\n" + reason(c.why))
        << c.what;
    EXPECT_EQ(file_content(memory_, kSecond)->size(), c.kept) << c.what;
    EXPECT_EQ(file_content(memory_, kFirst), data) << c.what;
  }
}

// The same on a stage that checks its output against its input's length
// rather than the run's input size.
TEST_F(StageFrameDiskTest, AStageWithoutTheSizeCheckReportsTheShortOutput) {
  const std::string data = pattern_bytes(5000);
  // Decoding stage 3 reads the first work file and writes the second.
  put_file(memory_, kFirst, data);
  put_file(memory_, kSecond, "x");
  memory_.capacity = 5000 + 1200;
  EXPECT_EQ(decode(3), progress(stages_texts::kProgressDecoding) + lost(3800) +
                           "\n" + reason("el disco esta lleno"));
  EXPECT_EQ(file_content(memory_, kSecond)->size(), 1200u);
}

// Which file the name stands for now.
FileIdentity identity_of(const std::string& name) {
  std::FILE* file = open_for_reading(name);
  const FileIdentity identity = file_identity(file);
  if (file != nullptr) std::fclose(file);
  return identity;
}

// The work files of a run are its own: a stage opens one again only while
// its name stands for the file the run made. A name that now stands for
// another file (a hard link to someone else's, a new file put there) is an
// open failure of the stage and of the run, and nothing is read from it or
// written into it. A file renamed away and back is still the run's own.
TEST_F(StageFrameDiskTest,
       AWorkFileThatIsNoLongerTheRunsOwnIsNeitherReadNorWritten) {
  const std::string data = pattern_bytes(3000);
  const std::string victim = "el fichero de otro";
  struct Case {
    const char* what;
    const char* swapped;  // encoding stage 2 reads the first, writes the second
    bool hard_link;       // else a new file of that name
  };
  const Case cases[] = {
      {"input: a hard link to another file", kFirst, true},
      {"input: another file", kFirst, false},
      {"output: a hard link to another file", kSecond, true},
      {"output: another file", kSecond, false},
  };
  const auto set_up = [&] {
    clear_memory_file_system(memory_);
    put_file(memory_, kFirst, data);
    put_file(memory_, kSecond, "");
    put_file(memory_, "ajeno", victim);
    job_.own_files = {{kFirst, identity_of(kFirst)},
                      {kSecond, identity_of(kSecond)}};
    job_.outcome = RunOutcome{};
    job_.input_size = data.size();
  };
  for (const Case& c : cases) {
    set_up();
    if (c.hard_link) {
      ASSERT_TRUE(put_hard_link(memory_, c.swapped, "ajeno"));
    } else {
      put_file(memory_, c.swapped, victim);
    }
    // The file the run made is not under that name.
    EXPECT_EQ(encode(2), kOpenFailureEncoding + reason("no existe")) << c.what;
    EXPECT_FALSE(is_whole(job_.outcome)) << c.what;
    EXPECT_EQ(file_content(memory_, "ajeno"), victim) << c.what;
    EXPECT_EQ(file_content(memory_, c.swapped), victim) << c.what;
  }
  set_up();
  ASSERT_TRUE(current_file_system().rename(kSecond, "aparte"));
  ASSERT_TRUE(current_file_system().rename("aparte", kSecond));
  EXPECT_EQ(encode(2),
            progress(stages_texts::kProgressEncoding) +
                completion("\xA1OK!..Codificado clave 2 ", data.size()));
  EXPECT_TRUE(is_whole(job_.outcome));
  EXPECT_EQ(file_content(memory_, kSecond)->size(), data.size());
}

// A work file the run holds open is read and rewritten only through the
// stream the run made it with, whatever its name stands for meanwhile: a
// name that now stands for another file (a hard link to someone else's, a
// new file put there) or for nothing is neither read nor written, and the
// stage does its whole work on the run's own file, cut to what it wrote.
// The size the run knows from its writes is kept for the next stage.
TEST_F(StageFrameDiskTest, AHeldWorkFileIsReadAndWrittenOnlyThroughItsStream) {
  const std::string data = pattern_bytes(3000);
  const std::string earlier = pattern_bytes(5000);
  const std::string victim = "el fichero de otro";
  enum class Swap { none, hard_link, other_file, removed };
  struct Case {
    const char* what;
    const char* swapped;  // encoding stage 2 reads the first, writes the second
    Swap swap;
  };
  const Case cases[] = {
      {"no swap", kFirst, Swap::none},
      {"input: a hard link to another file", kFirst, Swap::hard_link},
      {"input: another file", kFirst, Swap::other_file},
      {"input: removed", kFirst, Swap::removed},
      {"output: a hard link to another file", kSecond, Swap::hard_link},
      {"output: another file", kSecond, Swap::other_file},
      {"output: removed", kSecond, Swap::removed},
  };
  std::string expected;  // what the second holds after the stage
  for (const Case& c : cases) {
    clear_memory_file_system(memory_);
    put_file(memory_, kFirst, data);
    put_file(memory_, kSecond, earlier);
    put_file(memory_, "ajeno", victim);
    // Second names of the run's files, where the test looks at them.
    ASSERT_TRUE(put_hard_link(memory_, "mio01", kFirst));
    ASSERT_TRUE(put_hard_link(memory_, "mio02", kSecond));
    FileHandle first(current_file_system().open(kFirst, FileOpen::own_update));
    FileHandle second(
        current_file_system().open(kSecond, FileOpen::own_update));
    ASSERT_TRUE(first && second);
    job_.own_files = {{kFirst, file_identity(first.get()), first.get(),
                       static_cast<std::int64_t>(data.size())},
                      {kSecond, file_identity(second.get()), second.get(),
                       static_cast<std::int64_t>(earlier.size())}};
    job_.outcome = RunOutcome{};
    job_.input_size = data.size();
    switch (c.swap) {
      case Swap::none:
        break;
      case Swap::hard_link:
        ASSERT_TRUE(put_hard_link(memory_, c.swapped, "ajeno"));
        break;
      case Swap::other_file:
        put_file(memory_, c.swapped, victim);
        break;
      case Swap::removed:
        ASSERT_TRUE(current_file_system().remove(c.swapped));
        break;
    }
    EXPECT_EQ(encode(2),
              progress(stages_texts::kProgressEncoding) +
                  completion("\xA1OK!..Codificado clave 2 ", data.size()))
        << c.what;
    EXPECT_TRUE(is_whole(job_.outcome)) << c.what;
    EXPECT_EQ(file_content(memory_, "ajeno"), victim) << c.what;
    if (c.swap == Swap::other_file) {
      EXPECT_EQ(file_content(memory_, c.swapped), victim) << c.what;
    }
    if (c.swap == Swap::removed) {
      EXPECT_FALSE(file_content(memory_, c.swapped).has_value()) << c.what;
    }
    EXPECT_EQ(file_content(memory_, "mio01"), data) << c.what;
    const std::optional<std::string> written = file_content(memory_, "mio02");
    ASSERT_TRUE(written.has_value()) << c.what;
    if (c.swap == Swap::none) expected = *written;
    EXPECT_EQ(*written, expected) << c.what;
    EXPECT_EQ(written->size(), data.size()) << c.what;
    EXPECT_EQ(job_.own_files[1].size, static_cast<std::int64_t>(data.size()))
        << c.what;
    // The stage let go of both streams, which the run still holds.
    EXPECT_EQ(open_stream_count(memory_), 2u) << c.what;
  }
}

// A stage's input whose length cannot be measured (its size cannot be told) is
// never taken for an empty file: the stage fails as on an open failure, and a
// destination is never replaced.
TEST_F(StageFrameDiskTest, AnInputThatCannotBeMeasuredFailsTheStage) {
  const std::string data = pattern_bytes(3000);
  // Encoding stage 2 on an unmeasurable first work file, and stage 1 on an
  // unmeasurable source.
  for (const int stage : {1, 2}) {
    clear_memory_file_system(memory_);
    put_file(memory_, kSource, data);
    put_file(memory_, kFirst, data);
    put_file(memory_, kSecond, "anterior");
    set_seek_fails(memory_, stage == 1 ? kSource : kFirst);
    job_.outcome = RunOutcome{};
    job_.input_size = 0;
    EXPECT_EQ(encode(stage), kOpenFailureEncoding) << stage;
    EXPECT_FALSE(is_whole(job_.outcome)) << stage;
    EXPECT_EQ(file_content(memory_, stage == 1 ? kSource : kFirst), data);
  }
  // Decoding stage 1 writes the destination: the earlier one stays, even
  // where a length of 0 would have matched the expected size.
  clear_memory_file_system(memory_);
  put_file(memory_, kFirst, data);
  put_file(memory_, kDestination, "anterior");
  set_seek_fails(memory_, kFirst);
  job_.outcome = RunOutcome{};
  job_.input_size = 0;
  const std::string out = decode(1);
  EXPECT_NE(out.find(" Error no se ha abierto el archivo para decodificar"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("\xA1OK!"), std::string::npos) << out;
  EXPECT_FALSE(is_whole(job_.outcome));
  EXPECT_EQ(file_content(memory_, kDestination), "anterior");
  EXPECT_EQ(memory_.entries.size(), 2u);
}

// The fattening stage, which makes no size check of its own, reports a
// write that failed mid-stage as lost bytes, never with its completion line
// and the cut size.
TEST_F(StageFrameDiskTest, AFatteningStageWhoseWriteFailsReportsNoCompletion) {
  const std::string data = pattern_bytes(3 * kFileBuffer);
  // Blocks of ten bytes, each followed by three filler bytes.
  job_.active_key.key.fattening = 3.11117;
  job_.active_key.key.disorder_sign = 0;
  job_.active_key.key.disorder_point = 1;
  for (const std::int64_t failing : {1, 2, 3}) {
    clear_memory_file_system(memory_);
    // Encoding stage 11 reads the second work file and writes the first.
    put_file(memory_, kSecond, data);
    put_file(memory_, kFirst, "");
    memory_.failing_write = failing;
    job_.outcome = RunOutcome{};
    const std::string out = encode(11);
    const std::size_t held = file_content(memory_, kFirst)->size();
    EXPECT_LT(held, job_.input_size) << failing;
    EXPECT_EQ(out.find("\xA1OK!"), std::string::npos) << out;
    EXPECT_NE(out.find(lost(job_.input_size - held)), std::string::npos)
        << failing << "\n"
        << out;
    EXPECT_FALSE(is_whole(job_.outcome)) << failing;
  }
}

// An output that may not be written: the stage does not open and says so,
// and touches neither file.
TEST_F(StageFrameDiskTest, AnOutputThatMayNotBeWrittenIsAnOpenFailure) {
  const std::string data = pattern_bytes(2000);
  const auto set_up = [&](bool second_writable) {
    clear_memory_file_system(memory_);
    put_file(memory_, kFirst, data);
    put_file(memory_, kSecond, "anterior", second_writable);
  };
  set_up(false);
  EXPECT_EQ(encode(2), kOpenFailureEncoding + reason("permiso denegado"));
  EXPECT_EQ(file_content(memory_, kSecond), "anterior");

  set_up(true);
  memory_.read_only = true;
  EXPECT_EQ(encode(2), kOpenFailureEncoding +
                           reason("el sistema de ficheros es de solo lectura"));
  EXPECT_EQ(file_content(memory_, kSecond), "anterior");
  EXPECT_EQ(file_content(memory_, kFirst), data);

  // Stage 1 creates the first work file: a folder where nothing may be
  // made refuses it.
  clear_memory_file_system(memory_);
  put_folder(memory_, "cerrada", false);
  put_file(memory_, kSource, data);
  std::ostringstream out;
  Console console = make_console(in_, out);
  encode_stage(console, job_, 1, StageTexts{}, "cerrada/qvt01.qvt", kSecond);
  EXPECT_EQ(out.str(), kOpenFailureEncoding + reason("permiso denegado"));
  EXPECT_FALSE(file_content(memory_, "cerrada/qvt01.qvt").has_value());
}

// Decoding stage 1 replaces the destination. One that does not fit, or
// whose writing fails, leaves the earlier destination whole and no
// temporary file beside it.
TEST_F(StageFrameDiskTest, ADestinationThatDoesNotFitKeepsTheEarlierOne) {
  // Several writes reach the file system.
  const std::string data = pattern_bytes(3 * kFileBuffer + 50);
  for (const bool failing : {false, true}) {
    clear_memory_file_system(memory_);
    put_file(memory_, kFirst, data);
    put_file(memory_, kDestination, "anterior");
    if (failing) {
      memory_.failing_write = 2;
    } else {
      memory_.capacity = bytes_held(memory_) + 4000;
    }
    job_.input_size = data.size();
    const std::string out = decode(1);
    EXPECT_EQ(out.find(progress(stages_texts::kProgressDecoding)), 0u) << out;
    EXPECT_NE(out.find(lost(data.size())), std::string::npos) << out;
    EXPECT_EQ(file_content(memory_, kDestination), "anterior") << failing;
    EXPECT_EQ(memory_.entries.size(), 2u) << failing;
  }
  // With room enough the same stage of a new run puts the whole output in
  // place.
  job_.outcome = RunOutcome{};
  clear_memory_file_system(memory_);
  put_file(memory_, kFirst, data);
  put_file(memory_, kDestination, "anterior");
  memory_.capacity =
      bytes_held(memory_) + static_cast<std::int64_t>(data.size());
  const std::string out = decode(1);
  EXPECT_EQ(out.find(stages_texts::kLostBytesHeader), std::string::npos) << out;
  EXPECT_EQ(file_content(memory_, kDestination)->size(), data.size());
  EXPECT_EQ(memory_.entries.size(), 2u);
}

// A plain copy whose output then cannot take the destination's name says
// so as a copy error when the run commits it; the earlier file stays and
// the run has failed.
TEST_F(StageFrameDiskTest, APlainCopyThatCannotBePutInPlaceSaysSo) {
  user_key(job_.active_key.key, 1).clear();
  put_file(memory_, kFirst, "datos");
  put_file(memory_, kDestination, "anterior");
  job_.input_size = 5;
  std::ostringstream out;
  Console console = make_console(in_, out);
  PendingDestination pending =
      decode_stage(console, job_, 1, StageTexts{}, kFirst, kSecond);
  ASSERT_TRUE(is_pending(pending));
  EXPECT_TRUE(is_whole(job_.outcome));
  const std::size_t before = out.str().size();
  memory_.read_only = true;
  commit_destination(console, job_.outcome, std::move(pending));
  EXPECT_EQ(out.str().substr(before),
            "\nerror copiando ficheros\nError Copiando en Disco\n" +
                reason("el sistema de ficheros es de solo lectura"));
  EXPECT_EQ(job_.outcome.failure, RunFailure::not_put_in_place);
  EXPECT_EQ(file_content(memory_, kDestination), "anterior");
}

// A FIFO as the destination is never opened (it could block) nor
// replaced: the stage reports it cannot open it, and why. As an input it is
// never read.
TEST_F(StageFrameDiskTest, AFifoDestinationIsRefused) {
  const std::string data = pattern_bytes(70000);
  put_file(memory_, kFirst, data);
  put_fifo(memory_, kDestination);
  job_.input_size = data.size();
  EXPECT_EQ(decode(1),
            std::string("\n el Archivo ") + kSource + " o " + kDestination +
                " no puede Abrirse \n Error no se ha abierto el archivo para "
                "decodificar\n\nError el fichero de DESTINO " +
                kDestination +
                " no es un fichero normal (una FIFO, un dispositivo o una "
                "carpeta); no se escribe\n");
  EXPECT_FALSE(is_whole(job_.outcome));
  EXPECT_EQ(memory_.entries.size(), 2u);

  clear_memory_file_system(memory_);
  put_fifo(memory_, kFirst);
  put_file(memory_, kSecond, "anterior");
  EXPECT_EQ(encode(2),
            kOpenFailureEncoding +
                reason("no es un fichero normal (una FIFO, un dispositivo o "
                       "un socket)"));
}

}  // namespace

}  // namespace tarvosen
