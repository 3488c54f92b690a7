// Column-block stages 13 .. 22: members, key table, block layout and bias,
// the byte transform, odd keys, streaming, the file form with its messages.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>

#include "stages/block_engines.h"
#include "stages/block_test_support.h"
#include "stages/builtin_texts.h"
#include "stages/stage_families.h"
#include "stages/stage_models_test_support.h"
#include "stages/stages.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace {

using block_test::Bytes;
using block_test::StageRig;

// Runs a whole input through the engine in memory, in one call and with the end of input known.
// The output buffer is separate and as long as the input, because the stages move and shift bytes
// but add none.
Bytes code(int stage, const std::string& key, Direction direction,
           const Bytes& in) {
  Bytes out(in.size());
  column_transform(column_member(stage), key, direction, in.data(), out.data(),
                   in.size());
  return out;
}

// One part by hand: text from position 1, running byte from row0, step D.
Bytes encoded_part(int stage, const Bytes& in, std::size_t from,
                   std::size_t count, char row0) {
  // Restates the additive sequence apart from the engine, so that the two can be compared. The
  // sequence starts afresh at x = 0 for each part. In stage 13 with row0 'A', the first byte gets
  // text[1] = '~' (126) + 65 + 0 = 191 and the second ')' (41) + 65 + 1 = 107, both modulo 256.
  const stage_table::ColumnRow& m = column_member(stage);
  const std::string_view text = builtin_key_text(stage, 0);
  Bytes out;
  for (std::size_t x = 0; x < count; ++x) {
    out.push_back(static_cast<std::uint8_t>(
        in[from + x] + static_cast<std::uint8_t>(text[(1 + x) % text.size()]) +
        static_cast<std::uint8_t>(row0) + x * m.step));
  }
  return out;
}

void append(Bytes& to, const Bytes& more) {
  to.insert(to.end(), more.begin(), more.end());
}

std::string random_key(std::mt19937_64& engine, int low, int high,
                       std::size_t min_length) {
  // Lengths run from min_length to 64, the longest key column_key keeps; min_length must stay
  // below 65 or the remainder has a divisor of 0. The callers pass a low of at least 1, so no zero
  // character cuts the key short.
  const std::size_t length = min_length + engine() % (65 - min_length);
  std::string key(length, ' ');
  for (char& ch : key) {
    ch = static_cast<char>(low +
                           engine() % static_cast<unsigned>(high - low + 1));
  }
  return key;
}

TEST(ColumnBlockMembers, ConstantsOfTheTenMembers) {
  // The bias is added to the row-1 character and taken from the row-2 character to give a block's
  // two part lengths; the step is what the running byte grows by at each position.
  struct Row {
    int stage, user_key;
    std::size_t length;
    std::uint32_t bias;
    std::uint8_t step;
  };
  // The numbers are written out rather than read from the table, so a changed table entry fails
  // here. The row for stage 18 reads: user key 6, a text of 120 characters, bias 16, step 17.
  const Row rows[] = {{13, 1, 125, 1, 1},  {14, 2, 117, 10, 7},
                      {15, 3, 115, 3, 5},  {16, 4, 125, 4, 18},
                      {17, 5, 121, 11, 9}, {18, 6, 120, 16, 17},
                      {19, 7, 124, 4, 6},  {20, 8, 119, 7, 20},
                      {21, 9, 123, 3, 17}, {22, 10, 125, 4, 2}};
  for (const Row& r : rows) {
    const stage_table::ColumnRow& m = column_member(r.stage);
    EXPECT_EQ(m.stage, r.stage);
    EXPECT_EQ(m.user_key, r.user_key);
    EXPECT_EQ(m.text_length, r.length);
    EXPECT_EQ(builtin_key_text(r.stage, 0).size(), r.length);
    EXPECT_EQ(m.bias, r.bias);
    EXPECT_EQ(m.step, r.step);
  }
}

