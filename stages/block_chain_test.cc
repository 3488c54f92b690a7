// Stages 11 to 22 in a row, as the runs call them: encoding moves the data
// between the two work files and decoding brings it back, with input_size
// handed from stage to stage and no lost-byte warning on the way.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "keybook/master_key.h"
#include "stages/block_stages.h"
#include "stages/block_test_support.h"

namespace {

using block_test::Bytes;
using block_test::StageRig;

void encode_chain(StageRig& rig) {
  encode_stage_11(rig.console, rig.job, rig.first, rig.second);
  encode_stage_12(rig.console, rig.job, rig.first, rig.second);
  for (int stage = 13; stage <= 22; ++stage) {
    encode_column_block_stage(rig.console, rig.job, stage, rig.first,
                              rig.second);
  }
}

void decode_chain(StageRig& rig) {
  for (int stage = 22; stage >= 13; --stage) {
    decode_column_block_stage(rig.console, rig.job, stage, rig.first,
                              rig.second);
  }
  decode_stage_12(rig.console, rig.job, rig.first, rig.second);
  decode_stage_11(rig.console, rig.job, rig.first, rig.second);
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

}  // namespace
