/*
 * Pins down what the ten substitution stages add to each byte, by comparing the engine with a
 * separate model, with sums worked out by hand and with fixed hex vectors. Most checks encode zero
 * bytes, so the output is the sum T itself, and then subtract the T of two nearly equal keys or
 * text sets so that shared terms cancel modulo 256. Random cases draw keys, texts, data and chunk
 * sizes from one generator with a fixed seed, so adding or removing a draw changes the cases after
 * it. The closing tests fix the text slots of the stage table and the contents of the built-in
 * texts.
 */
#include "stages/substitution_stages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "keybook/ten_digit_form.h"
#include "platform/test_support.h"
#include "stages/builtin_texts.h"
#include "stages/stage_models_test_support.h"
#include "stages/stage_tables.h"
#include "stages/stages.h"

namespace tarvosen {

namespace {

using Bytes = std::vector<unsigned char>;

// length_hint: the length the keystream is made for (none: unbounded).
Bytes engine(const MasterKey& key, int stage, const StageTexts& texts,
             Direction direction, Bytes data, std::mt19937& random,
             std::optional<std::uint64_t> length_hint = std::nullopt) {
  // Without a hint the default length applies, which gives the largest merge limit (65536) and
  // full slices of 16384 bytes. A hint of 0 is a real value and not the same as none: it merges
  // nothing and sets the slice to 1.
  const SubstitutionKeystream keystream =
      length_hint ? make_substitution_keystream(key, stage, texts, direction,
                                                *length_hint)
                  : make_substitution_keystream(key, stage, texts, direction);
  // Uneven chunks, so slice and chunk boundaries fall anywhere.
  std::size_t offset = 0;
  while (offset < data.size()) {
    // Chunks run from 1 to 40000 bytes, so one call may cover part of a slice or up to three:
    // 40000 is two slices of 16384 and a rest of 7232.
    const std::size_t size =
        std::min<std::size_t>(data.size() - offset, 1 + random() % 40000);
    // The keystream keeps no position between calls. Each source finds its place from the offset,
    // so this must be the position in the whole data; a constant 0 would restart the sequences at
    // each chunk.
    apply_substitution(keystream, data.data() + offset, size, offset);
    offset += size;
  }
  return data;
}

// One call from offset 0 with the default length. The tests of single terms use this, so they need
// no generator and do not depend on chunking.
Bytes apply_whole(const MasterKey& key, int stage, const StageTexts& texts,
                  Direction direction, Bytes data) {
  const SubstitutionKeystream keystream =
      make_substitution_keystream(key, stage, texts, direction);
  apply_substitution(keystream, data.data(), data.size(), 0);
  return data;
}

// Sum T for bytes 1 .. count (encoding of zero bytes).
Bytes sums(const MasterKey& key, int stage, const StageTexts& texts,
           std::size_t count) {
  // Encoding adds T, so zero bytes come out as T modulo 256, with element i holding the sum for
  // byte n = i + 1.
  return apply_whole(key, stage, texts, Direction::encoding, Bytes(count, 0));
}

// Byte-wise difference a - b: isolates the term in which two keys differ.
Bytes difference(const Bytes& a, const Bytes& b) {
  // Both inputs must have the same length, since b is read up to the size of a.
  Bytes d(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast wraps: 3 - 5 gives 254. A term that the stage subtracts therefore shows up as 256
    // minus its value.
    d[i] = static_cast<unsigned char>(a[i] - b[i]);
  }
  return d;
}

std::string random_key(std::mt19937& random) {
  // One key in five is empty, which drops its source, or leaves a source of zeros where the key is
  // coupled. The other kinds have 1 to 64 characters, and no kind produces a zero byte.
  const int kind = static_cast<int>(random() % 5);
  const std::size_t length = kind == 0 ? 0 : 1 + random() % 64;
  std::string key;
  for (std::size_t i = 0; i < length; ++i) {
    int c;
    switch (kind) {
      case 1:
        c = 32 + static_cast<int>(random() % 95);
        break;  // printable
      case 2:
        c = 1 + static_cast<int>(random() % 31);
        break;  // control
      case 3:
        c = 128 + static_cast<int>(random() % 128);
        break;  // high
      default:
        c = 1 + static_cast<int>(random() % 255);
        break;
    }
    key.push_back(static_cast<char>(c));
  }
  return key;
}

MasterKey random_master_key(std::mt19937& random) {
  MasterKey key;
  for (int k = 1; k <= 10; ++k) user_key(key, k) = random_key(random);
  // Zero, a negative, small fractions and a value above 32 bits give varied digit strings. The
  // index below is taken modulo 8, the number of entries here, and must follow the array if it
  // grows.
  const double numbers[] = {0.0,  123.0,        3.14,           -98765.4321,
                            1e-7, 4294967296.5, 0.000123456789, 77777777.0};
  key.fattening = numbers[random() % 8] * (1 + random() % 1000);
  key.disorder = numbers[random() % 8] * (1 + random() % 1000);
  return key;
}

// Covers both ways to select the built-in text, a missing value and an empty string. Texts of 1 to
// 5 characters are shorter than several start positions, such as 56, so the start has to wrap.
// Slots that a stage does not have are ignored by the builder.
StageTexts random_texts(std::mt19937& random) {
  StageTexts texts;
  for (auto& text : texts) {
    switch (random() % 4) {
      case 0:
        break;  // built-in
      case 1:
        text = std::string();
        break;  // empty: built-in
      case 2:
        text = std::string(1 + random() % 5, 'q');
        break;  // short
      default: {
        std::string t(1 + random() % 500, ' ');
        for (char& c : t) c = static_cast<char>(1 + random() % 255);
        text = t;
      }
    }
  }
  return texts;
}

TEST(SubstitutionEngine, MatchesByteWiseModelForRandomKeysAndTexts) {
  std::mt19937 random(12345);
  for (int round = 0; round < 30; ++round) {
    const MasterKey key = random_master_key(random);
    const StageTexts texts = random_texts(random);
    // Up to 69999 bytes is more than four full slices, so the step from one slice to the next is
    // tested as well as the byte loop within a slice.
    const std::size_t length = random() % 70000;
    const Bytes input = test_support::random_bytes(length, random());
    for (int stage = 1; stage <= 10; ++stage) {
      for (Direction d : {Direction::encoding, Direction::decoding}) {
        ASSERT_EQ(engine(key, stage, texts, d, input, random),
                  stage_models::substitution_model(key, stage, texts, d, input))
            << "stage " << stage << " round " << round << " length " << length;
      }
    }
  }
}

// The set-up is sized to the length a keystream is made for (fewer merged
// sources, shorter slices for a short file); the bytes are the same, also
// when more bytes are transformed than the keystream was made for.
TEST(SubstitutionEngine, KeystreamSizedToTheInputGivesTheSameBytes) {
  std::mt19937 random(4242);
  // 255, 256 and 257 lie around the 256-byte period of the counter progression, and 70000 is long
  // enough for sources to be merged and for several slices.
  const std::size_t lengths[] = {1, 2, 17, 255, 256, 257, 4097, 20000, 70000};
  for (std::size_t length : lengths) {
    const MasterKey key = random_master_key(random);
    const StageTexts texts = random_texts(random);
    const Bytes input = test_support::random_bytes(length, random());
    // The hint sets both merging and slice. For 70000 bytes the full hint gives a merge limit of
    // 70000 / 16 = 4375 and slices of 16384; a seventh of it, 10000, gives 625 and slices of
    // 10000. Hints 1 and 0 merge nothing and work byte by byte.
    for (const std::uint64_t hint :
         {std::uint64_t{length}, std::uint64_t{length / 7}, std::uint64_t{1},
          std::uint64_t{0}}) {
      for (int stage = 1; stage <= 10; ++stage) {
        for (Direction d : {Direction::encoding, Direction::decoding}) {
          ASSERT_EQ(
              engine(key, stage, texts, d, input, random, hint),
              stage_models::substitution_model(key, stage, texts, d, input))
              << "stage " << stage << " length " << length << " hint " << hint;
        }
      }
    }
  }
}

TEST(SubstitutionEngine, DecodeAfterEncodeRestoresEveryStage) {
  std::mt19937 random(777);
  // The lengths sit on the edges of the engine's cycles: no data, the ten fattening digits, the
  // 256-byte counter period and the slice size. The last one is odd and spans more than eighteen
  // slices, so the final slice is partial.
  const std::size_t lengths[] = {0,
                                 1,
                                 2,
                                 9,
                                 10,
                                 11,
                                 255,
                                 256,
                                 257,
                                 kSubstitutionSlice - 1,
                                 kSubstitutionSlice,
                                 kSubstitutionSlice + 1,
                                 300001};
  for (std::size_t length : lengths) {
    const MasterKey key = random_master_key(random);
    const StageTexts texts = random_texts(random);
    const Bytes input = test_support::random_bytes(length, random());
    for (int stage = 1; stage <= 10; ++stage) {
      const Bytes encoded =
          engine(key, stage, texts, Direction::encoding, input, random);
      // Empty input cannot change, and a very short one could meet sums of 0 by chance. A stage
      // whose own key is empty still changes the data here, because the plain copy is chosen in
      // substitution_stage and not when the keystream is built.
      if (length > 64) {
        EXPECT_NE(encoded, input) << stage;
      }
      // Decoding draws its own chunk sizes, so the data comes back although it is cut at other
      // places than during encoding.
      EXPECT_EQ(engine(key, stage, texts, Direction::decoding, encoded, random),
                input)
          << "stage " << stage << " length " << length;
    }
  }
}

TEST(SubstitutionEngine, StageOneWorkedSums) {
  // Fattening 123 -> E = "1230000000", disorder 3.14 -> S = "3140000000".
  MasterKey key;
  key.key1 = "A";
  key.fattening = 123;
  key.disorder = 3.14;
  StageTexts texts;
  texts[0] = "B";
  // Twelve bytes reach past the ten fattening digits, so bytes 11 and 12 show that E starts again.
  const Bytes t = sums(key, 1, texts, 12);
  // T = K + e + u1 + S[0] + E[0] + n = 66 + E[n-1] + 65 + 51 + 49 + n.
  const char* E = "1230000000";
  for (int n = 1; n <= 12; ++n) {
    // Digits count with their character codes, so '3' is 51 and '1' is 49. For n = 1 the sum is 66
    // + 49 + 65 + 51 + 49 + 1 = 281, which is stored as 25.
    const int expected = (66 + E[(n - 1) % 10] + 65 + 51 + 49 + n) & 0xFF;
    EXPECT_EQ(t[static_cast<std::size_t>(n - 1)], expected) << n;
  }
}

TEST(SubstitutionEngine, CounterSequencesOfStagesTwoFiveAndTen) {
  // With zero numbers and a one-character text and key, T minus the fixed
  // terms is the counter sum; the R counter follows from removing P and Q.
  MasterKey key;
  key.key2 = "A";
  key.key5 = "A";
  key.key10 = "A";
  StageTexts texts;
  texts = {std::string("A"), std::string("A"), std::string("A")};
  // Stage 2: T = 65 + 48 + 65 + (48 + 23n) + (48 + 5n) + R, R = 64, 71, 78.
  const Bytes t2 = sums(key, 2, texts, 3);
  // R rises by 7 per byte, so together the three counters step by 23 + 5 + 7 = 35. For n = 1 the
  // terms add up to 366, stored as 110.
  const int r2[] = {64, 71, 78};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(t2[static_cast<std::size_t>(n - 1)],
              (65 + 48 + 65 + 48 + 23 * n + 48 + 5 * n + r2[n - 1]) & 0xFF);
  }
  // Stage 5: R = 179, 160, 141; P = 48 + 27n; Q = 48 + 112n.
  const Bytes t5 = sums(key, 5, texts, 3);
  // R falls by 19 here, which makes the joint step 27 + 112 - 19 = 120. The first byte adds up to
  // 592, stored as 80.
  const int r5[] = {179, 160, 141};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(t5[static_cast<std::size_t>(n - 1)],
              (65 + 48 + 65 + 48 + 27 * n + 48 + 112 * n + r5[n - 1]) & 0xFF);
  }
  // Stage 10: first byte P = E[9] - 1 = 47 and R = 9; byte 10 R = 0,
  // byte 11 R = 255. T = u1 - u10 - u9 - e - TA - TB - TC - X - 2P - R with
  // u1 = 0, u10 = 65, u9 = 0, e = 48, texts 65 each, X = 0.
  const Bytes t10 = sums(key, 10, texts, 11);
  auto stage10 = [](int p, int r) {
    // Masking a negative int with 0xFF gives its value modulo 256: for p = 47 and r = 9 the sum is
    // -411, and two times 256 more is 101.
    return (0 - 65 - 0 - 48 - 65 * 3 - 0 - 2 * p - r) & 0xFF;
  };
  EXPECT_EQ(t10[0], stage10(47, 9));
  // P and R both fall by 1 and are subtracted, so T rises by 2 + 1 = 3 per byte: 101 at byte 1,
  // 128 at byte 10 and 131 at byte 11. R passing from 0 to 255 does not disturb this, which is why
  // the engine can fold the counters into one progression.
  EXPECT_EQ(t10[9], stage10((48 - 10) & 0xFF, 0));
  EXPECT_EQ(t10[10], stage10((48 - 11) & 0xFF, 255));
}

