#include "stages/stage_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "stages/block_test_support.h"
#include "stages/stages.h"
#include "stages/stages_texts.h"
#include "stages/substitution_stages.h"

namespace tarvosen {

namespace {

namespace fs = std::filesystem;
using block_test::Bytes;
using block_test::completion;
using block_test::lost;
using block_test::read_file;
using block_test::short_input_reason;
using block_test::TempDir;
using block_test::write_file;

using block_test::random_bytes;

// A job whose source and destination live in the directory, and a console
// over string streams.
struct Fixture {
  // The order of these members matters: the work file names are built from the directory, and the
  // console from the two streams, so each must be declared after what it uses.
  TempDir dir;
  CipherJob job;
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  std::string first = dir.file("first.tmp");
  std::string second = dir.file("second.tmp");
  Fixture() {
    job.source_name = dir.file("fuente.bin");
    job.source_path = job.source_name;
    job.destination_name = dir.file("destino.bin");
    job.destination_path = job.destination_name;
    // Every key gets a text because an empty key would send its stage down the plain-copy path,
    // which writes no progress or completion line.
    for (int k = 1; k <= 10; ++k) {
      user_key(job.active_key.key, k) = "clave" + std::to_string(k);
    }
    job.active_key.key.fattening = 123.456;
    job.active_key.key.disorder = 3.14;
  }
  // The names in the expected line are full paths, since the constructor uses the same string for
  // a file's name and its path.
  std::string progress(std::string_view lead) const {
    return "\n" + std::string(lead) + job.source_name + " en el Destino " +
           job.destination_name + "\n";
  }
};

TEST(StageFrame, FileTable) {
  CipherJob job;
  job.source_path = "S";
  job.destination_path = "D";
  struct Row {
    int stage;
    Direction direction;
    const char* input;
    const char* output;
    InputOpen input_open;
    OutputOpen output_open;
  };
  const auto E = Direction::encoding;
  const auto D = Direction::decoding;
  const auto must = InputOpen::must_exist;
  const auto create_in = InputOpen::create_if_absent;
  const auto create = OutputOpen::create_or_empty;
  const auto exist = OutputOpen::must_exist_and_empty;
  const auto replace = OutputOpen::replace;
  const Row rows[] = {
      {1, E, "S", "1", must, create},   {1, D, "1", "D", create_in, replace},
      {2, E, "1", "2", must, create},   {2, D, "2", "1", must, create},
      {3, E, "2", "1", must, exist},    {3, D, "1", "2", must, create},
      {4, E, "1", "2", must, exist},    {4, D, "2", "1", must, create},
      {8, E, "1", "2", must, exist},    {8, D, "2", "1", must, create},
      {9, E, "2", "1", must, exist},    {9, D, "1", "2", must, exist},
      {10, E, "1", "2", must, exist},   {10, D, "2", "1", must, create},
      {11, E, "2", "1", must, exist},   {11, D, "1", "2", must, create},
      {12, E, "1", "2", must, exist},   {12, D, "2", "1", must, create},
      {13, E, "2", "1", must, create},  {13, D, "1", "2", must, create},
      {22, E, "1", "2", must, create},  {22, D, "2", "1", must, create},
      {23, E, "2", "D", must, replace}, {23, D, "S", "2", must, create},
  };
  for (const Row& row : rows) {
    const StageFileSpec files =
        stage_file_spec(job, row.stage, row.direction, "1", "2");
    EXPECT_EQ(files.input_name, row.input) << row.stage;
    EXPECT_EQ(files.output_name, row.output) << row.stage;
    EXPECT_EQ(files.input_open, row.input_open) << row.stage;
    EXPECT_EQ(files.output_open, row.output_open) << row.stage;
    EXPECT_EQ(files.stage, row.stage);
    // The run's source is read by the first stage of each run only.
    EXPECT_EQ(files.reads_source, row.input == std::string("S")) << row.stage;
  }
}

TEST(StageFrame, EmptyKey1CopiesSilentlyAndKeepsInputSize) {
  Fixture f;
  const Bytes source = random_bytes(5000, 1);
  write_file(f.job.source_name, source);
  f.job.active_key.key.key1.clear();
  // A value unlike the file's length shows that stage 1 sets the job's input size even when it
  // only copies: 77 becomes 5000.
  f.job.input_size = 77;
  encode_stage(f.console, f.job, 1, StageTexts{}, f.first, f.second);
  EXPECT_EQ(f.out.str(), "");
  EXPECT_EQ(read_file(f.first), source);
  EXPECT_EQ(f.job.input_size, 5000u);
}

// With a length of 0 the driver has nothing to read and leaves its loop before the engine's first
// step, yet the progress and completion lines are still written, with a count of 0.
TEST(StageFrame, EmptyInputOnTransformPathOfStage3) {
  Fixture f;
  write_file(f.second, {});
  write_file(f.first, {1, 2, 3});  // must exist; emptied
  encode_stage(f.console, f.job, 3, StageTexts{}, f.first, f.second);
  EXPECT_EQ(f.out.str(), f.progress(stages_texts::kProgressEncoding) +
                             completion("\xA1OK!..Codificado clave 3 ", 0));
  EXPECT_TRUE(read_file(f.first).empty());
}

TEST(StageFrame, Stage2ReportsOneLostByte) {
  Fixture f;
  const Bytes data = random_bytes(999, 2);
  write_file(f.first, data);
  f.job.input_size = 1000;
  encode_stage(f.console, f.job, 2, StageTexts{}, f.first, f.second);
  EXPECT_EQ(f.out.str(), f.progress(stages_texts::kProgressEncoding) +
                             completion("\xA1OK!..Codificado clave 2 ", 999) +
                             lost(1) + short_input_reason());
  EXPECT_EQ(read_file(f.second).size(), 999u);
}

TEST(StageFrame, Stage2WithMoreBytesWrapsAs32Bits) {
  Fixture f;
  write_file(f.first, random_bytes(12, 3));
  // The loss is the expected size less the actual one, 10 - 12 = -2, shown as an unsigned 32-bit
  // number: 2^32 - 2 = 4294967294.
  f.job.input_size = 10;
  encode_stage(f.console, f.job, 2, StageTexts{}, f.first, f.second);
  EXPECT_NE(f.out.str().find(lost(4294967294u)), std::string::npos)
      << f.out.str();
}

TEST(StageFrame, MissingInputWorkFileStillEmptiesOutput) {
  Fixture f;
  write_file(f.first, {9, 9, 9});
  // Encoding stage 3 reads the missing second work file.
  encode_stage(f.console, f.job, 3, StageTexts{}, f.first, f.second);
  EXPECT_EQ(f.out.str(), "\n el Archivo " + f.job.source_name + " o " +
                             f.job.destination_name +
                             " no puede Abrirse \n Error no se ha abierto el "
                             "archivo para codificar\n Motivo: no existe\n");
  EXPECT_TRUE(fs::exists(f.first));
  EXPECT_TRUE(read_file(f.first).empty());
  // Decoding stage 4 reads the missing second work file too: its wording.
  std::ostringstream out;
  Console console = make_console(f.in, out);
  commit_destination(
      console, f.job.outcome,
      decode_stage(console, f.job, 4, StageTexts{}, f.first, f.second));
  EXPECT_NE(out.str().find(" Error no se ha abierto el archivo para "
                           "decodificar\n"),
            std::string::npos);
}

// The input is present, so the failure can come only from the absent output. Encoding stage 3 must
// not create it, which the last check confirms.
TEST(StageFrame, MustExistOutputMissingFails) {
  Fixture f;
  write_file(f.second, {1, 2, 3});
  encode_stage(f.console, f.job, 3, StageTexts{}, f.first, f.second);
  EXPECT_NE(f.out.str().find(" no puede Abrirse "), std::string::npos);
  EXPECT_FALSE(fs::exists(f.first));
}

TEST(StageFrame, DecodingStage1OverLongerDestinationWithMessages) {
  Fixture f;
  const Bytes source = random_bytes(3000, 4);
  write_file(f.job.source_name, source);
  encode_stage(f.console, f.job, 1, StageTexts{}, f.first, f.second);
  EXPECT_EQ(f.job.input_size, 3000u);
  write_file(f.job.destination_name, random_bytes(10000, 5));
  std::ostringstream out;
  Console console = make_console(f.in, out);
  commit_destination(
      console, f.job.outcome,
      decode_stage(console, f.job, 1, StageTexts{}, f.first, f.second));
  EXPECT_EQ(read_file(f.job.destination_name), source);
  EXPECT_EQ(out.str(), f.progress(stages_texts::kProgressDecoding) +
                           completion("\xA1OK!..Decodificado clave 1", 3000) +
                           "\nEspere un Momento Porfavor, Borrando Ficheros "
                           "Temporales....\n");
}

// The last stage only leaves the destination pending: the earlier file
// stays until the run commits it, and stays for good when the run was not
// whole or the pending destination is dropped; nothing is left beside it.
TEST(StageFrame, TheDestinationWaitsForTheRunsCommit) {
  const Bytes earlier = random_bytes(100, 6);
  for (const int ending : {0, 1, 2}) {
    Fixture f;
    const Bytes source = random_bytes(500, 7);
    write_file(f.job.source_name, source);
    encode_stage(f.console, f.job, 1, StageTexts{}, f.first, f.second);
    write_file(f.job.destination_name, earlier);
    PendingDestination pending =
        decode_stage(f.console, f.job, 1, StageTexts{}, f.first, f.second);
    ASSERT_TRUE(is_pending(pending)) << ending;
    EXPECT_EQ(read_file(f.job.destination_name), earlier) << ending;
    if (ending == 0) {
      commit_destination(f.console, f.job.outcome, std::move(pending));
      EXPECT_EQ(read_file(f.job.destination_name), source);
    } else if (ending == 1) {
      note_failure(f.job.outcome, RunFailure::incomplete);
      commit_destination(f.console, f.job.outcome, std::move(pending));
      EXPECT_EQ(read_file(f.job.destination_name), earlier);
    } else {
      pending = PendingDestination{};
      EXPECT_EQ(read_file(f.job.destination_name), earlier);
    }
    EXPECT_FALSE(is_pending(pending)) << ending;
    // The source, the first work file and the destination.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.dir.path),
                            fs::directory_iterator()),
              3)
        << ending;
  }
}

