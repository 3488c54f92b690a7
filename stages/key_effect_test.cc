// Whether a key encrypts nothing, against the stages themselves: each
// stage's verdict must be true exactly when the stage, run through its
// frame on the memory file system, gives back every one of several random
// inputs as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "keybook/master_key.h"
#include "stages/builtin_texts.h"
#include "stages/stage_vectors_test_support.h"
#include "stages/stages.h"

namespace tarvosen {

namespace {

using stage_vectors::Bytes;

Bytes random_input(std::mt19937& rng, std::size_t size) {
  Bytes bytes(size);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

int draw(std::mt19937& rng, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(rng);
}

// A user key: empty, too short to cut, or long enough; now and then of any
// bytes but 0 (high ones enter the column table as negative numbers).
std::string random_user_key(std::mt19937& rng, bool any_bytes) {
  const int kind = draw(rng, 0, 9);
  if (kind < 3) return "";
  const int length = kind < 5 ? draw(rng, 1, 5) : draw(rng, 6, 40);
  std::string key;
  for (int i = 0; i < length; ++i) {
    key +=
        static_cast<char>(any_bytes ? draw(rng, 1, 255) : draw(rng, 32, 126));
  }
  return key;
}

// Ten digits d0 .. d9 (d0 from 1) whose product with a small point stays
// small, so that a product of 0 (a zero among d1 .. d4), a negative one and
// short blocks are all common; d5 .. d9 are set, one time in three, so that
// the product plus their sum (the block size or half length) is exactly 0.
struct Digits {
  int d[10] = {};
  double number() const {
    double value = 0;
    for (const int digit : d) value = value * 10 + digit;
    return value;
  }
};

Digits random_digits(std::mt19937& rng, int sign, int point) {
  Digits digits;
  digits.d[0] = draw(rng, 1, 3);
  for (int i = 1; i <= 4; ++i) {
    const int d = draw(rng, 0, 5);
    digits.d[i] = d == 0 ? 0 : 1 + d % 2;
  }
  for (int i = 5; i <= 9; ++i) digits.d[i] = draw(rng, 0, 9);
  // The product as the disorder stage defines it (d4 only for sign 0).
  int product = point * (sign == 0 ? digits.d[4] : 1);
  for (int i = 0; i <= 3; ++i) product *= digits.d[i];
  if (product < 0 && product >= -45 && draw(rng, 0, 2) == 0) {
    int left = -product;
    for (int i = 5; i <= 9; ++i) {
      digits.d[i] = std::min(left, 9);
      left -= digits.d[i];
    }
  }
  return digits;
}

MasterKey random_key(std::mt19937& rng) {
  MasterKey key;
  key.name = "azar";
  // Half the keys have no user keys at all: then the two numbers decide.
  const bool keyless = draw(rng, 0, 1) == 0;
  const bool any_bytes = draw(rng, 0, 4) == 0;
  for (int k = 1; k <= 10; ++k) {
    user_key(key, k) = keyless ? "" : random_user_key(rng, any_bytes);
  }
  key.disorder_sign = draw(rng, 0, 1);
  key.disorder_point = draw(rng, -3, 3);
  key.fattening =
      draw(rng, 0, 15) == 0
          ? 0.0
          : random_digits(rng, key.disorder_sign, key.disorder_point).number();
  key.disorder =
      random_digits(rng, key.disorder_sign, key.disorder_point).number();
  return key;
}

// Does the stage, encoding, give back each input as it was?
bool stage_gives_back(const MasterKey& key, const StageTexts& texts, int stage,
                      const std::vector<Bytes>& inputs) {
  stage_vectors::StageVector v;
  v.key = key;
  v.texts = texts;
  for (const Bytes& input : inputs) {
    const stage_vectors::StageRun run =
        stage_vectors::run_vector_stage(stage, Direction::encoding, v, input);
    EXPECT_TRUE(run.written) << run.messages;
    if (run.output != input) return false;
  }
  return true;
}

std::string describe(const MasterKey& key) {
  std::string text = "fattening " + std::to_string(key.fattening) +
                     ", disorder " + std::to_string(key.disorder) + ", sign " +
                     std::to_string(key.disorder_sign) + ", point " +
                     std::to_string(key.disorder_point) + ", key lengths";
  for (int k = 1; k <= 10; ++k) {
    text += " " + std::to_string(user_key(key, k).size());
  }
  return text;
}

// Inputs of a few bytes, of a few blocks and of many: longer than any block
// (and its margin) that these keys make.
std::vector<Bytes> random_inputs(std::mt19937& rng) {
  return {random_input(rng, static_cast<std::size_t>(draw(rng, 0, 40))),
          random_input(rng, static_cast<std::size_t>(draw(rng, 200, 700))),
          random_input(rng, static_cast<std::size_t>(draw(rng, 1100, 1600)))};
}

TEST(KeyEffect, EachStageLeavesEveryInputExactlyWhenItsVerdictSaysSo) {
  std::mt19937 rng(20270105);
  int nothing = 0;
  int unchanged_stages[23] = {};
  for (int round = 0; round < 600; ++round) {
    const MasterKey key = random_key(rng);
    SCOPED_TRACE(describe(key));
    const std::vector<Bytes> inputs = random_inputs(rng);
    bool every_stage = true;
    for (int stage = 1; stage <= 22; ++stage) {
      const bool verdict = stage_leaves_every_input(key, stage, StageTexts{});
      const bool gives_back =
          stage_gives_back(key, StageTexts{}, stage, inputs);
      EXPECT_EQ(verdict, gives_back) << "stage " << stage;
      every_stage = every_stage && verdict;
      if (verdict) ++unchanged_stages[stage];
    }
    EXPECT_EQ(key_encrypts_nothing(key, PersonalisationTexts{}), every_stage);
    EXPECT_EQ(key_encrypts_nothing_in_console_runs(key), every_stage);
    if (every_stage) ++nothing;
  }
  // The draw makes the cases that matter common: keys that encrypt nothing,
  // and each stage both changing and leaving the data.
  EXPECT_GE(nothing, 40);
  for (int stage = 1; stage <= 22; ++stage) {
    EXPECT_GE(unchanged_stages[stage], 60) << "stage " << stage;
    EXPECT_LE(unchanged_stages[stage], 540) << "stage " << stage;
  }
}

// Keys whose stages 11 and 12 run their blocks' arithmetic and still change
// nothing: ten empty user keys with a block size or half length below or
// at 0. Each such key encrypts nothing; one block of either stage ends it.
TEST(KeyEffect, NumbersThatLeaveTheDataDecideTheKey) {
  struct Case {
    const char* what;
    double fattening, disorder;
    int sign, point;
    bool nothing;
  };
  const Case cases[] = {
      // Fattening 99999, disorder 0.0123456789: block size -59049 and half
      // length -90.
      {"both below 0", 9999900000, 1234567890, 0, -1, true},
      // Product -1 * 1 * 1 * 1 * 1 * 1 plus d5 .. d9 = 1: both exactly 0.
      {"both exactly 0", 1111110000, 1111110000, 0, -1, true},
      {"fattening 0, half length below 0", 0, 1234567890, 0, -1, true},
      // Product 120 plus 30: blocks of 150 and 300 bytes.
      {"both cut blocks", 1234567890, 1234567890, 0, 1, false},
      // A zero among d0 .. d3 makes the other product 0.
      {"only the fattening cuts", 1234567890, 3140000000, 0, 1, false},
      {"only the disorder cuts", 3140000000, 1234567890, 0, 1, false},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MasterKey key;
    key.fattening = c.fattening;
    key.disorder = c.disorder;
    key.disorder_sign = c.sign;
    key.disorder_point = c.point;
    EXPECT_EQ(key_encrypts_nothing_in_console_runs(key), c.nothing);
    const std::vector<Bytes> inputs = {random_input(rng, 10),
                                       random_input(rng, 700)};
    EXPECT_EQ(stage_gives_back(key, StageTexts{}, 11, inputs) &&
                  stage_gives_back(key, StageTexts{}, 12, inputs),
              c.nothing);
  }
}

// A personalisation text can make a substitution stage's sum 0 at every
// byte: stage 3 adds K + e + u3 - u2 + (E[2] + 7n) + (S[2] + 12n) + (98 +
// 21n); with every digit 1 (49), key3 "A" (65), key2 empty, that is K +
// 310 + 40n, which a 32-character text K = -54 - 40n (n from 1) cancels.
// The key then encrypts nothing under that text and still does under the
// built-in one.
TEST(KeyEffect, ATextThatCancelsTheSumLeavesTheData) {
  MasterKey key;
  key.key3 = "A";
  key.fattening = 1111111111;
  key.disorder = 1111111111;
  key.disorder_sign = 0;
  key.disorder_point = 0;  // both numbers' products 0: plain copies
  std::string cancelling;
  for (int n = 1; n <= 32; ++n) {
    cancelling += static_cast<char>(static_cast<unsigned char>(-54 - 40 * n));
  }
  StageTexts texts;
  texts[0] = cancelling;
  PersonalisationTexts personal;
  personal[2] = cancelling;  // the text of stage 3
  std::mt19937 rng(3);
  const std::vector<Bytes> inputs = {random_input(rng, 5),
                                     random_input(rng, 1000)};
  EXPECT_TRUE(stage_leaves_every_input(key, 3, texts));
  EXPECT_TRUE(stage_gives_back(key, texts, 3, inputs));
  EXPECT_TRUE(key_encrypts_nothing(key, personal));
  // One character of the text changed: the sum is no longer 0 there.
  texts[0]->back() = static_cast<char>(texts[0]->back() + 1);
  EXPECT_FALSE(stage_leaves_every_input(key, 3, texts));
  EXPECT_FALSE(stage_gives_back(key, texts, 3, inputs));
  EXPECT_FALSE(stage_leaves_every_input(key, 3, StageTexts{}));
  EXPECT_FALSE(key_encrypts_nothing_in_console_runs(key));
}

// A column key can rotate nothing and start every part at an added 0: a
// row-1 character of -V (0xFF in stage 13, V = 1) with the bias V makes the
// first part empty, and a row-0 character of -t[1] makes the first added
// value 0. The second, t[2] + row0 + D, is 0 for no member's text, so the
// stage still changes the data, and the verdict says so.
TEST(KeyEffect, AColumnKeyThatRotatesNothingStillAdds) {
  const std::string_view text = builtin_key_text(13, 0);
  const char row0 = static_cast<char>(-static_cast<unsigned char>(text[1]));
  std::string column = {row0, '\xFF', 'A'};
  MasterKey key;
  key.key1 = column + column;
  std::mt19937 rng(13);
  const std::vector<Bytes> inputs = {random_input(rng, 2),
                                     random_input(rng, 300)};
  EXPECT_FALSE(stage_leaves_every_input(key, 13, StageTexts{}));
  EXPECT_FALSE(stage_gives_back(key, StageTexts{}, 13, inputs));
  // The first byte of each part comes out as it went in.
  stage_vectors::StageVector v;
  v.key = key;
  const stage_vectors::StageRun run =
      stage_vectors::run_vector_stage(13, Direction::encoding, v, inputs[1]);
  ASSERT_EQ(run.output.size(), inputs[1].size());
  EXPECT_EQ(run.output[0], inputs[1][0]);
  EXPECT_NE(run.output[1], inputs[1][1]);
}

}  // namespace

}  // namespace tarvosen