TEST(SubstitutionEngine, StageThreeWithEmptyKey2SeesZero) {
  MasterKey with;
  with.key3 = "xyz";
  with.key2 = "";
  const StageTexts texts;
  MasterKey other = with;
  other.key2 = "\x05";
  // Against a key2 of one character 5, which subtracts 5 at every byte, the
  // empty key2 differs by exactly that: it contributes 0.
  const Bytes d =
      difference(sums(other, 3, texts, 50), sums(with, 3, texts, 50));
  // Minus 5 is stored as 251. A key2 that repeated a digit or any other filler when empty would
  // give another difference.
  for (unsigned char x : d) EXPECT_EQ(x, static_cast<unsigned char>(-5));
}

TEST(SubstitutionEngine, StageFourKeysRepeatWithTheirOwnLengths) {
  MasterKey base;
  base.key4 = "x";
  MasterKey both = base;
  // Lengths 2 and 3 share no factor, so the pair repeats only after 6 bytes. If one key followed
  // the length of the other, the sums would differ within the 18 bytes compared.
  both.key4 = "\x01\x02\x03";  // length 3
  both.key1 = "\x10\x20";      // length 2
  MasterKey only4 = base;
  only4.key4 = "\x01\x02\x03";
  const StageTexts texts;
  const Bytes pair =
      difference(sums(both, 4, texts, 18), sums(base, 4, texts, 18));
  // Contribution u4 + u1 - 'x': period 6.
  for (std::size_t i = 0; i < 18; ++i) {
    // Byte 0 gives 1 + 16 - 120 = -103, stored as 153; byte 1 gives 2 + 32 - 120 = -86, stored as
    // 170. The 'x' is the key4 of the base, which the difference takes away.
    const int expected = ((i % 3) + 1) + ((i % 2) ? 0x20 : 0x10) - 'x';
    EXPECT_EQ(pair[i], static_cast<unsigned char>(expected)) << i;
  }
}