TEST(StageFrame, DecodingStage1CreatesAbsentInputAndChecks) {
  Fixture f;
  f.job.input_size = 5;
  commit_destination(
      f.console, f.job.outcome,
      decode_stage(f.console, f.job, 1, StageTexts{}, f.first, f.second));
  EXPECT_TRUE(fs::exists(f.first));
  EXPECT_TRUE(read_file(f.job.destination_name).empty());
  EXPECT_EQ(f.out.str(), f.progress(stages_texts::kProgressDecoding) +
                             completion("\xA1OK!..Decodificado clave 1", 0) +
                             lost(5) + short_input_reason() +
                             "\nEspere un Momento Porfavor, Borrando "
                             "Ficheros Temporales....\n");
}

TEST(StageFrame, DecodingStage2WritesTemporariesNotice) {
  Fixture f;
  write_file(f.second, {1, 2});
  commit_destination(
      f.console, f.job.outcome,
      decode_stage(f.console, f.job, 2, StageTexts{}, f.first, f.second));
  EXPECT_EQ(f.out.str(), f.progress(stages_texts::kProgressDecoding) +
                             completion("\xA1OK!..Decodificado clave 2", 2) +
                             "\nBorrando Ficheros Temporales, Espere un "
                             "Momento Porfavor......\n");
}