TEST(ColumnBlockMembers, BuiltInTextsArePrintableDistinctAndFixed) {
  // Fingerprints of the ten texts, in stage order from 13. They catch what a check of length and
  // printable range lets through, such as one letter exchanged for another or two texts of equal
  // length swapped.
  const std::uint64_t pinned[10] = {
      8818771679800660955ull,  14185341654370950600ull, 15362162713317237556ull,
      5779075992697165112ull,  7334154748478284756ull,  4800387099530018498ull,
      13646196414617060297ull, 5987630723277446227ull,  11044742068544949294ull,
      13332244076358596914ull};
  std::set<std::string_view> seen;
  for (int stage = 13; stage <= 22; ++stage) {
    SCOPED_TRACE(stage);
    const std::string_view text = builtin_key_text(stage, 0);
    int tabs = 0;
    for (char ch : text) {
      if (ch == '\t') {
        ++tabs;
      } else {
        EXPECT_TRUE(ch >= 32 && ch <= 126) << static_cast<int>(ch);
      }
    }
    EXPECT_EQ(tabs, stage == 18 ? 1 : 0);
    // The set compares views by content, so insert reports false for a repeated text. Holding
    // views is enough, as the texts outlive the test.
    EXPECT_TRUE(seen.insert(text).second);
    EXPECT_EQ(block_test::fingerprint(Bytes(text.begin(), text.end())),
              pinned[stage - 13]);
  }
}

TEST(ColumnBlockEngine, TableFromTheKey) {
  // Character j goes to row j % 3 of column j / 3, so A, B, C fill column 0. The eighth character,
  // byte 200, is read as signed and becomes -56 in row 1 of column 2. That column gets no row-2
  // character, and the 0 left there marks it as not full.
  const ColumnTable t = column_table("ABCDEFG\xC8");
  EXPECT_EQ(t.row0[0], 'A');
  EXPECT_EQ(t.row1[0], 'B');
  EXPECT_EQ(t.row2[0], 'C');
  EXPECT_EQ(t.row0[1], 'D');
  EXPECT_EQ(t.row2[1], 'F');
  EXPECT_EQ(t.row0[2], 'G');
  EXPECT_EQ(t.row1[2], 200 - 256);
  EXPECT_EQ(t.row2[2], 0);
  // The explicit count of 7 puts the zero character inside the string; column_key then cuts the
  // key in front of it. The next check covers the other limit, 64 characters.
  EXPECT_EQ(column_key(std::string("abc\0def", 7)), "abc");
  EXPECT_EQ(column_key(std::string(70, 'x')).size(), 64u);
}

TEST(ColumnBlockEngine, KeyAbcdefgLayoutInStage13) {
  // The bias of 1 makes block 0 split at 'B' + 1 = 67 with 'C' - 1 = 66 bytes after it, 133 in
  // all. Block 1 starts at 133 and splits at 133 + 'E' + 1 = 203, with 'F' - 1 = 69 bytes after
  // it, 139 in all. Column 2 holds just 'G', so the walk returns to column 0 after 272 bytes.
  // Encoding puts the second part first, hence the order of the calls.
  const Bytes in = block_test::random_bytes(600, 13);
  Bytes expected;
  for (std::size_t cycle = 0; cycle < 2; ++cycle) {
    const std::size_t at = cycle * 272;
    append(expected, encoded_part(13, in, at + 67, 66, 'A'));
    append(expected, encoded_part(13, in, at + 0, 67, 'A'));
    append(expected, encoded_part(13, in, at + 203, 69, 'D'));
    append(expected, encoded_part(13, in, at + 133, 70, 'D'));
  }
  append(expected, encoded_part(13, in, 544, 56, 'A'));  // tail, not moved
  EXPECT_EQ(code(13, "ABCDEFG", Direction::encoding, in), expected);
  EXPECT_EQ(code(13, "ABCDEFG", Direction::decoding, expected), in);
}