TEST(SubstitutionEngine, StageSevenCouplesKey3AndKey1ToKey5) {
  const StageTexts texts;
  MasterKey base;
  base.key7 = "k";
  base.key5 = "abc";
  MasterKey five = base;
  // Key5 is the same on both sides, so its own characters cancel and only its length, 3, still
  // matters. Key3 is cut to that length, and its Y and Z are never used.
  five.key3 = "VWXYZ";
  // key3 of five characters with key5 of three: 1, 2, 3, 1, 2, 3, ...
  const Bytes d1 = difference(sums(five, 7, texts, 9), sums(base, 7, texts, 9));
  const char expected1[] = "VWXVWXVWX";
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(d1[i], expected1[i]) << i;
  // key3 of one character with key5 of three: the character, 0, 0, ...
  MasterKey one = base;
  // A coupled key shorter than key5 is filled up with zeros to the length of key5 rather than
  // repeated, unlike the other user keys.
  one.key3 = "Q";
  const Bytes d2 = difference(sums(one, 7, texts, 9), sums(base, 7, texts, 9));
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(d2[i], i % 3 == 0 ? 'Q' : 0) << i;
  }
  // key1 behaves the same way.
  MasterKey first = base;
  first.key1 = "VWXYZ";
  EXPECT_EQ(difference(sums(first, 7, texts, 9), sums(base, 7, texts, 9)), d1);
  // Empty key5: key3 and key1 give their first character at every byte.
  MasterKey empty5;
  // The coupled period is at least 1, so an empty key5 leaves room for one character, which then
  // repeats. The difference is 86 + 97 = 183 at each byte.
  empty5.key7 = "k";
  MasterKey empty5_keys = empty5;
  empty5_keys.key3 = "VWXYZ";
  empty5_keys.key1 = "ab";
  const Bytes d3 =
      difference(sums(empty5_keys, 7, texts, 7), sums(empty5, 7, texts, 7));
  for (unsigned char x : d3)
    EXPECT_EQ(x, static_cast<unsigned char>('V' + 'a'));
}