// An engine that flips every byte in place.
struct Flip {
  static constexpr bool separate_output = false;
  static constexpr std::size_t unit = 1;
  static constexpr StageHooks hooks{};
  StageStep step(unsigned char* bytes, std::size_t size, std::uint64_t, bool,
                 unsigned char*) const {
    for (std::size_t i = 0; i < size; ++i) bytes[i] ^= 0xFF;
    return {size, bytes, size};
  }
};

// run_stage tells whether the stage read and wrote everything, on each of
// its paths, makes the engine only on the transform path, and ends that
// path with the plan's completion line and size check.
TEST(StageFrame, RunStageTellsWhetherTheStageWasWhole) {
  struct Case {
    const char* what;
    bool input_present;
    StagePath path;
    std::uint64_t expected_extra;  // added to L as the size expected
    bool whole;
    bool transformed;
  };
  const Case cases[] = {
      {"transformed", true, StagePath::transform, 0, true, true},
      {"lost bytes", true, StagePath::transform, 1, false, true},
      {"plain copy", true, StagePath::plain_copy, 0, true, false},
      {"input missing", false, StagePath::transform, 0, false, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    const Bytes data = random_bytes(300, 11);
    if (c.input_present) write_file(f.first, data);
    StagePlan plan;
    plan.files =
        stage_file_spec(f.job, 2, Direction::encoding, f.first, f.second);
    plan.path = c.path;
    plan.progress = stages_texts::kProgressEncoding;
    // The size expected: the run's.
    plan.completion = {
        "hecho", CountedQuantity::input, ExpectedSize::run, {}, {}};
    f.job.input_size = data.size() + c.expected_extra;
    bool transformed = false;
    auto make_engine = [&](const OpenStage&) {
      transformed = true;
      return Flip{};
    };
    const bool whole = run_stage(f.console, f.job, plan, make_engine).whole;
    if (c.transformed) {
      std::string line = completion("hecho", data.size());
      if (c.expected_extra > 0) line += lost(c.expected_extra);
      EXPECT_NE(f.out.str().find(line), std::string::npos) << f.out.str();
    }
    EXPECT_EQ(whole, c.whole) << c.what;
    EXPECT_EQ(is_whole(f.job.outcome), c.whole) << c.what;
    EXPECT_EQ(transformed, c.transformed) << c.what;
    if (c.whole) {
      Bytes expected = data;
      if (c.transformed) {
        for (auto& x : expected) x ^= 0xFF;
      }
      EXPECT_EQ(read_file(f.second), expected) << c.what;
    }
  }
}

// The plain copy over work files the stage opened copies through those very
// files: nothing is opened again by name (a name gone meanwhile is not made
// anew), and the rewritten output keeps only the copy.
TEST(StageFrame, PlainCopyUsesTheWorkFilesOpened) {
  Fixture f;
  const Bytes data = random_bytes(300, 12);
  write_file(f.first, data);
  write_file(f.second, random_bytes(900, 13));  // an earlier stage's data
  OpenStage files(
      f.job, stage_file_spec(f.job, 2, Direction::encoding, f.first, f.second));
  ASSERT_TRUE(open_stage_files(files));
  ASSERT_TRUE(files.rewrite);
  fs::remove(f.first);
  const StageEnd end = plain_copy_path(f.console, files);
  EXPECT_TRUE(end.whole) << f.out.str();
  EXPECT_FALSE(fs::exists(f.first));
  EXPECT_EQ(read_file(f.second), data);
}

TEST(StageFrame, PlainCopyReportsFailedReopen) {
  Fixture f;
  StageFileSpec file_spec;
  file_spec.input_name = f.dir.file("in.bin");
  file_spec.output_name = f.dir.file("no_such_dir/out.bin");
  CipherJob own_job;  // a stage outside a run
  OpenStage files(own_job, file_spec);
  plain_copy_path(f.console, files);
  EXPECT_EQ(f.out.str(),
            "\nerror copiando ficheros\nError Copiando en Disco\n Motivo: no "
            "existe\n");
  EXPECT_TRUE(fs::exists(files.file_spec.input_name));  // created empty
}

// The driver's buffers in these tests: 64 bytes.
constexpr std::size_t kSmallBuffer = 64;

// A stage outside a run from in.bin, holding data, to out.bin, through the
// small buffers.
struct LoneStage {
  Fixture f;
  std::string in = f.dir.file("in.bin");
  std::string out = f.dir.file("out.bin");
  CipherJob own_job;  // a stage outside a run
  OpenStage files{own_job, StageFileSpec{in, out}};
  explicit LoneStage(const Bytes& data) {
    write_file(in, data);
    files.buffer_size = kSmallBuffer;
  }
};

TEST(StageFrame, StreamingChunksAndShrinkingInput) {
  const Bytes data = random_bytes(kSmallBuffer + 1, 6);
  LoneStage lone(data);
  OpenStage& files = lone.files;
  ASSERT_TRUE(open_stage_files(files));
  EXPECT_EQ(files.length, kSmallBuffer + 1);
  // Pretend the file was longer when measured: it shrank meanwhile.
  files.length += 100;
  std::vector<std::pair<std::size_t, std::uint64_t>> chunks;
  const std::uint64_t written = stream_stage(
      files, [&](unsigned char* bytes, std::size_t size, std::uint64_t offset) {
        chunks.emplace_back(size, offset);
        for (std::size_t i = 0; i < size; ++i) bytes[i] ^= 0x5A;
      });
  close_stage_files(files);
  EXPECT_EQ(written, kSmallBuffer + 1);
  EXPECT_FALSE(is_whole(files.outcome));
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0], std::make_pair(kSmallBuffer, std::uint64_t{0}));
  EXPECT_EQ(chunks[1],
            std::make_pair(std::size_t{1}, std::uint64_t{kSmallBuffer}));
  Bytes expected = data;
  for (auto& x : expected) x ^= 0x5A;
  EXPECT_EQ(read_file(lone.out), expected);
}

