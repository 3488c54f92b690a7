#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "stages/block_test_support.h"
#include "stages/stages.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace {

namespace fs = std::filesystem;
using block_test::Bytes;
using block_test::read_file;
using block_test::TempDir;
using block_test::write_file;

using block_test::random_bytes;

struct Fixture {
  TempDir dir;
  CipherJob job;
  std::string second = dir.file("second.tmp");
  std::string confirmation = dir.file("conf.bin");
  Fixture() {
    job.source_name = dir.file("fuente.bin");
    job.source_path = job.source_name;
    job.destination_name = dir.file("destino.bin");
    job.destination_path = job.destination_name;
    job.active_key.key.fattening = 123;  // digits 1230000000
    job.active_key.key.disorder = 3.14;  // digits 3140000000
  }
  // Batch encoding of `input` (as the second work file) with the
  // confirmation bytes; returns the destination.
  Bytes encode(const Bytes& input, const Bytes& confirmation_bytes,
               std::string* messages = nullptr) {
    write_file(second, input);
    write_file(confirmation, confirmation_bytes);
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    commit_destination(console, job.outcome,
                       run_confirmation_stage(
                           console, job, Direction::encoding,
                           std::optional<std::string>(confirmation), second));
    if (messages != nullptr) *messages = out.str();
    return read_file(job.destination_name);
  }
  Bytes decode(const Bytes& encoded, const Bytes& confirmation_bytes) {
    write_file(job.source_name, encoded);
    write_file(confirmation, confirmation_bytes);
    std::istringstream in;
    std::ostringstream out;
    Console console = make_console(in, out);
    commit_destination(console, job.outcome,
                       run_confirmation_stage(
                           console, job, Direction::decoding,
                           std::optional<std::string>(confirmation), second));
    return read_file(second);
  }
};

TEST(ConfirmationStage, WorkedExamples) {
  struct Case {
    Bytes input;
    Bytes confirmation;
    Bytes expected;
  };
  // Each output byte is the input byte plus the confirmation byte plus a digit term, modulo 256.
  // The long case subtracts the disorder digit from the fattening digit, the short case does the
  // reverse. In the second row 255 stands in once the single confirmation byte is used up, so byte
  // 1 is 0x41 + 0xFF - 1 = 0x13F, kept as 0x3F.
  const Case cases[] = {
      // Long case: digit terms 1 - 3 = -2 and 2 - 1 = 1.
      {{0x41, 0x41}, {0x10, 0x10, 0x10}, {0x4F, 0x52}},
      // Short case: terms 2, -1, 1; confirmation bytes 10, FF, FF.
      {{0x41, 0x41, 0x41}, {0x10}, {0x53, 0x3F, 0x41}},
      // Empty confirmation file: short case, 255 at every byte; terms
      // 3 - 1 = 2, 1 - 2 = -1.
      {{0x00, 0x00}, {}, {0x01, 0xFE}},
      // As long as the input: long case, terms -2 and 1.
      {{0x00, 0x00}, {0x01, 0x02}, {0xFF, 0x03}},
      // Empty input: empty output.
      {{}, {0x10}, {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::string messages;
    EXPECT_EQ(f.encode(c.input, c.confirmation, &messages), c.expected);
    EXPECT_EQ(messages, "");  // silent on success
    EXPECT_EQ(f.job.input_size, c.input.size());
    EXPECT_EQ(f.decode(c.expected, c.confirmation), c.input);
  }
}

TEST(ConfirmationStage, RoundTripsAcrossLengths) {
  // Through buffers of 64 bytes: lengths around one buffer and several.
  constexpr std::size_t kBuffer = 64;
  const std::size_t sizes[] = {0,           1,       9,           10,  11,
                               kBuffer - 1, kBuffer, kBuffer + 1, 2500};
  unsigned seed = 1;
  for (std::size_t input_size : sizes) {
    for (std::size_t conf_size :
         {std::size_t{0}, input_size / 2, input_size, input_size + 3}) {
      Fixture f;
      f.job.buffer_size = kBuffer;
      f.job.active_key.key.fattening = 9876.54321;
      f.job.active_key.key.disorder = -0.000123456789;
      const Bytes input = random_bytes(input_size, seed++);
      const Bytes conf = random_bytes(conf_size, seed++);
      const Bytes encoded = f.encode(input, conf);
      ASSERT_EQ(encoded.size(), input.size());
      EXPECT_EQ(f.decode(encoded, conf), input)
          << input_size << " / " << conf_size;
      if (input_size > 20) {
        Bytes other = conf;
        if (other.empty()) other.push_back(1);
        other[0] ^= 1;
        EXPECT_NE(f.decode(encoded, other), input);
      }
    }
  }
}

TEST(ConfirmationStage, BatchWithoutUsableFileCopiesUnchanged) {
  Fixture f;
  const Bytes input = random_bytes(100, 3);
  write_file(f.second, input);
  write_file(f.job.destination_name, random_bytes(500, 4));  // longer
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  commit_destination(
      console, f.job.outcome,
      run_confirmation_stage(console, f.job, Direction::encoding,
                             std::optional<std::string>(), f.second));
  EXPECT_EQ(read_file(f.job.destination_name), input);
  EXPECT_EQ(out.str(), stages_texts::kConfirmDeclined);
  std::ostringstream out2;
  Console console2 = make_console(in, out2);
  commit_destination(
      console2, f.job.outcome,
      run_confirmation_stage(console2, f.job, Direction::encoding,
                             std::optional<std::string>(f.dir.file("missing")),
                             f.second));
  EXPECT_EQ(read_file(f.job.destination_name), input);
  EXPECT_EQ(out2.str(), stages_texts::kConfirmDeclined);
  EXPECT_TRUE(in.str().empty());
}

TEST(ConfirmationStage, ConfirmedEncodingReplacesLongerDestination) {
  Fixture f;
  write_file(f.job.destination_name, random_bytes(500, 5));
  EXPECT_EQ(f.encode({0x41, 0x41}, {0x10, 0x10, 0x10}), (Bytes{0x4F, 0x52}));
}

TEST(ConfirmationStage, ConfirmedPathReportsMissingInput) {
  Fixture f;
  write_file(f.confirmation, {1, 2, 3});
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  commit_destination(console, f.job.outcome,
                     run_confirmation_stage(
                         console, f.job, Direction::decoding,
                         std::optional<std::string>(f.confirmation), f.second));
  EXPECT_EQ(out.str(), "\n el Archivo " + f.job.source_name + " o " +
                           f.job.destination_name +
                           " no puede Abrirse \n Error no se ha abierto el "
                           "archivo para decodificar\n Motivo: no existe\n");
}

}  // namespace

}  // namespace tarvosen