TEST(SubstitutionEngine, StageEightEqualKeys9And10DoNotCancel) {
  const StageTexts texts;
  MasterKey base;
  base.key8 = "k";
  MasterKey equal = base;
  equal.key9 = "ab";
  equal.key10 = "ab";
  const Bytes d = difference(sums(equal, 8, texts, 4), sums(base, 8, texts, 4));
  // Both keys are subtracted, so equal keys double their effect: -194 is stored as 62, and -196
  // for the next byte as 60. Opposite signs or an exclusive or would give 0.
  EXPECT_EQ(d[0], static_cast<unsigned char>(-2 * 'a'));
  EXPECT_EQ(d[1], static_cast<unsigned char>(-2 * 'b'));
  EXPECT_EQ(d[2], static_cast<unsigned char>(-2 * 'a'));
}

TEST(SubstitutionEngine, StartPositionsOfStagesNineAndTen) {
  MasterKey key;
  key.key9 = "k";
  key.key10 = "k";
  struct Case {
    int stage;
    int slot;
    std::size_t start;
    int sign;
  };
  // The start is the index of the character used for byte 1. Stage 9 adds its texts and stage 10
  // subtracts them, hence the signs.
  const Case cases[] = {{9, 0, 3, 1},   {9, 1, 21, 1},  {9, 2, 56, 1},
                        {10, 0, 0, -1}, {10, 1, 5, -1}, {10, 2, 32, -1}};
  for (const Case& c : cases) {
    const std::string builtin(builtin_key_text(c.stage, c.slot));
    StageTexts fixed_slot;
    // A text of one character starts at 0 whatever the slot's start, since any number modulo 1 is
    // 0. It adds a constant 1, which the expected value takes off again as ch - 1.
    fixed_slot[static_cast<std::size_t>(c.slot)] = std::string("\x01");
    // One full period and three bytes more, so the run passes the end of the text and returns to
    // its start position. With 385 characters and start 21, index 364 is the first to read
    // character 0.
    const std::size_t count = builtin.size() + 3;
    // Built-in minus a one-character text: the built-in's own sequence.
    const Bytes d = difference(sums(key, c.stage, StageTexts{}, count),
                               sums(key, c.stage, fixed_slot, count));
    for (std::size_t i = 0; i < count; ++i) {
      const int ch =
          static_cast<unsigned char>(builtin[(c.start + i) % builtin.size()]);
      ASSERT_EQ(d[i], static_cast<unsigned char>(c.sign * (ch - 1)))
          << "stage " << c.stage << " slot " << c.slot << " byte " << i;
    }
  }
}