// An engine that takes whole groups of seven bytes, each reversed into the
// driver's output buffer; the bytes of a group cut by the buffer's end are
// carried to the next step, and at the end what is left passes unchanged.
struct GroupReverser {
  static constexpr bool separate_output = true;
  static constexpr std::size_t unit = 1;
  static constexpr StageHooks hooks{};
  std::vector<std::tuple<std::uint64_t, std::size_t, bool>> steps;
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t offset,
                 bool at_end, unsigned char* out) {
    steps.emplace_back(offset, size, at_end);
    // Rounds down to whole groups: 64 gives 63, and 13 gives 7.
    const std::size_t whole = size / 7 * 7;
    for (std::size_t i = 0; i < whole; i += 7) {
      for (std::size_t k = 0; k < 7; ++k) out[i + k] = data[i + 6 - k];
    }
    // Before the end the cut group is reported as not taken, and the copy below then covers an
    // empty range. At the end everything is taken and the copy passes the remainder on. A step
    // before the end needs at least seven bytes, or it would take nothing.
    const std::size_t used = at_end ? size : whole;
    std::copy(data + whole, data + used, out + whole);
    return {used, out, used};
  }
};

TEST(StageFrame, DriverCarriesWhatTheEngineLeaves) {
  const std::size_t length = kSmallBuffer + 12;
  const Bytes data = random_bytes(length, 8);
  LoneStage lone(data);
  OpenStage& files = lone.files;
  ASSERT_TRUE(open_stage_files(files));
  GroupReverser reverser;
  const StageStream stream = drive_stage(files, reverser);
  close_stage_files(files);
  EXPECT_TRUE(stream.complete);
  EXPECT_EQ(stream.written, length);
  // 64 bytes are 9 groups and 1 byte; that byte comes first in the second
  // step, with the last 12 bytes: one more group and 6 bytes as they are.
  const std::size_t first_used = kSmallBuffer / 7 * 7;
  using Step = std::tuple<std::uint64_t, std::size_t, bool>;
  ASSERT_EQ(reverser.steps.size(), 2u);
  EXPECT_EQ(reverser.steps[0], Step(0, kSmallBuffer, false));
  EXPECT_EQ(reverser.steps[1], Step(first_used, length - first_used, true));
  Bytes expected = data;
  for (std::size_t i = 0; i + 7 <= length; i += 7) {
    std::reverse(expected.begin() + static_cast<std::ptrdiff_t>(i),
                 expected.begin() + static_cast<std::ptrdiff_t>(i + 7));
  }
  EXPECT_EQ(read_file(lone.out), expected);
}