TEST(ColumnBlockEngine, TabTurnsTheBiasOffForOneColumnInStage18) {
  const Bytes in = block_test::random_bytes(300, 18);
  // The member's bias is 16 and the tab is 9: 16 < 9 fails, so column 0 is split at 9 with no
  // bias. The next column compares the bias just used, 0, with its characters, passes, and gets
  // the full 16 again: parts of 68 + 16 = 84 and 69 - 16 = 53 bytes. The block after it would need
  // 143 + 16 bytes where 88 are left, so those are tail.
  Bytes expected;
  append(expected, encoded_part(18, in, 9, 66, 'A'));  // split at 0 + 9
  append(expected, encoded_part(18, in, 0, 9, 'A'));
  append(expected, encoded_part(18, in, 159, 53, 'C'));  // 75 + 68 + 16
  append(expected, encoded_part(18, in, 75, 84, 'C'));
  append(expected, encoded_part(18, in, 212, 88, 'F'));  // tail
  const std::string key = "A\tBCDEFGH";
  EXPECT_EQ(code(18, key, Direction::encoding, in), expected);
  EXPECT_EQ(code(18, key, Direction::decoding, expected), in);

  // A fresh coder is planned without coding any bytes, which shows the first block's own numbers.
  // Planning does not move the walk; column_code does.
  ColumnCoder coder;
  start_column_coder(coder, column_member(18), key, Direction::encoding, 300);
  const ColumnBlock first = plan_column_block(coder);
  EXPECT_EQ(first.bias, 0u);
  EXPECT_EQ(first.head, 9u);
  EXPECT_EQ(first.rest, 66u);
}

TEST(ColumnBlockEngine, SixtyFourCharacterKeyGivesCyclesOf21Blocks) {
  std::string key;
  // The characters run from '0' (48) to 107 and then start again, so none is zero or negative. Of
  // the 64, 63 fill columns 0 to 20 and the last is alone in column 21, which is therefore not
  // full.
  for (int i = 0; i < 64; ++i) key += static_cast<char>('0' + i % 60);
  ColumnCoder coder;
  start_column_coder(coder, column_member(22), key, Direction::encoding,
                     1 << 20);
  // The first 1024 bytes serve as input and the rest as output, so the two do not overlap. The
  // longest block here has 106 + 107 = 213 bytes.
  Bytes scratch(2048);
  for (int round = 0; round < 2; ++round) {
    for (int c = 0; c < 21; ++c) {
      const ColumnBlock block = plan_column_block(coder);
      ASSERT_EQ(block.column, c);
      ASSERT_FALSE(block.tail);
      const std::size_t length = block.head + block.rest;
      // With exactly one block in the buffer and at_end false, column_code codes it, finds no room
      // for the next and returns. Each call thus moves the walk on by one column.
      ASSERT_EQ(column_code(coder, scratch.data(), length, false,
                            scratch.data() + 1024),
                length);
    }
  }
  EXPECT_EQ(plan_column_block(coder).column, 0);
}

TEST(ColumnBlockEngine, TailStartsAtTheBiasMargin) {
  // Stage 13, ABCDEFG: block 0 needs 133 + 1 bytes, so 133 bytes are tail.
  for (std::size_t length : {0u, 1u, 132u, 133u, 134u}) {
    SCOPED_TRACE(length);
    const Bytes in = block_test::random_bytes(length, length);
    const Bytes out = code(13, "ABCDEFG", Direction::encoding, in);
    // At 133 bytes the block itself would fit, but the margin of 1 is missing and the input stays
    // in place. At 134 the block is coded, and the byte left over is tail of the next column, so
    // it takes 'D' and not 'A'.
    if (length < 134) {
      EXPECT_EQ(out, encoded_part(13, in, 0, length, 'A'));
    } else {
      Bytes expected = encoded_part(13, in, 67, 66, 'A');
      append(expected, encoded_part(13, in, 0, 67, 'A'));
      append(expected, encoded_part(13, in, 133, 1, 'D'));
      EXPECT_EQ(out, expected);
    }
  }
}

