// Fattening stage: plan, engine layout, filler values, streaming, the file
// form with its messages and input_size.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "keybook/ten_digit_form.h"
#include "stages/block_engines.h"
#include "stages/block_test_support.h"
#include "stages/stage_families.h"
#include "stages/stage_models_test_support.h"
#include "stages/stages.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace {

using block_test::Bytes;
using block_test::StageRig;

// Encodes in a single call with one fixed time. The engine itself reads no clock, so every reseed
// uses this same value and the result can be repeated.
Bytes fatten_all(const FatteningPlan& plan, const Bytes& in, std::int64_t now) {
  FatteningEncoder encoder;
  start_fattening(encoder, plan, now);
  Bytes out;
  fatten(encoder, in.data(), in.size(), out);
  return out;
}

// Thinning needs the whole input length at the start to tell where the bare tail begins. The
// output can't be longer than the input, so a buffer of the input's size is enough and is then cut
// to the count that thin returns.
Bytes thin_all(const FatteningPlan& plan, const Bytes& in,
               std::uint64_t* dropped = nullptr) {
  FatteningDecoder decoder;
  start_thinning(decoder, plan, in.size());
  Bytes out(in.size());
  out.resize(thin(decoder, in.data(), in.size(), out.data()));
  if (dropped != nullptr) *dropped = decoder.dropped;
  return out;
}

// Block 10, filler 3: digits 3111170000 with point 1, positive.
constexpr double kTenThree = 3.11117;

// The block size is 1 * (3 * 1 * 1 * 1 * 1) + 7 = 10 and the filler count is d0 = 3, so a full
// period in the encoded form is 13 bytes.
FatteningPlan ten_three() { return fattening_plan("3111170000", 0, 1); }

// The block size is the point times the product of d0 to d4, plus the sum of d5 to d9, and sign 1
// leaves d4 out of the product. Whether the stage is a plain copy depends on the product alone: a
// block size of 0 or -9 still counts as a transform, and a plain copy still carries its digit sum
// as block size.
TEST(FatteningPlan, ProductBlockSizeAndFillerCount) {
  struct Case {
    const char* digits;
    std::int32_t sign;
    std::int32_t point;
    bool plain;
    std::int64_t g;
    std::uint32_t d0;
  };
  const Case cases[] = {
      {"3111170000", 0, 1, false, 10, 3},
      {"3111170000", 1, 1, false, 10, 3},  // d4 = 1 either way
      {"3111250000", 0, 2, false, 2 * 2 * 3 + 5, 3},
      {"3111250000", 1, 2, false, 2 * 3 + 5, 3},  // d4 left out
      {"3111050000", 0, 1, true, 5, 3},           // d4 = 0, positive
      {"3111050000", 1, 1, false, 3 + 5, 3},      // d4 = 0 unused
      {"3101170000", 0, 1, true, 7, 3},           // d2 = 0
      {"0111170000", 0, 1, true, 7, 0},           // d0 = 0
      {"3111170000", 0, 0, true, 7, 3},           // point 0
      {"9111100000", 0, -1, false, -9, 9},        // negative block size
      {"1111110000", 0, -1, false, 0, 1},         // block size exactly 0
      {"9999999999", 0, 99, false, 99 * 59049 + 45, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    const FatteningPlan plan = fattening_plan(c.digits, c.sign, c.point);
    EXPECT_EQ(plan.plain_copy, c.plain);
    EXPECT_EQ(plan.block_size, c.g);
    EXPECT_EQ(plan.filler_count, c.d0);
  }
}

TEST(FatteningPlan, OutOfRangePointWrapsIn32Bits) {
  const std::int32_t point = 2147483647;
  // The multiplication is done unsigned because signed overflow is undefined. 2147483647 * 59049
  // modulo 2^32 is 2147424599, which still fits a positive 32-bit block size; d5 to d9 are zero
  // and add nothing.
  const std::uint32_t product = static_cast<std::uint32_t>(point) * 59049u;
  const FatteningPlan plan = fattening_plan("9999900000", 0, point);
  EXPECT_FALSE(plan.plain_copy);
  EXPECT_EQ(plan.block_size, static_cast<std::int32_t>(product));
}

// A block that ends exactly at the end of the input gets its filler too, so 20 bytes become 26.
// With 21 bytes the last one follows the second group at index 26, with no filler after it.
TEST(FatteningEngine, WholeBlocksGetFillerGroupsTailStaysBare) {
  const FatteningPlan plan = ten_three();
  for (std::size_t length : {20u, 21u}) {
    SCOPED_TRACE(length);
    const Bytes in = block_test::random_bytes(length, length);
    const Bytes out = fatten_all(plan, in, 77);
    ASSERT_EQ(out.size(), length + 6);
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + 10, out.begin()));
    EXPECT_TRUE(std::equal(in.begin() + 10, in.begin() + 20, out.begin() + 13));
    if (length == 21) {
      EXPECT_EQ(out[26], in[20]);
    }
    std::uint64_t dropped = 0;
    // The decoder rounds the length down to whole periods of 13. Both 26 and 27 give 26 covered
    // bytes, and a byte beyond that is kept as tail.
    EXPECT_EQ(thin_all(plan, out, &dropped), in);
    EXPECT_EQ(dropped, 6u);
  }
}