// Takes a share of each step that follows a fixed pattern (all of it at the
// end), so it carries anything from nothing to almost a whole buffer; with
// its own read, which the driver must use.
struct PatternTaker {
  static constexpr bool separate_output = false;
  static constexpr std::size_t unit = 1;
  static constexpr StageHooks hooks{.read = true};
  std::vector<std::tuple<std::uint64_t, std::size_t, bool>> steps;
  std::size_t reads = 0;
  std::size_t read(std::FILE* input, unsigned char* data, std::size_t size) {
    ++reads;
    return read_fully(input, data, size);
  }
  static std::size_t share(std::size_t step, std::size_t size, bool at_end) {
    static constexpr std::size_t kPercent[] = {100, 40, 99, 5, 60, 0, 100, 1};
    if (at_end) return size;
    const std::size_t taken = size * kPercent[step % 8] / 100;
    // Never nothing of a full buffer.
    return taken == 0 && size >= kSmallBuffer ? 1 : taken;
  }
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t offset,
                 bool at_end, unsigned char*) {
    const std::size_t used = share(steps.size(), size, at_end);
    steps.emplace_back(offset, size, at_end);
    return {used, data, used};
  }
};

// The engine contract the driver states: a step, where it writes, its unit;
// reading its input itself is optional. A record without a unit is no
// engine, and one whose step gives no StageStep is none either.
struct NoUnit {
  static constexpr bool separate_output = false;
  StageStep step(unsigned char*, std::size_t, std::uint64_t, bool,
                 unsigned char*);
};
struct StepGivesCount {
  static constexpr bool separate_output = false;
  static constexpr std::size_t unit = 1;
  std::size_t step(unsigned char*, std::size_t, std::uint64_t, bool,
                   unsigned char*);
};
static_assert(StageEngine<GroupReverser> && StageEngine<PatternTaker>);
static_assert(!StageEngine<NoUnit> && !StageEngine<StepGivesCount>);
static_assert(ReadsItsInput<PatternTaker> && !ReadsItsInput<GroupReverser>);