// Printable keys follow the step-by-step algorithm exactly; so does every
// key whose part lengths stay non-negative.
TEST(ColumnBlockEngine, MatchesTheStepByStepAlgorithm) {
  std::mt19937_64 engine(21);
  int compared_odd = 0;
  for (int trial = 0; trial < 600; ++trial) {
    // 10 stages and 3 kinds of key have no common factor, so the 600 trials meet each of the 30
    // pairings 20 times.
    const int stage = 13 + trial % 10;
    const int kind = trial % 3;
    const std::string key = kind == 0   ? random_key(engine, 32, 126, 6)
                            : kind == 1 ? random_key(engine, 1, 127, 6)
                                        : random_key(engine, 1, 255, 6);
    const std::size_t length = engine() % 4000;
    const Bytes in = block_test::random_bytes(length, engine());
    const std::optional<Bytes> reference =
        stage_models::column_model(stage, key, Direction::encoding, in);
    if (kind == 0) {
      // A printable character is at least 32 and the largest bias is 16, so no part length can
      // become negative and the model must have an answer.
      ASSERT_TRUE(reference.has_value());
    }
    if (!reference) continue;
    if (kind != 0) ++compared_odd;
    // Three checks per key: the engine encodes as the model does, the engine decodes its own
    // output, and the model decodes it too.
    const Bytes encoded = code(stage, key, Direction::encoding, in);
    ASSERT_EQ(encoded, *reference) << stage << " " << key;
    ASSERT_EQ(code(stage, key, Direction::decoding, encoded), in);
    ASSERT_EQ(
        stage_models::column_model(stage, key, Direction::decoding, encoded),
        in);
  }
  // Guards against a test that passes because the model declined the odd keys one and all.
  EXPECT_GT(compared_odd, 0);
}

// Keys the algorithm leaves open (characters above 127 making a part
// negative, control characters, repeated characters) still decode back.
TEST(ColumnBlockEngine, OddKeysRoundTrip) {
  std::mt19937_64 engine(22);
  // The keys aim at the limits of the bias and sign rules. Six \x01 characters in stage 13 fail 1
  // < 1, so the bias is off. With \xFF the row values are -1, the second part would be -1 - 1 =
  // -2, and both parts become 255 bytes. The literal starting with A is split because a B right
  // after \x90 would be read as another hex digit.
  std::vector<std::string> keys = {std::string(6, '\x01'),
                                   std::string(64, '\xFF'),
                                   std::string(6, '\x80'),
                                   std::string(20, '\x10'),
                                   std::string(9, '\x04'),
                                   "\x01\xFF\x01\xFF\x01\xFF",
                                   "A\xF0\x90"
                                   "B\x81\x02",
                                   std::string(64, 'z')};
  for (int i = 0; i < 40; ++i) keys.push_back(random_key(engine, 1, 255, 6));
  for (int i = 0; i < 10; ++i) keys.push_back(random_key(engine, 128, 255, 6));
  bool saw_treated_key = false;
  for (const std::string& key : keys) {
    for (int stage = 13; stage <= 22; ++stage) {
      const std::size_t length = engine() % 3000;
      const Bytes in = block_test::random_bytes(length, engine());
      if (!stage_models::column_model(stage, key, Direction::encoding, in)) {
        saw_treated_key = true;
      }
      const Bytes encoded = code(stage, key, Direction::encoding, in);
      ASSERT_EQ(encoded.size(), in.size());
      // Decoding can retrace the blocks because they are planned from key, member, size and
      // position, not from the data.
      ASSERT_EQ(code(stage, key, Direction::decoding, encoded), in)
          << stage << " " << block_test::hex(Bytes(key.begin(), key.end()));
    }
  }
  EXPECT_TRUE(saw_treated_key);
}

TEST(ColumnBlockEngine, NegativePartColumnUsesUnsignedLengthsWithoutBias) {
  // Column 0 of "A\xF0\x90..." has row1 = -16, row2 = -112: parts of 240 and
  // 144 bytes, split at 240, with no bias margin.
  const std::string key =
      "A\xF0\x90"
      "BCD";
  ColumnCoder coder;
  // The size is exactly 240 + 144 = 384. A margin of even one byte would turn the whole input into
  // tail, so a block here shows that the margin is 0.
  start_column_coder(coder, column_member(13), key, Direction::encoding, 384);
  const ColumnBlock block = plan_column_block(coder);
  EXPECT_FALSE(block.tail);
  EXPECT_EQ(block.head, 240u);
  EXPECT_EQ(block.rest, 144u);
  const Bytes in = block_test::random_bytes(384, 1);
  Bytes expected = encoded_part(13, in, 240, 144, 'A');
  append(expected, encoded_part(13, in, 0, 240, 'A'));
  EXPECT_EQ(code(13, key, Direction::encoding, in), expected);
}

