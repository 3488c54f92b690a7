// The encoded format pinned: every stage, in both directions, against the
// vectors of stages/testdata/ (one file per stage, written once by
// stage_vectors_writer from the stages of that day). Encoding a vector's
// input must give its output byte for byte, and decoding the output must
// give the input, so a file encoded then still decodes now. The stages run
// on the memory file system.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "stages/stage_models_test_support.h"
#include "stages/stage_vectors_test_support.h"

namespace tarvosen {

namespace {

using stage_vectors::Bytes;
using stage_vectors::StageVector;

std::string vector_file(int stage) {
  char name[32];
  std::snprintf(name, sizeof name, "/stage_%02d.txt", stage);
  return std::string(TARVOSEN_STAGE_VECTORS) + name;
}

// The vectors of one stage's file; a failure when it cannot be read whole.
std::vector<StageVector> load(int stage) {
  std::ifstream in(vector_file(stage), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  int file_stage = 0;
  std::vector<StageVector> vectors;
  std::string error;
  EXPECT_FALSE(text.empty()) << vector_file(stage);
  EXPECT_TRUE(stage_vectors::parse_vectors(text, file_stage, vectors, error))
      << vector_file(stage) << ": " << error;
  EXPECT_EQ(file_stage, stage) << vector_file(stage);
  return vectors;
}

std::string hex(const Bytes& bytes) {
  std::string text;
  for (const unsigned char b : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X ", b);
    text += pair;
  }
  return text;
}

TEST(StageVectors, EveryStageEncodesAndDecodesItsVectors) {
  for (int stage = 1; stage <= 23; ++stage) {
    const std::vector<StageVector> vectors = load(stage);
    EXPECT_GE(vectors.size(), 3u) << "stage " << stage;
    for (const StageVector& v : vectors) {
      SCOPED_TRACE("stage " + std::to_string(stage) + ": " + v.title);
      const stage_vectors::StageRun encoded = stage_vectors::run_vector_stage(
          stage, Direction::encoding, v, v.input);
      EXPECT_TRUE(encoded.written) << encoded.messages;
      EXPECT_EQ(hex(encoded.output), hex(v.output)) << encoded.messages;
      const stage_vectors::StageRun decoded = stage_vectors::run_vector_stage(
          stage, Direction::decoding, v, v.output);
      EXPECT_TRUE(decoded.written) << decoded.messages;
      EXPECT_EQ(hex(decoded.output), hex(v.input)) << decoded.messages;
    }
  }
}

// The vectors were written by the stages themselves; the byte-wise models,
// written from the stage descriptions, must give each one too: the model of
// the input is the output, and the model of decoding the output is the
// input, for every stage that has a model (1 .. 22; stage 23's worked
// examples follow). A column-block key the description leaves open (a part
// of negative length) has no model.
TEST(StageVectors, TheModelsGiveEveryVector) {
  int left_open = 0;
  for (int stage = 1; stage <= 22; ++stage) {
    int modelled = 0;
    for (const StageVector& v : load(stage)) {
      SCOPED_TRACE("stage " + std::to_string(stage) + ": " + v.title);
      std::optional<Bytes> encoded;
      std::optional<Bytes> decoded;
      if (stage <= 10) {
        encoded = stage_models::substitution_stage_model(
            v.key, stage, v.texts, Direction::encoding, v.input);
        decoded = stage_models::substitution_stage_model(
            v.key, stage, v.texts, Direction::decoding, v.output);
      } else if (stage == 11) {
        encoded = stage_models::fattening_stage_model(
            v.key, Direction::encoding, v.clock, v.input);
        decoded = stage_models::fattening_stage_model(
            v.key, Direction::decoding, v.clock, v.output);
      } else if (stage == 12) {
        encoded = stage_models::disorder_stage_model(v.key, Direction::encoding,
                                                     v.input);
        decoded = stage_models::disorder_stage_model(v.key, Direction::decoding,
                                                     v.output);
      } else {
        encoded = stage_models::column_stage_model(
            v.key, stage, Direction::encoding, v.input);
        decoded = stage_models::column_stage_model(
            v.key, stage, Direction::decoding, v.output);
      }
      if (!encoded || !decoded) {
        ++left_open;
        continue;
      }
      ++modelled;
      EXPECT_EQ(hex(*encoded), hex(v.output));
      EXPECT_EQ(hex(*decoded), hex(v.input));
    }
    EXPECT_GE(modelled, 3) << "stage " << stage;
  }
  // Only the odd column-block keys kept for the stages' own treatment.
  EXPECT_LE(left_open, 2);
}

// The vectors hold the confirmation stage's two worked examples: fattening
// digits 1230000000, disorder digits 3140000000.
TEST(StageVectors, ConfirmationExamplesArePinned) {
  struct Example {
    Bytes input, confirmation, output;
  };
  const Example examples[] = {
      {{0x41, 0x41}, {0x10, 0x10, 0x10}, {0x4F, 0x52}},
      {{0x41, 0x41, 0x41}, {0x10}, {0x53, 0x3F, 0x41}},
  };
  const std::vector<StageVector> vectors = load(23);
  for (const Example& example : examples) {
    bool found = false;
    for (const StageVector& v : vectors) {
      found = found || (v.input == example.input && v.confirmation &&
                        *v.confirmation == example.confirmation &&
                        v.output == example.output && v.key.fattening == 123 &&
                        v.key.disorder == 3.14);
    }
    EXPECT_TRUE(found) << hex(example.input) << "with "
                       << hex(example.confirmation);
  }
}

// The reader refuses what is not a whole vector file, so that a damaged
// file fails the test above instead of passing with fewer vectors.
TEST(StageVectors, ReaderRefusesDamagedFiles) {
  const std::string good =
      "stage 12\n"
      "vector v\nname \"n\"\n"
      "key1  \"a\"\nkey2  \"\"\nkey3  \"\"\nkey4  \"\"\nkey5  \"\"\n"
      "key6  \"\"\nkey7  \"\"\nkey8  \"\"\nkey9  \"\"\nkey10 \"\\x09\"\n"
      "fattening 123\ndisorder -3.5\nsign 1\npoint 1\n"
      "input 2 bytes\n  01 02\noutput 2 bytes\n  02 01\nend\n";
  int stage = 0;
  std::vector<StageVector> vectors;
  std::string error;
  ASSERT_TRUE(stage_vectors::parse_vectors(good, stage, vectors, error))
      << error;
  ASSERT_EQ(vectors.size(), 1u);
  EXPECT_EQ(vectors[0].key.key10, "\t");
  EXPECT_EQ(vectors[0].key.disorder, -3.5);
  EXPECT_EQ(vectors[0].key.disorder_sign, 1);
  EXPECT_EQ(vectors[0].output, (Bytes{0x02, 0x01}));

  struct Damage {
    const char* what;
    std::string find, replace;
  };
  const Damage damages[] = {
      {"a byte count that is wrong", "input 2 bytes", "input 3 bytes"},
      {"a missing field", "point 1\n", ""},
      {"a field twice", "point 1\n", "point 1\npoint 1\n"},
      {"a field the stage does not read", "point 1\n", "point 1\nclock 5\n"},
      {"no end", "end\n", ""},
      {"a bad byte", "  02 01", "  02 0G"},
      {"a bad escape", "\\x09", "\\q"},
      {"another first line", "stage 12", "stage 24"},
  };
  for (const Damage& damage : damages) {
    std::string text = good;
    const std::size_t at = text.find(damage.find);
    ASSERT_NE(at, std::string::npos) << damage.what;
    text.replace(at, damage.find.size(), damage.replace);
    EXPECT_FALSE(stage_vectors::parse_vectors(text, stage, vectors, error))
        << damage.what;
  }
}

// What the writer writes, the reader reads back unchanged.
TEST(StageVectors, WrittenVectorsReadBack) {
  StageVector v;
  v.title = "a title with \"quotes\"";
  v.key.name = "n\xF1";
  v.key.key3 = "a\\b\"c";
  v.key.fattening = 56789.12345;
  v.key.disorder = -0.000123456789;
  v.confirmation = Bytes{};
  v.input = Bytes(40, 0xAB);
  v.output = Bytes{0x00};
  const std::string text = "stage 23\n" + stage_vectors::format_vector(23, v);
  int stage = 0;
  std::vector<StageVector> vectors;
  std::string error;
  ASSERT_TRUE(stage_vectors::parse_vectors(text, stage, vectors, error))
      << error << "\n"
      << text;
  ASSERT_EQ(vectors.size(), 1u);
  const StageVector& back = vectors[0];
  EXPECT_EQ(back.title, v.title);
  EXPECT_EQ(back.key.name, v.key.name);
  EXPECT_EQ(back.key.key3, v.key.key3);
  EXPECT_EQ(back.key.fattening, v.key.fattening);
  EXPECT_EQ(back.key.disorder, v.key.disorder);
  ASSERT_TRUE(back.confirmation.has_value());
  EXPECT_TRUE(back.confirmation->empty());
  EXPECT_EQ(back.input, v.input);
  EXPECT_EQ(back.output, v.output);
}

}  // namespace

}  // namespace tarvosen
