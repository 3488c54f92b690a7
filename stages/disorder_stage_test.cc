// Disorder stage: plan, block rotation, the file form with its messages,
// small and large blocks across buffer boundaries.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "keybook/ten_digit_form.h"
#include "stages/block_engines.h"
#include "stages/block_test_support.h"
#include "stages/stage_families.h"
#include "stages/stages.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace {

using block_test::Bytes;
using block_test::StageRig;

// Runs the in-memory engine into a fresh buffer of the same length, as this stage moves bytes
// without adding or dropping them. The direction is held in the plan's rotation, so the same
// helper serves for encoding and decoding.
Bytes transform(const Bytes& in, const DisorderPlan& plan) {
  Bytes out(in.size());
  disorder_transform(in.data(), out.data(), in.size(), plan);
  return out;
}

// The rows pin how a ten-digit string becomes a plan. The half length h is the point times the
// product of d0 to d4, plus the sum of d5 to d9; with sign 1, d4 is left out of the product. For
// 1234567890 and point 1 that is 1 * 120 + 30 = 150; with sign 1 and point -1 it is -24 + 30 = 6.
TEST(DisorderPlan, WorkedExamples) {
  struct Case {
    const char* digits;
    std::int32_t sign;
    std::int32_t point;
    std::uint64_t size;
    bool plain;
    std::int32_t half;
    std::uint64_t blocks;
    std::uint64_t encoding_rotation;
    std::uint64_t decoding_rotation;
  };
  // A block is 2 * h bytes and only whole blocks count: 1000 / 300 = 3, 1000 / 12 = 83. The
  // encoding rotation is h + d0, here 150 + 1 = 151, but plain h in the row where d0 equals h = 9.
  // A zero product leaves h at 0, even where the digit sum is not 0.
  const Case cases[] = {
      {"1234567890", 0, 1, 1000, false, 150, 3, 151, 149},
      {"1234567890", 1, -1, 1000, false, 6, 83, 7, 5},
      {"9111100000", 1, 1, 1000, false, 9, 55, 9, 9},
      {"3140000000", 0, 1, 1000, true, 0, 0, 0, 0},
      {"1234567890", 0, 0, 1000, true, 0, 0, 0, 0},  // point 0
      {"1234067890", 0, 1, 1000, true, 0, 0, 0, 0},  // d4 = 0, positive
      {"1234067890", 1, 1, 1000, false, 24 + 30, 9, 55, 53},  // d4 unused
      {"1234567890", 0, 1, 299, false, 150, 0, 151, 149},     // h > N / 2
      {"1234567890", 0, 1, 300, false, 150, 1, 151, 149},
      {"1234567890", 0, 1, 0, false, 150, 0, 151, 149},
      {"9999900000", 1, -9, 1000, false, -59049, 0, 0, 0},  // h < 0
      {"1111110000", 0, -1, 1000, false, 0, 0, 0, 0},       // h = 0
      {"1111150000", 0, -1, 1000, false, 4, 125, 5, 3},
      {"9999999999", 0, 99, 100000000, false, 99 * 59049 + 45, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.digits) + " " + std::to_string(c.point));
    const DisorderPlan enc =
        disorder_plan(c.digits, c.sign, c.point, c.size, Direction::encoding);
    const DisorderPlan dec =
        disorder_plan(c.digits, c.sign, c.point, c.size, Direction::decoding);
    EXPECT_EQ(enc.plain_copy, c.plain);
    EXPECT_EQ(enc.half, c.half);
    EXPECT_EQ(enc.blocks, c.blocks);
    EXPECT_EQ(dec.blocks, c.blocks);
    // A zero in the table means that the rotation is not checked. This covers the plain copies and
    // the rows with h <= 0, and also the last row, which does have blocks.
    if (c.encoding_rotation != 0) {
      EXPECT_EQ(enc.rotation, c.encoding_rotation);
      EXPECT_EQ(dec.rotation, c.decoding_rotation);
      // Decoding undoes encoding only if both rotations add up to one whole block: 151 + 149 =
      // 300, or 7 + 5 = 12.
      EXPECT_EQ(enc.rotation + dec.rotation, enc.block_length);
    }
  }
}