TEST(StageFrame, DriverHandsTheCarriedBytesAndAsManyMoreAsFit) {
  // Each step: the carried bytes and as many more as fit the buffer.
  const auto in_turn = [](std::uint64_t length) {
    std::vector<std::tuple<std::uint64_t, std::size_t, bool>> steps;
    std::uint64_t read = 0, taken = 0;
    std::size_t carry = 0;
    for (;;) {
      const std::size_t got = static_cast<std::size_t>(
          std::min<std::uint64_t>(length - read, kSmallBuffer - carry));
      read += got;
      const bool at_end = read == length;
      const std::size_t available = carry + got;
      if (available == 0) break;
      const std::size_t used =
          PatternTaker::share(steps.size(), available, at_end);
      steps.emplace_back(taken, available, at_end);
      carry = available - used;
      taken += used;
      if (at_end || (used == 0 && got == 0)) break;
    }
    return steps;
  };
  for (std::size_t length : {kSmallBuffer + 1, 2 * kSmallBuffer,
                             5 * kSmallBuffer + 3, std::size_t{3000}}) {
    const Bytes data = random_bytes(length, static_cast<unsigned>(length));
    LoneStage lone(data);
    OpenStage& files = lone.files;
    ASSERT_TRUE(open_stage_files(files));
    PatternTaker taker;
    const StageStream stream = drive_stage(files, taker);
    close_stage_files(files);
    EXPECT_TRUE(stream.complete) << length;
    EXPECT_EQ(stream.written, length);
    EXPECT_EQ(taker.steps, in_turn(length)) << length;
    EXPECT_GT(taker.reads, 1u) << length;
    // Every byte once, in order: the carried bytes were put in front of
    // the new ones.
    EXPECT_EQ(read_file(lone.out), data) << length;
  }
}