// Nothing here fills a block of 10, so no group is written, and on decoding no length reaches a
// period of 13.
TEST(FatteningEngine, ShortInputPassesUnchanged) {
  const FatteningPlan plan = ten_three();
  for (std::size_t length : {0u, 1u, 2u, 3u, 9u}) {
    const Bytes in = block_test::random_bytes(length, 5);
    EXPECT_EQ(fatten_all(plan, in, 1), in);
    // Starts at a wrong value, so the check for 0 also proves that the count was written.
    std::uint64_t dropped = 1;
    EXPECT_EQ(thin_all(plan, in, &dropped), in);
    EXPECT_EQ(dropped, 0u);
  }
}

// The 35 bytes make three groups and a tail of five. Each group skips nine draws, takes one for
// the group and one per filler byte, then reseeds from the time, the bytes consumed and the
// group's draw. A change in the number or order of the draws alters the pinned bytes.
TEST(FatteningEngine, FillerValuesFollowTheGenerator) {
  const Bytes in = block_test::counting_bytes(35);
  const std::int64_t now = 1000000000;
  const Bytes out = fatten_all(ten_three(), in, now);
  EXPECT_EQ(out, stage_models::fattening_layout_model(in, 10, 3, now));
  // Pinned bytes: three groups after bytes 0-9, 10-19 and 20-29.
  EXPECT_EQ(block_test::hex(out),
            "00010203040506070809"
            "c9410e"
            "0a0b0c0d0e0f10111213"
            "9d84ae"
            "1415161718191a1b1c1d"
            "d6ce8a"
            "1e1f202122");
}

TEST(FatteningEngine, DifferentClocksChangeOnlyTheFiller) {
  const FatteningPlan plan = ten_three();
  const Bytes in = block_test::random_bytes(1000, 9);
  const Bytes a = fatten_all(plan, in, 1000000000);
  const Bytes b = fatten_all(plan, in, 1000000001);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.size(), 1000u + 100u * 3u);
  int differing_fillers = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The input is exactly 100 blocks with no tail, so the position modulo 13 tells data (0 to 9)
    // from filler (10 to 12) throughout.
    if (i % 13 < 10) {
      EXPECT_EQ(a[i], b[i]) << i;
    } else if (a[i] != b[i]) {
      ++differing_fillers;
    }
  }
  // Filler bytes from two seeds may agree by chance, so the test asks for more than 200 of the 300
  // to differ, not for all.
  EXPECT_GT(differing_fillers, 200);
  EXPECT_EQ(thin_all(plan, a), in);
  EXPECT_EQ(thin_all(plan, b), in);
}