TEST(SubstitutionEngine, OnlyTextBGivenUsesBuiltinAAndC) {
  MasterKey key;
  key.key9 = "k";
  StageTexts only_b;
  only_b[1] = std::string("Z");
  // Passing the built-in texts explicitly must equal leaving their slots out, which shows that
  // each slot falls back on its own. The inequality at the end makes sure that the given text B
  // has an effect at all.
  StageTexts all;
  all[0] = std::string(builtin_key_text(9, 0));
  all[1] = std::string("Z");
  all[2] = std::string(builtin_key_text(9, 2));
  EXPECT_EQ(sums(key, 9, only_b, 1000), sums(key, 9, all, 1000));
  EXPECT_NE(sums(key, 9, only_b, 1000), sums(key, 9, StageTexts{}, 1000));
}

TEST(SubstitutionEngine, ShortGivenTextStartsModuloItsLength) {
  MasterKey key;
  key.key9 = "k";
  StageTexts shortc;
  shortc[2] = std::string("abcde");  // start 56 -> 56 mod 5 = 1
  StageTexts one;
  one[2] = std::string("\x01");
  const Bytes d = difference(sums(key, 9, shortc, 12), sums(key, 9, one, 12));
  const char expected[] = "bcdeabcdeabc";
  for (std::size_t i = 0; i < 12; ++i) {
    // The reference text contributes 1 at each byte, so the first difference is 98 - 1 = 97.
    EXPECT_EQ(d[i], static_cast<unsigned char>(expected[i] - 1)) << i;
  }
}