TEST(DisorderEngine, BlocksOf300RotatedBy151) {
  const Bytes in = block_test::random_bytes(1000, 4);
  const DisorderPlan plan =
      disorder_plan("1234567890", 0, 1, in.size(), Direction::encoding);
  const Bytes out = transform(in, plan);
  for (std::size_t block = 0; block < 3; ++block) {
    for (std::size_t j = 0; j < 300; ++j) {
      // Each byte comes from 151 places further on in its own block, wrapping at the block's end:
      // output 0 takes input 151 and output 149 takes input 0.
      ASSERT_EQ(out[block * 300 + j], in[block * 300 + (j + 151) % 300]);
    }
  }
  // Three blocks cover 900 bytes. The last 100 cannot fill a block and must stay where they are.
  EXPECT_TRUE(std::equal(in.begin() + 900, in.end(), out.begin() + 900));
  EXPECT_EQ(transform(out, disorder_plan("1234567890", 0, 1, in.size(),
                                         Direction::decoding)),
            in);
}

// With h = 6 and a rotation of 7, each 12-byte block starts with its eighth byte: 07 to 0b, then
// 00 to 06. The 83 blocks take 996 bytes, so the tail holds 996 to 999 modulo 256, which is e4 to
// e7.
TEST(DisorderEngine, TwelveByteBlocksAndAFourByteTail) {
  const Bytes in = block_test::counting_bytes(1000);
  const Bytes out = transform(
      in, disorder_plan("1234567890", 1, -1, in.size(), Direction::encoding));
  // Pinned: the first two blocks and the tail.
  EXPECT_EQ(block_test::hex(Bytes(out.begin(), out.begin() + 24)),
            "0708090a0b0001020304050613141516170c0d0e0f101112");
  EXPECT_EQ(block_test::hex(Bytes(out.end() - 4, out.end())), "e4e5e6e7");
}

// Here h and d0 are both 9, so 18-byte blocks are rotated by 9, an exchange of halves that undoes
// itself. Forty bytes hold two blocks and a tail of four.
TEST(DisorderEngine, HalvesSwappedWhenD0ReachesH) {
  const Bytes in = block_test::counting_bytes(40);
  const Bytes out = transform(
      in, disorder_plan("9111100000", 1, 1, in.size(), Direction::encoding));
  EXPECT_EQ(block_test::hex(out),
            "090a0b0c0d0e0f1011"
            "000102030405060708"
            "1b1c1d1e1f20212223"
            "12131415161718191a"
            "24252627");
}

TEST(DisorderEngine, RoundTripsOverRandomKeysAndLengths) {
  // The fixed seed makes each run draw the same trials, so a failure can be repeated.
  std::mt19937_64 engine(12);
  for (int trial = 0; trial < 400; ++trial) {
    std::string digits(10, '0');
    for (char& d : digits) d = static_cast<char>('0' + engine() % 10);
    const std::int32_t sign = static_cast<std::int32_t>(engine() % 2);
    // Points run from -10 to 19, so zero products, negative h and blocks longer than the input can
    // come up beside ordinary plans.
    const std::int32_t point = static_cast<std::int32_t>(engine() % 30) - 10;
    const std::size_t length = engine() % 5000;
    const Bytes in = block_test::random_bytes(length, engine());
    const DisorderPlan enc =
        disorder_plan(digits, sign, point, length, Direction::encoding);
    const DisorderPlan dec =
        disorder_plan(digits, sign, point, length, Direction::decoding);
    // The blocks must end within the input, or the transform would reach outside its buffers.
    EXPECT_EQ(enc.blocks * enc.block_length <= length, true);
    ASSERT_EQ(transform(transform(in, enc), dec), in) << digits << " " << point;
  }
}

// ---- The file form.

void set_disorder(CipherJob& job, double disorder, std::int32_t sign,
                  std::int32_t point) {
  // The double supplies only the ten digits; sign and point are separate key fields and need not
  // match it. That lets a case pair -99999.0 with point -9 to reach h = -59049.
  job.active_key.key.disorder = disorder;
  job.active_key.key.disorder_sign = sign;
  job.active_key.key.disorder_point = point;
}