TEST(StageFrame, FailedWriteIsReportedAsLostBytes) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  Fixture f;
  write_file(f.first, random_bytes(4096, 7));
  f.job.input_size = 4096;
  // Encoding stage 2 writes the second work file: here a full device.
  encode_stage(f.console, f.job, 2, StageTexts{}, f.first, "/dev/full");
  // No completion line: its count would pass a failed output off as done.
  // The device says why: it is full.
  const std::string full = "\n Motivo: el disco esta lleno\n";
  EXPECT_EQ(f.out.str(),
            f.progress(stages_texts::kProgressEncoding) + lost(4096) + full);
  // A stage without the byte-count check still reports the short output.
  std::ostringstream out;
  Console console = make_console(f.in, out);
  commit_destination(
      console, f.job.outcome,
      decode_stage(console, f.job, 3, StageTexts{}, f.first, "/dev/full"));
  EXPECT_EQ(out.str(),
            f.progress(stages_texts::kProgressDecoding) + lost(4096) + full);
}

TEST(StageFrame, FileRoundTripsThroughAllSubstitutionStages) {
  // Around the buffer's length, and one longer than a keystream slice.
  const std::size_t sizes[] = {0,
                               1,
                               kSmallBuffer - 1,
                               kSmallBuffer,
                               kSmallBuffer + 1,
                               3 * kSmallBuffer + 7,
                               20000};
  unsigned seed = 10;
  for (std::size_t size : sizes) {
    Fixture f;
    f.job.buffer_size = kSmallBuffer;
    const Bytes source = random_bytes(size, seed++);
    write_file(f.job.source_name, source);
    write_file(f.second, {});
    PersonalisationTexts personal;
    personal[3] = std::string("texto propio");
    personal[9] = std::string("B de nueve con mas de veintiun caracteres");
    for (int stage = 1; stage <= 10; ++stage) {
      encode_stage(f.console, f.job, stage, texts_for_stage(personal, stage),
                   f.first, f.second);
    }
    // Stage 10 wrote the second work file.
    const Bytes encoded = read_file(f.second);
    ASSERT_EQ(encoded.size(), size);
    if (size > 16) {
      EXPECT_NE(encoded, source);
    }
    for (int stage = 10; stage >= 1; --stage) {
      commit_destination(
          f.console, f.job.outcome,
          decode_stage(f.console, f.job, stage,
                       texts_for_stage(personal, stage), f.first, f.second));
    }
    EXPECT_EQ(read_file(f.job.destination_name), source) << size;
    EXPECT_EQ(f.out.str().find("PERDIDO"), std::string::npos);
  }
}

TEST(StageDispatch, TextsForStage) {
  PersonalisationTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Each text carries its slot number, so a result shows which slot it came from.
    texts[i] = "t" + std::to_string(i);
  }
  // Slot 10 is emptied, yet stage 10 below still gets three texts: it starts at slot 11 and skips
  // this one.
  texts[10].reset();
  // Stages 1 to 8 take one text each, from the slot one below their number, and leave the other
  // two places empty.
  for (int stage = 1; stage <= 8; ++stage) {
    const StageTexts t = texts_for_stage(texts, stage);
    EXPECT_EQ(t[0], "t" + std::to_string(stage - 1));
    EXPECT_FALSE(t[1].has_value());
    EXPECT_FALSE(t[2].has_value());
  }
  const StageTexts nine = texts_for_stage(texts, 9);
  EXPECT_EQ(nine[0], "t8");
  EXPECT_EQ(nine[1], "t9");
  EXPECT_FALSE(nine[2].has_value());
  const StageTexts ten = texts_for_stage(texts, 10);
  EXPECT_EQ(ten[0], "t11");
  EXPECT_EQ(ten[1], "t12");
  EXPECT_EQ(ten[2], "t13");
  // Stage 11 has no slots, so all its places must be empty.
  for (const auto& t : texts_for_stage(texts, 11)) EXPECT_FALSE(t.has_value());
}

}  // namespace

}  // namespace tarvosen