// The block sizes are -1 + 1 = 0, -9 and -9 * 59049 = -531441. The products are not zero, so
// plain_copy is false and the engine must catch these sizes itself; with a size of 0, fatten would
// otherwise divide by zero.
TEST(FatteningEngine, ZeroAndNegativeBlockSizesPassUnchanged) {
  const Bytes in = block_test::random_bytes(500, 3);
  for (const FatteningPlan& plan : {fattening_plan("1111110000", 0, -1),
                                    fattening_plan("9111100000", 0, -1),
                                    fattening_plan("9999900000", 0, -9)}) {
    FatteningEncoder encoder;
    start_fattening(encoder, plan, 5);
    Bytes out;
    fatten(encoder, in.data(), in.size(), out);
    EXPECT_EQ(out, in);
    EXPECT_EQ(encoder.filler_total, 0u);
    std::uint64_t dropped = 1;
    EXPECT_EQ(thin_all(plan, in, &dropped), in);
    EXPECT_EQ(dropped, 0u);
  }
}

// Chunked feeding gives the same bytes as one call (fixed time), for random
// keys, lengths and chunk sizes; decoding restores the input.
TEST(FatteningEngine, RoundTripsOverRandomKeysLengthsAndChunks) {
  std::mt19937_64 engine(11);
  for (int trial = 0; trial < 300; ++trial) {
    std::string digits(10, '0');
    for (char& d : digits) d = static_cast<char>('0' + engine() % 10);
    const std::int32_t sign = static_cast<std::int32_t>(engine() % 2);
    const std::int32_t point = static_cast<std::int32_t>(engine() % 40) - 12;
    const FatteningPlan plan = fattening_plan(digits, sign, point);
    const std::size_t length = engine() % 3000;
    const Bytes in = block_test::random_bytes(length, engine());
    const std::int64_t now = static_cast<std::int64_t>(engine() % 4000000000u);
    const Bytes whole = fatten_all(plan, in, now);
    // The model is asked only when the product is not zero, since fattening_plan may give a plain
    // copy a positive block size that the engine ignores.
    if (!plan.plain_copy) {
      EXPECT_EQ(whole, stage_models::fattening_layout_model(
                           in, plan.block_size, plan.filler_count, now));
    }
    FatteningEncoder encoder;
    start_fattening(encoder, plan, now);
    Bytes chunked;
    // Chunks of 1 to 97 bytes cut blocks at arbitrary places, so the encoder has to carry its
    // position in the block and its generator from call to call.
    for (std::size_t at = 0; at < length;) {
      const std::size_t n =
          std::min<std::size_t>(length - at, engine() % 97 + 1);
      fatten(encoder, in.data() + at, n, chunked);
      at += n;
    }
    ASSERT_EQ(chunked, whole) << digits << " " << point;
    EXPECT_EQ(whole.size(), length + encoder.filler_total);

    FatteningDecoder decoder;
    // The decoder gets the full length, not that of a chunk: a single chunk can't show where the
    // last whole period ends.
    start_thinning(decoder, plan, whole.size());
    Bytes back(whole.size());
    std::size_t kept = 0;
    for (std::size_t at = 0; at < whole.size();) {
      const std::size_t n =
          std::min<std::size_t>(whole.size() - at, engine() % 89 + 1);
      // The kept bytes are packed one after another, so the write position moves by what thin
      // returned while the read position moves by the chunk size.
      kept += thin(decoder, whole.data() + at, n, back.data() + kept);
      at += n;
    }
    back.resize(kept);
    ASSERT_EQ(back, in) << digits << " " << point;
    EXPECT_EQ(decoder.dropped, encoder.filler_total);
  }
}

// ---- The file form.

void set_ten_three(CipherJob& job) {
  job.active_key.key.fattening = kTenThree;
  // The fattening value supplies only the digits. Sign and point come from the disorder part of
  // the key, so both have to be set for a block size of 10.
  job.active_key.key.disorder_sign = 0;
  job.active_key.key.disorder_point = 1;
}