TEST(SubstitutionEngine, EmptyGivenTextIsTheBuiltin) {
  MasterKey key;
  key.key1 = "k";
  StageTexts empty;
  // A value holding an empty string is not the same input as no value; the builder has to treat
  // both as a request for the built-in text.
  empty[0] = std::string();
  EXPECT_EQ(sums(key, 1, empty, 500), sums(key, 1, StageTexts{}, 500));
}

TEST(SubstitutionEngine, DifferentTextOrDisorderDoesNotRestore) {
  MasterKey key;
  for (int k = 1; k <= 10; ++k) user_key(key, k) = "clave";
  key.fattening = 123;
  key.disorder = 3.14;
  std::mt19937 random(5);
  const Bytes input = test_support::random_bytes(1000, random());
  StageTexts texts;
  texts[0] = std::string("texto uno");
  StageTexts other;
  // The texts have 9 and 10 characters and agree in the first nine, so the first nine bytes still
  // decode correctly. They part at byte 10, where one repeats 't' and the other has '!', so the
  // data must be longer than that.
  other[0] = std::string("texto uno!");
  MasterKey changed = key;
  // A stage reads single digits of this number by position, so a change in a digit it does not
  // read would leave its sums alone.
  changed.disorder = 9.876543219;  // every digit differs
  for (int stage = 1; stage <= 8; ++stage) {
    const Bytes encoded =
        apply_whole(key, stage, texts, Direction::encoding, input);
    EXPECT_NE(apply_whole(key, stage, other, Direction::decoding, encoded),
              input);
    EXPECT_NE(apply_whole(changed, stage, texts, Direction::decoding, encoded),
              input);
  }
}

