// Which stages copy their file unchanged under a key: the one condition the
// stages take their path from.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "keybook/key_record.h"
#include "keybook/master_key.h"

namespace tarvosen {

namespace {

// A key without user keys whose two numbers are as the book gives them
// back: fattening digits, disorder digits, sign and point.
MasterKey numbers_only(double fattening, double disorder, int sign, int point) {
  MasterKey key;
  key.name = "numeros";
  key.fattening = fattening;
  key.disorder = disorder;
  key.disorder_sign = sign;
  key.disorder_point = point;
  return key;
}

TEST(PlainCopy, EachStageAsksItsOwnPartOfTheKey) {
  struct Case {
    const char* what;
    MasterKey key;
    // Stages that transform, by number; every other one of 1 .. 22 copies.
    std::vector<int> transforming;
  };
  MasterKey five_and_six = numbers_only(1230000000, 3140000000.01, 0, 1);
  five_and_six.key3 = "cinco";
  five_and_six.key8 = "seis.6";
  MasterKey cut_at_zero = numbers_only(1230000000, 3140000000.01, 0, 1);
  cut_at_zero.key2 = std::string("\0largo y despues", 16);
  cut_at_zero.key4 = std::string("abcde\0fgh", 9);
  const Case cases[] = {
      {"no keys, fattening 123, disorder 3.14",
       numbers_only(1230000000, 3140000000.01, 0, 1),
       {}},
      // The fattening product 1 * 5 * 4 * 3 * 2 * 1 and the disorder
      // product 1 * 5 * 4 * 3 * 2 * 1 are not 0.
      {"no keys, fattening 12345, disorder 1.23456789",
       numbers_only(1234500000, 1234567890.01, 0, 1),
       {11, 12}},
      // Point 0 makes both products 0.
      {"no keys, disorder 0.5",
       numbers_only(1234500000, 5000000000.0, 0, 0),
       {}},
      // A negative disorder number leaves d4 out of both products.
      {"no keys, fattening 1234, disorder -1.2345",
       numbers_only(1234000000, 1234500000.11, 1, 1),
       {11, 12}},
      {"fattening digits only",
       numbers_only(1234500000, 3140000000.01, 0, 1),
       {11}},
      {"five and six characters", five_and_six, {3, 8, 20}},
      {"keys cut at a zero byte", cut_at_zero, {4}},
  };
  for (const Case& c : cases) {
    for (int stage = 1; stage <= 22; ++stage) {
      const bool transforms =
          std::find(c.transforming.begin(), c.transforming.end(), stage) !=
          c.transforming.end();
      EXPECT_EQ(stage_is_plain_copy(c.key, stage), !transforms)
          << c.what << ", stage " << stage;
    }
  }
}

// A key as typed carries the sign and point of an earlier key; what the
// stages will see is the key as the book gives it back, and only that can
// say which stages copy. A record of zero bytes, read back, copies in every
// stage.
TEST(PlainCopy, AKeyIsJudgedAsTheBookGivesItBack) {
  MasterKey typed;
  typed.name = "tecleada";
  typed.fattening = 12345;
  typed.disorder = 1.23456789;
  typed.disorder_point = 0;  // left from before; the book stores 1
  const MasterKey stored = stored_key(typed);
  EXPECT_EQ(stored.fattening, 1234500000);
  EXPECT_EQ(stored.disorder_point, 1);
  EXPECT_FALSE(stage_is_plain_copy(stored, 11));
  EXPECT_FALSE(stage_is_plain_copy(stored, 12));
  EXPECT_TRUE(stage_is_plain_copy(typed, 12));

  std::istringstream zeros(std::string(705, '\0'));
  std::ostringstream said;
  std::istringstream none;
  Console console = make_console(none, said);
  MasterKey empty;
  read_record(console, zeros, empty);
  for (int stage = 1; stage <= 22; ++stage) {
    EXPECT_TRUE(stage_is_plain_copy(empty, stage)) << stage;
  }
}

}  // namespace

}  // namespace tarvosen