// The length is that of the output, filler included: 20 input bytes are reported as 26 bytes,
// grown by 6.
std::string encoded_messages(std::uint64_t length, std::uint64_t grown) {
  return block_test::progress_line("Codificando el fichero :_") + "\n\xA1" +
         "OK!..Codificado clave 11  con " + std::to_string(length) +
         " bytes  aumentado en " + std::to_string(grown) + " bytes\n" +
         "\nBorrando Ficheros Temporales, Espere un Momento Porfavor......\n";
}

// The length is the data left after thinning and the second number the filler dropped, such as 20
// and 6. Decoding has no line about temporary files.
std::string decoded_messages(std::uint64_t length, std::uint64_t dropped) {
  return block_test::progress_line("DECodificando el fichero :_") + "\n\xA1" +
         "OK!..DECodificada clave 11  con " + std::to_string(length) +
         " bytes  Y " + std::to_string(dropped) + " !!bytes DE PALO!!\n";
}

TEST(FatteningStage, KeyDigitsAreTheTenDigitForm) {
  EXPECT_EQ(ten_digit_form(kTenThree).digits, "3111170000");
}

TEST(FatteningStage, EncodesAndDecodesWithMessagesAndInputSize) {
  for (std::size_t length : {20u, 21u, 0u}) {
    SCOPED_TRACE(length);
    StageRig rig;
    set_ten_three(rig.job);
    const Bytes in = block_test::random_bytes(length, 1);
    block_test::write_file(rig.second, in);
    // This stage encodes from the second file to the first. The 50 old bytes must be gone
    // afterwards, most plainly for the empty input.
    block_test::write_file(rig.first, Bytes(50, 'x'));
    EXPECT_FALSE(is_pending(encode_stage(rig.console, rig.job, 11, StageTexts{},
                                         rig.first, rig.second)));
    const std::uint64_t grown = length >= 20 ? 6 : 0;
    EXPECT_EQ(rig.take_output(), encoded_messages(length + grown, grown));
    const Bytes fattened = block_test::read_file(rig.first);
    EXPECT_EQ(fattened.size(), length + grown);
    // Encoding leaves the grown size in input_size, because the next stage checks its input
    // against it. Decoding later sets it back to the size without filler.
    EXPECT_EQ(rig.job.input_size, fattened.size());
    EXPECT_EQ(fattened, stage_models::fattening_layout_model(
                            in, 10, 3, block_test::fixed_clock()));

    EXPECT_FALSE(is_pending(decode_stage(rig.console, rig.job, 11, StageTexts{},
                                         rig.first, rig.second)));
    EXPECT_EQ(rig.take_output(), decoded_messages(length, grown));
    EXPECT_EQ(block_test::read_file(rig.second), in);
    EXPECT_EQ(rig.job.input_size, length);
  }
}

// Decoding goes by position alone, so random bytes will do: 26 bytes are two periods, 20 kept and
// 6 dropped. Kept and dropped bytes together are compared with the expected 30, which gives the 4
// lost. Despite the warning, input_size ends as the 20 bytes written.
TEST(FatteningStage, DecodingWarnsWhenTheCountDisagrees) {
  StageRig rig;
  set_ten_three(rig.job);
  block_test::write_file(rig.first, block_test::random_bytes(26, 2));
  rig.job.input_size = 30;
  decode_stage(rig.console, rig.job, 11, StageTexts{}, rig.first, rig.second);
  EXPECT_EQ(rig.take_output(),
            decoded_messages(20, 6) + "\n" +
                std::string(stages_texts::kLostBytesHeader) +
                "\nSE HAN PERDIDO 4 BYTES. ESTA CODIFICACION TIENE QUE "
                "DESECHARLA" +
                block_test::short_input_reason());
  EXPECT_EQ(rig.job.input_size, 20u);
}