TEST(ColumnBlockEngine, GoldenVectors) {
  // Fingerprints for one 18-character key, which fills six columns. A changed one means that files
  // encoded earlier no longer decode.
  const std::uint64_t pinned[10] = {
      11357617879184794866ull, 11131906528906960191ull, 3865322245913247429ull,
      5691630781982207870ull,  5954142485278513366ull,  5096761051145933041ull,
      8256264617094715753ull,  17487947742145147177ull, 14696442152611116058ull,
      9801708739590136912ull};
  const Bytes in = block_test::counting_bytes(1000);
  for (int stage = 13; stage <= 22; ++stage) {
    SCOPED_TRACE(stage);
    const Bytes out =
        code(stage, "Clave-Secreta#2024", Direction::encoding, in);
    EXPECT_EQ(block_test::fingerprint(out), pinned[stage - 13]);
  }
  // Short blocks (33 + 33 bytes): the first block and the start of the next.
  const Bytes out = code(13, "!!!!!!", Direction::encoding, in);
  // The bias of 1 splits the block 34 + 32. The first byte, c1, is input byte 34 plus '~' (126)
  // plus '!' (33) = 193. The 80 bytes cover one block of 66 and 14 of the next, whose first byte
  // is 100 + 159 = 259, that is 03.
  EXPECT_EQ(block_test::hex(Bytes(out.begin(), out.begin() + 80)),
            "c16e96aec4bca2ba76afc88fcecdd896c2d79a92abc2e999a1b3ce9ac3b1f7a8"
            "9f4c748ca29a8098548da66dacabb674a0b5787089a0c7777f91ac78a18fd586"
            "c3aa03b0d8f006fee4fcb8f10ad1100f");
}

// ---- The file form.

struct Roles {
  std::string input, output;
};

Roles roles(const StageRig& rig, int stage, Direction direction) {
  const bool odd = stage % 2 == 1;
  // Odd stages encode from the second file to the first, even stages from the first to the second,
  // and decoding runs the other way. Stage 13 encoding and stage 14 decoding both read the second
  // file.
  const bool second_to_first = (direction == Direction::encoding) == odd;
  return second_to_first ? Roles{rig.second, rig.first}
                         : Roles{rig.first, rig.second};
}

std::string completion(bool encoding, int stage, std::uint64_t size) {
  return "\n\xA1" +
         std::string(encoding ? "OK!..Codificado clave "
                              : "OK!..DECodificado clave ") +
         std::to_string(stage) + "  con " + std::to_string(size) + " bytes \n";
}

TEST(ColumnBlockStage, EncodesAndDecodesWithMessagesAndInputSize) {
  for (std::size_t length : {600u, 0u}) {
    StageRig rig;
    rig.job.active_key.key.key1 = "ABCDEFG";
    const Bytes in = block_test::random_bytes(length, 6);
    block_test::write_file(rig.second, in);
    // A wrong size is set beforehand, here and before decoding, so the checks on input_size show
    // that the stage itself stored the real one, 0 for the empty file included.
    rig.job.input_size = 1;
    EXPECT_FALSE(is_pending(encode_stage(rig.console, rig.job, 13, StageTexts{},
                                         rig.first, rig.second)));
    EXPECT_EQ(rig.take_output(),
              block_test::progress_line("Codificando el fichero :_") +
                  completion(true, 13, length));
    EXPECT_EQ(rig.job.input_size, length);
    const Bytes encoded = block_test::read_file(rig.first);
    EXPECT_EQ(encoded, code(13, "ABCDEFG", Direction::encoding, in));
    // Five foreign bytes replace the source before decoding, so the comparison at the end can
    // succeed only if the stage rewrote the file, also when the result is empty.
    block_test::write_file(rig.second, Bytes(5, 5));
    rig.job.input_size = 1;
    EXPECT_FALSE(is_pending(decode_stage(rig.console, rig.job, 13, StageTexts{},
                                         rig.first, rig.second)));
    EXPECT_EQ(rig.take_output(),
              block_test::progress_line("DECodificando el fichero :_") +
                  completion(false, 13, length));
    EXPECT_EQ(rig.job.input_size, length);
    EXPECT_EQ(block_test::read_file(rig.second), in);
  }
}