// The batch line's personalisation texts, slot by slot from the stage
// table: the stage and slot texts_for_stage hands each one to, the start
// position it must reach past, and the longest text it may be.
TEST(StageTable, PersonalisationSlotsFollowTheStageTexts) {
  struct Expected {
    std::size_t start;
    std::size_t longest;
  };
  // The entries are in slot order: one each for stages 1 to 8, then three for stage 9 from index 8
  // and three for stage 10 from index 11. The starts of the last six are those tested against the
  // engine above.
  const Expected expected[14] = {
      {0, 300}, {0, 300}, {0, 300},  {0, 300},  {0, 300}, {0, 300}, {0, 300},
      {0, 300}, {3, 300}, {21, 400}, {56, 300}, {0, 300}, {5, 300}, {32, 300}};
  ASSERT_EQ(stage_table::personalisation_count(), 14u);
  for (std::size_t index = 0; index < 14; ++index) {
    SCOPED_TRACE(index);
    const stage_table::PersonalisationSlot slot =
        stage_table::personalisation_slot(index);
    PersonalisationTexts given;
    given[index] = std::string("dado");
    const StageTexts texts = texts_for_stage(given, slot.stage);
    for (std::size_t s = 0; s < texts.size(); ++s) {
      // The one text given must arrive in its own slot and leave the other slots of that stage
      // without a value, so that they keep their built-in texts.
      EXPECT_EQ(texts[s].has_value(), s == slot.slot);
    }
    EXPECT_EQ(slot.text.start, expected[index].start);
    EXPECT_EQ(slot.text.longest, expected[index].longest);
    EXPECT_EQ(slot.text.length,
              builtin_key_text(slot.stage, static_cast<int>(slot.slot)).size());
  }
  // An index past the last slot is answered with stage 0, which is no valid stage number.
  EXPECT_EQ(stage_table::personalisation_slot(14).stage, 0);
}

// Golden vectors: these bytes pin the encoded-file format of stages 1 to 10
// (built-in texts, tables and counters). They must never change.
TEST(SubstitutionEngine, GoldenVectors) {
  MasterKey key;
  key.key1 = "Uno";
  key.key2 = "dos2";
  key.key3 = "Tres!";
  key.key4 = "\x01\xFF";
  key.key5 = "cinco5";
  key.key6 = "seis";
  key.key7 = "siete77";
  key.key8 = "ocho";
  key.key9 = "nueve";
  key.key10 = "diez10";
  key.fattening = 123.456;
  key.disorder = -3.14159;
  Bytes input(24);
  for (std::size_t i = 0; i < input.size(); ++i) {
    // The values step by 37 and wrap, 5, 42, 79 and so on, with 264 stored as 8 at index 7.
    input[i] = static_cast<unsigned char>(i * 37 + 5);
  }
  // Element 0 is a filler so that the stage number is the index.
  const char* const encoded[11] = {
      "",
      "315079b019fd175cb38af6e20a1a6464aacf003b57396fd9",
      "9efe5e35a4027677fa115e9b00318cb73f7ec9af2288f0d9",
      "7ce6219f47e948afd4b260f63e8168194aaabaf395f6097f",
      "924a9ef36acaf6c03b460589c8409d1c48fa0dde4a64e499",
      "c3904bdb0ad9d027e45f35967ae56402c120e4725cf6aecf",
      "3bfb46e5c11c1073f1c257fa4fec00a43d0fcc299926a0ba",
      "93d8240011f233f6fae91bfafc54eac9b1a1e2346db1b27e",
      "4a2a7ec659242dc7fefc8e1bb621ad962b6185b0bb2779cf",
      "eccffed87fb0b86f9973f52b124dcf3477c7a85dd5475b03",
      "1b71193795d14dd92d345cbfe6065a76093b8e5a66398de4"};
  // These come from decoding the same input, not the encoded bytes. One table holds x + T and the
  // other x - T, so matching bytes add up to 2x modulo 256: for the first byte of stage 1, 0x31 +
  // 0xd9 ends in 0x0a, twice the input 5.
  const char* const decoded[11] = {
      "",
      "d9042538197fafb4a71af85678b2b2fc00253e4d7be3f7d7",
      "6c5640b38e7a50996093909d829b8aa96b7675d9b09476d7",
      "8e6e7d49eb937e6186f28e42444bae47604a84953d265d31",
      "780a00f5c8b2d0501f5ee9afba8c794462fa31aa88b88217",
      "47c4530d28a3f6e97645b9a208e7b25ee9d45a167626b8e1",
      "cf5958037160b69d69e2973e33e016bc6de5725f39f6c6f6",
      "777c7ae8218a931a60bbd33e86782c97f9535c54656bb432",
      "c02a2022d95899495ca8601dccab69ca7f93b9d817f5ede1",
      "1e85a010b3cc0ea1c131f90d707f472c332d962bfdd50bad",
      "efe385b19dab79372d7092799cc6bceaa1b9b02e6ce3d9cc"};
  auto hex = [](const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char x : b) {
      s.push_back(digits[x >> 4]);
      s.push_back(digits[x & 15]);
    }
    return s;
  };
  for (int stage = 1; stage <= 10; ++stage) {
    EXPECT_EQ(
        hex(apply_whole(key, stage, StageTexts{}, Direction::encoding, input)),
        encoded[stage])
        << "stage " << stage;
    EXPECT_EQ(
        hex(apply_whole(key, stage, StageTexts{}, Direction::decoding, input)),
        decoded[stage])
        << "stage " << stage;
  }
}