TEST(FatteningStage, ZeroProductIsASilentCopy) {
  StageRig rig;
  rig.job.active_key.key.fattening = 3.01117;  // d1 = 0
  rig.job.active_key.key.disorder_point = 1;
  const Bytes in = block_test::random_bytes(300, 3);
  block_test::write_file(rig.second, in);
  block_test::write_file(rig.first, Bytes());
  // A wrong size shows which direction replaces it: encoding sets it to the 300 bytes of its
  // input, while a plain copy in decoding leaves 999 and gives no warning.
  rig.job.input_size = 999;
  encode_stage(rig.console, rig.job, 11, StageTexts{}, rig.first, rig.second);
  EXPECT_EQ(rig.take_output(), "");
  EXPECT_EQ(block_test::read_file(rig.first), in);
  EXPECT_EQ(rig.job.input_size, 300u);
  rig.job.input_size = 999;
  decode_stage(rig.console, rig.job, 11, StageTexts{}, rig.first, rig.second);
  EXPECT_EQ(rig.take_output(), "");
  EXPECT_EQ(block_test::read_file(rig.second), in);
  EXPECT_EQ(rig.job.input_size, 999u);
}

TEST(FatteningStage, OpenFailureUsesTheEncodingWordingBothWays) {
  const std::string failure =
      "\n el Archivo origen.bin o destino.bin no puede Abrirse \n"
      " Error no se ha abierto el archivo para codificar\n"
      " Motivo: no existe\n";
  StageRig rig;
  set_ten_three(rig.job);
  // Encoding: the first work file must already exist.
  block_test::write_file(rig.second, Bytes(10, 1));
  encode_stage(rig.console, rig.job, 11, StageTexts{}, rig.first, rig.second);
  EXPECT_EQ(rig.take_output(), failure);
  // Encoding must not create the missing destination when it fails.
  EXPECT_FALSE(std::filesystem::exists(rig.first));
  // Decoding: the first work file is missing; the second is still emptied.
  decode_stage(rig.console, rig.job, 11, StageTexts{}, rig.first, rig.second);
  EXPECT_EQ(rig.take_output(), failure);
  EXPECT_EQ(block_test::read_file(rig.second).size(), 0u);
}

// Across buffer boundaries, with a clock that moves on every call.
std::int64_t moving_clock() {
  // The time lives on between calls and between the lengths of the test below, so no two readings
  // are equal.
  static std::int64_t now = 1500000000;
  return now += 7;
}

// The stage reads the clock again for each buffer after the first, so the filler can't be compared
// with a model that takes one time. The test checks sizes and the round trip instead.
TEST(FatteningStage, LargeFilesRoundTripWithAMovingClock) {
  // Buffers of 64 bytes: blocks of 10 cut by their ends.
  constexpr std::size_t kBuffer = 64;
  for (std::size_t length :
       {std::size_t{1003}, kBuffer + 1, kBuffer, 2 * kBuffer - 1}) {
    SCOPED_TRACE(length);
    StageRig rig;
    rig.job.buffer_size = kBuffer;
    set_ten_three(rig.job);
    rig.job.clock = moving_clock;
    const Bytes in = block_test::random_bytes(length, length);
    block_test::write_file(rig.second, in);
    block_test::write_file(rig.first, Bytes());
    encode_stage(rig.console, rig.job, 11, StageTexts{}, rig.first, rig.second);
    const Bytes fattened = block_test::read_file(rig.first);
    // The division comes first and counts whole blocks: 1003 / 10 * 3 = 300, while 127 bytes give
    // 12 groups and 36 filler bytes.
    ASSERT_EQ(fattened.size(), length + length / 10 * 3);
    EXPECT_EQ(rig.job.input_size, fattened.size());
    // Buffers of 64 bytes cut the periods of 13 as well: 64 = 4 * 13 + 12, so the first buffer
    // ends inside a filler group, one byte short of its end.
    decode_stage(rig.console, rig.job, 11, StageTexts{}, rig.first, rig.second);
    EXPECT_TRUE(block_test::read_file(rig.second) == in);
    EXPECT_EQ(rig.job.input_size, length);
  }
}

}  // namespace

}  // namespace tarvosen
