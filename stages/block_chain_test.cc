// Stages 11 to 22 in a row, as the runs call them: encoding moves the data
// between the two work files and decoding brings it back, with input_size
// handed from stage to stage and no lost-byte warning on the way.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "keybook/master_key.h"
#include "stages/block_test_support.h"
#include "stages/stage_families.h"
#include "stages/stages.h"

namespace tarvosen {

namespace {

using block_test::Bytes;
using block_test::StageRig;

void encode_chain(StageRig& rig) {
  encode_stage(rig.console, rig.job, 11, StageTexts{}, rig.first, rig.second);
  encode_stage(rig.console, rig.job, 12, StageTexts{}, rig.first, rig.second);
  for (int stage = 13; stage <= 22; ++stage) {
    encode_stage(rig.console, rig.job, stage, StageTexts{}, rig.first,
                 rig.second);
  }
}

void decode_chain(StageRig& rig) {
  for (int stage = 22; stage >= 13; --stage) {
    decode_stage(rig.console, rig.job, stage, StageTexts{}, rig.first,
                 rig.second);
  }
  decode_stage(rig.console, rig.job, 12, StageTexts{}, rig.first, rig.second);
  decode_stage(rig.console, rig.job, 11, StageTexts{}, rig.first, rig.second);
}

TEST(BlockStageChain, EncodingThenDecodingRestoresTheFile) {
  std::mt19937_64 engine(2024);
  // Buffers of 1 KiB (the longest column block fits one).
  const std::size_t lengths[] = {0, 1, 299, 4096, 3 * 1024 + 333};
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    StageRig rig;
    rig.job.buffer_size = 1024;
    MasterKey& key = rig.job.active_key.key;
    for (int k = 1; k <= 10; ++k) {
      std::string text(6 + engine() % 59, ' ');
      for (char& ch : text) ch = static_cast<char>(32 + engine() % 95);
      user_key(key, k) = text;
    }
    key.fattening = 3.11117;    // blocks of 10, 3 fillers
    key.disorder = 1.23456789;  // blocks of 300 rotated by 151
    key.disorder_sign = 0;
    key.disorder_point = 1;
    const Bytes in = block_test::random_bytes(length, length + 5);
    block_test::write_file(rig.second, in);
    block_test::write_file(rig.first, Bytes());

    encode_chain(rig);
    const std::uint64_t fattened = length + length / 10 * 3;
    EXPECT_EQ(rig.job.input_size, fattened);
    const Bytes encoded = block_test::read_file(rig.second);
    EXPECT_EQ(encoded.size(), fattened);
    if (length > 100) {
      EXPECT_NE(encoded, in);
    }

    decode_chain(rig);
    EXPECT_TRUE(block_test::read_file(rig.second) == in);
    EXPECT_EQ(rig.job.input_size, length);
    const std::string messages = rig.take_output();
    EXPECT_EQ(messages.find("SE HAN PERDIDO"), std::string::npos);
    EXPECT_EQ(messages.find("no puede Abrirse"), std::string::npos);
  }
}

// Each of stages 11 to 22 leaves its file unchanged exactly when the key
// book's condition says it copies (stage_is_plain_copy), the condition the
// field input, the selection and the runs name a key by.
TEST(BlockStageChain, EachStageCopiesExactlyWhenTheKeyBookSaysSo) {
  MasterKey copying;
  copying.fattening = 1230000000;
  copying.disorder = 3140000000.01;
  copying.disorder_point = 1;
  MasterKey numbers = copying;
  numbers.fattening = 1234500000;
  numbers.disorder = 1234567890.01;
  MasterKey short_and_long = copying;
  short_and_long.key3 = "cinco";
  short_and_long.key8 = "seis.6";
  short_and_long.key10 = "una clave bastante larga";
  const MasterKey keys[] = {copying, numbers, short_and_long};
  const Bytes in = block_test::random_bytes(4096, 77);
  int transforming = 0;
  for (const MasterKey& key : keys) {
    for (int stage = 11; stage <= 22; ++stage) {
      SCOPED_TRACE(stage);
      StageRig rig;
      rig.job.active_key.key = key;
      rig.job.input_size = in.size();
      // Odd stages read the second work file, even ones the first.
      const std::string& input = stage % 2 == 1 ? rig.second : rig.first;
      const std::string& output = stage % 2 == 1 ? rig.first : rig.second;
      block_test::write_file(input, in);
      block_test::write_file(output, Bytes());
      encode_stage(rig.console, rig.job, stage, StageTexts{}, rig.first,
                   rig.second);
      const bool copied = block_test::read_file(output) == in;
      EXPECT_EQ(copied, stage_is_plain_copy(key, stage));
      if (!copied) ++transforming;
    }
  }
  // Stages 11 and 12 under the numbers; 20 and 22 under the keys (key3 of
  // five characters leaves stage 15 a copy).
  EXPECT_EQ(transforming, 4);
}

}  // namespace

}  // namespace tarvosen