// The built-in texts: lengths and classes fixed, all different, and their
// bytes pinned by a checksum (changing them would orphan encoded files).
TEST(BuiltinTexts, LengthsClassesAndPins) {
  struct Pin {
    int stage;
    int slot;
    std::size_t length;
    std::uint32_t checksum;
  };
  const Pin pins[] = {{1, 0, 131, 3942284588u}, {2, 0, 163, 2340749917u},
                      {3, 0, 217, 4062004179u}, {4, 0, 183, 1332818572u},
                      {5, 0, 271, 1113613437u}, {6, 0, 262, 2953614816u},
                      {7, 0, 247, 915893752u},  {8, 0, 111, 2491170266u},
                      {9, 0, 149, 198603571u},  {9, 1, 385, 2526495473u},
                      {9, 2, 232, 1605235064u}, {10, 0, 55, 2759163280u},
                      {10, 1, 37, 386001160u},  {10, 2, 161, 3974785807u}};
  std::vector<std::string> seen;
  for (const Pin& pin : pins) {
    const BuiltinKeyText text = builtin_key_text(pin.stage, pin.slot);
    EXPECT_EQ(text.size(), pin.length) << pin.stage << "/" << pin.slot;
    int tabs = 0;
    for (char c : text) {
      if (c == '\t') {
        ++tabs;
      } else {
        // A byte above 127 fails on either kind of char: as a negative number it misses this
        // bound, as a positive one the next.
        EXPECT_GE(c, 32);
        EXPECT_LE(c, 126);
      }
    }
    // A single tab is expected in the second text of stage 9 and none elsewhere.
    EXPECT_EQ(tabs, pin.stage == 9 && pin.slot == 1 ? 1 : 0);
    std::uint32_t fnv = 2166136261u;
    // This is 32-bit FNV-1a: exclusive or first, then multiply, wrapping modulo 2^32. It depends
    // on the order of the characters, so two swapped ones are noticed, which a plain sum would
    // miss.
    for (char c : text) fnv = (fnv ^ static_cast<unsigned char>(c)) * 16777619u;
    EXPECT_EQ(fnv, pin.checksum) << pin.stage << "/" << pin.slot;
    for (const std::string& other : seen) EXPECT_NE(other, text);
    seen.emplace_back(text);
  }
  // Stage 1 has no second slot and there is no stage 11; both lookups must return an empty text.
  EXPECT_TRUE(builtin_key_text(1, 1).empty());
  EXPECT_TRUE(builtin_key_text(11, 0).empty());
}

}  // namespace

}  // namespace tarvosen