// Both directions expect the same "Codificando" progress line; only the completion words differ,
// and encoding alone adds the line about temporary files. The two spaces before "con" are part of
// the expected text.
std::string messages(bool encoding, std::uint64_t size, std::uint64_t blocks) {
  std::string text =
      block_test::progress_line("Codificando el fichero :_") + "\n\xA1" +
      (encoding ? "OK!..Codificado clave 12 " : "OK!..DECodificada clave 12 ") +
      " con " + std::to_string(size) + " bytes  Desordenada en " +
      std::to_string(blocks) + " veces\n";
  if (encoding) {
    text +=
        "\nBorrando Ficheros Temporales, Espere un Momento Porfavor......\n";
  }
  return text;
}

// Links the doubles of the stage tests to the digit strings of the engine tests: sign and leading
// zeros vanish, and short values are filled up with zeros on the right.
TEST(DisorderStage, KeyDigitsAreTheTenDigitForm) {
  EXPECT_EQ(ten_digit_form(1.23456789).digits, "1234567890");
  EXPECT_EQ(ten_digit_form(-0.0123456789).digits, "1234567890");
  EXPECT_EQ(ten_digit_form(3.14).digits, "3140000000");
}

TEST(DisorderStage, EncodesAndDecodesWithMessages) {
  struct Case {
    double disorder;
    std::int32_t sign;
    std::int32_t point;
    std::size_t length;
    std::uint64_t blocks;
  };
  const Case cases[] = {
      {1.23456789, 0, 1, 1000, 3}, {-0.0123456789, 1, -1, 1000, 83},
      {1.23456789, 0, 1, 299, 0},  {1.23456789, 0, 1, 0, 0},
      {-99999.0, 1, -9, 1000, 0},  {-0.111111, 0, -1, 700, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    StageRig rig;
    set_disorder(rig.job, c.disorder, c.sign, c.point);
    const Bytes in = block_test::random_bytes(c.length, c.length + 1);
    block_test::write_file(rig.first, in);
    // Old content in the destination must not survive. The case of length 0 shows it best, as the
    // encoded file has to come out empty.
    block_test::write_file(rig.second, Bytes(3, 3));
    rig.job.input_size = c.length;
    EXPECT_FALSE(is_pending(encode_stage(rig.console, rig.job, 12, StageTexts{},
                                         rig.first, rig.second)));
    EXPECT_EQ(rig.take_output(), messages(true, c.length, c.blocks));
    const Bytes encoded = block_test::read_file(rig.second);
    EXPECT_EQ(
        encoded,
        transform(in, disorder_plan(ten_digit_form(c.disorder).digits, c.sign,
                                    c.point, c.length, Direction::encoding)));
    // No whole block means unchanged bytes, yet the messages still appear with "0 veces". Only a
    // zero product makes the stage silent.
    if (c.blocks == 0) {
      EXPECT_EQ(encoded, in);
    }
    rig.job.input_size = 12345;  // decoding sets it from its input
    EXPECT_FALSE(is_pending(decode_stage(rig.console, rig.job, 12, StageTexts{},
                                         rig.first, rig.second)));
    EXPECT_EQ(rig.take_output(), messages(false, c.length, c.blocks));
    EXPECT_EQ(block_test::read_file(rig.first), in);
    EXPECT_EQ(rig.job.input_size, c.length);
  }
}

TEST(DisorderStage, EncodingWarnsWhenTheInputLostBytes) {
  StageRig rig;
  set_disorder(rig.job, 1.23456789, 0, 1);
  block_test::write_file(rig.first, block_test::random_bytes(999, 1));
  block_test::write_file(rig.second, Bytes());
  // The job expects one byte more than the file holds, which is the loss of 1 that the warning
  // reports.
  rig.job.input_size = 1000;
  encode_stage(rig.console, rig.job, 12, StageTexts{}, rig.first, rig.second);
  const std::string text = rig.take_output();
  const std::string expected =
      "\n" + std::string(stages_texts::kLostBytesHeader) +
      "\nSE HAN PERDIDO 1 BYTES. ESTA CODIFICACION TIENE QUE DESECHARLA" +
      block_test::short_input_reason() +
      "\nBorrando Ficheros Temporales, Espere un Momento Porfavor......\n";
  // Guards the subtraction below: with a shorter text the unsigned difference would wrap and
  // substr would throw.
  ASSERT_GE(text.size(), expected.size());
  EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
}

// The digits 3140000000 have d3 = 0, so the product is 0 and both directions copy the file without
// a progress or completion line.
TEST(DisorderStage, ZeroProductIsASilentCopy) {
  StageRig rig;
  set_disorder(rig.job, 3.14, 0, 1);
  const Bytes in = block_test::random_bytes(700, 8);
  block_test::write_file(rig.first, in);
  block_test::write_file(rig.second, Bytes());
  encode_stage(rig.console, rig.job, 12, StageTexts{}, rig.first, rig.second);
  EXPECT_EQ(rig.take_output(), "");
  EXPECT_EQ(block_test::read_file(rig.second), in);
  decode_stage(rig.console, rig.job, 12, StageTexts{}, rig.first, rig.second);
  EXPECT_EQ(rig.take_output(), "");
  EXPECT_EQ(block_test::read_file(rig.first), in);
}

// The destination must already exist for encoding, so a missing second file fails both calls.
// Encoding goes first because decoding writes to the first file and empties it, even though its
// source cannot be opened.
TEST(DisorderStage, OpenFailureUsesTheEncodingWordingBothWays) {
  const std::string failure =
      "\n el Archivo origen.bin o destino.bin no puede Abrirse \n"
      " Error no se ha abierto el archivo para codificar\n"
      " Motivo: no existe\n";
  StageRig rig;
  set_disorder(rig.job, 1.23456789, 0, 1);
  block_test::write_file(rig.first, Bytes(10, 1));
  encode_stage(rig.console, rig.job, 12, StageTexts{}, rig.first,
               rig.second);  // no second
  EXPECT_EQ(rig.take_output(), failure);
  decode_stage(rig.console, rig.job, 12, StageTexts{}, rig.first,
               rig.second);  // no second
  EXPECT_EQ(rig.take_output(), failure);
  EXPECT_EQ(block_test::read_file(rig.first).size(), 0u);
}

// Small blocks through the buffers, and blocks larger than a buffer (copied
// with positioned reads), each against the in-memory transform.
TEST(DisorderStage, LargeFilesMatchTheEngineAndRoundTrip) {
  struct Case {
    double disorder;
    std::int32_t point;
    std::size_t buffer;
    std::size_t length;
  };
  const Case cases[] = {
      // 300-byte blocks, three to a buffer and carried across its end.
      {1.23456789, 1, 1024, 3 * 1024 + 17},
      {-0.0123456789, -1, 64, 1024 + 1},   // 12-byte blocks, five to a buffer
      {1.23456789, 1, 64, 5 * 1024 + 3},   // blocks far longer than a buffer
      {1.23456789, 1, 300, 2 * 1024 + 5},  // blocks of exactly one buffer
      {1.23456789, 1, 298, 3 * 1024},      // blocks of a buffer and 2 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer);
    StageRig rig;
    rig.job.buffer_size = c.buffer;
    // The sign follows the point here, so the negative case drops d4 and gets h = -24 + 30 = 6,
    // while the others keep h = 150.
    set_disorder(rig.job, c.disorder, c.point < 0 ? 1 : 0, c.point);
    const Bytes in = block_test::random_bytes(c.length, c.length);
    block_test::write_file(rig.first, in);
    block_test::write_file(rig.second, Bytes());
    rig.job.input_size = c.length;
    encode_stage(rig.console, rig.job, 12, StageTexts{}, rig.first, rig.second);
    const DisorderPlan plan =
        disorder_plan(ten_digit_form(c.disorder).digits, c.point < 0 ? 1 : 0,
                      c.point, c.length, Direction::encoding);
    // Without at least one block the comparison below would pass on a mere copy. The first case
    // has 3089 / 300 = 10 blocks and a tail of 89 bytes.
    EXPECT_GT(plan.blocks, 0u);
    const Bytes encoded = block_test::read_file(rig.second);
    EXPECT_TRUE(encoded == transform(in, plan));
    EXPECT_EQ(rig.take_output(), messages(true, c.length, plan.blocks));
    decode_stage(rig.console, rig.job, 12, StageTexts{}, rig.first, rig.second);
    EXPECT_TRUE(block_test::read_file(rig.first) == in);
  }
}

}  // namespace

}  // namespace tarvosen