TEST(ColumnBlockStage, ShortKeyIsASilentCopy) {
  StageRig rig;
  // Stage 18 takes user key 6. Five characters fill column 0 and leave column 1 without its row-2
  // character; the key counts as too short, and the bytes pass unchanged with neither progress nor
  // completion line.
  rig.job.active_key.key.key6 = "ABCDE";
  const Bytes in = block_test::random_bytes(500, 7);
  block_test::write_file(rig.first, in);
  encode_stage(rig.console, rig.job, 18, StageTexts{}, rig.first, rig.second);
  EXPECT_EQ(rig.take_output(), "");
  EXPECT_EQ(block_test::read_file(rig.second), in);
  // Six characters: two full columns, transformed.
  rig.job.active_key.key.key6 = "ABCDEF";
  encode_stage(rig.console, rig.job, 18, StageTexts{}, rig.first, rig.second);
  EXPECT_NE(rig.take_output(), "");
  EXPECT_EQ(block_test::read_file(rig.second),
            code(18, "ABCDEF", Direction::encoding, in));
}

TEST(ColumnBlockStage, OpenFailureUsesTheEncodingWordingBothWays) {
  const std::string failure =
      "\n el Archivo origen.bin o destino.bin no puede Abrirse \n"
      " Error no se ha abierto el archivo para codificar\n"
      " Motivo: no existe\n";
  StageRig rig;
  rig.job.active_key.key.key2 = "ABCDEFGHI";
  encode_stage(rig.console, rig.job, 14, StageTexts{}, rig.first, rig.second);
  EXPECT_EQ(rig.take_output(), failure);
  EXPECT_TRUE(std::filesystem::exists(rig.second));  // output still created
  // Decoding stage 14 reads the second file, which the failed encoding has just created. Left in
  // place, it would open as input and the failure would not occur.
  std::filesystem::remove(rig.second);
  decode_stage(rig.console, rig.job, 14, StageTexts{}, rig.first, rig.second);
  EXPECT_EQ(rig.take_output(), failure);
}

// Every member over files around the buffer size: the streamed stage equals
// the in-memory transform and decodes back. The buffer of 1 KiB holds the
// longest block (two parts of up to 255 bytes).
TEST(ColumnBlockStage, LargeFilesEveryMemberMatchesTheEngine) {
  std::mt19937_64 engine(99);
  constexpr std::size_t kBuffer = 1024;
  // One byte short of the buffer, exactly full, one byte over, and a file of 3195 bytes that
  // crosses three buffer ends. The stage number modulo 4 picks one: stage 13 gets 1024 bytes,
  // stage 15 gets 3195.
  const std::size_t lengths[] = {kBuffer - 1, kBuffer, kBuffer + 1,
                                 3 * kBuffer + 123};
  for (int stage = 13; stage <= 22; ++stage) {
    SCOPED_TRACE(stage);
    StageRig rig;
    rig.job.buffer_size = kBuffer;
    const std::string key = stage % 3 == 0 ? random_key(engine, 1, 255, 6)
                                           : random_key(engine, 32, 126, 6);
    // Members 13 to 22 use user keys 1 to 10 in order, hence the 12 subtracted.
    user_key(rig.job.active_key.key, stage - 12) = key;
    const std::size_t length = lengths[stage % 4];
    const Bytes in = block_test::random_bytes(length, engine());
    const Roles enc = roles(rig, stage, Direction::encoding);
    block_test::write_file(enc.input, in);
    encode_stage(rig.console, rig.job, stage, StageTexts{}, rig.first,
                 rig.second);
    const Bytes encoded = block_test::read_file(enc.output);
    ASSERT_TRUE(encoded == code(stage, key, Direction::encoding, in));
    const Roles dec = roles(rig, stage, Direction::decoding);
    // The two directions must mirror each other: decoding has to read the very file that encoding
    // wrote.
    ASSERT_EQ(dec.input, enc.output);
    decode_stage(rig.console, rig.job, stage, StageTexts{}, rig.first,
                 rig.second);
    EXPECT_TRUE(block_test::read_file(dec.output) == in);
  }
}

}  // namespace

}  // namespace tarvosen
