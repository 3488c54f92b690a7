/*
 * Checks ten_digit_form against a table of values covering rounding, ties, carries, signs, extreme
 * exponents and the inputs that have no digits to give.
 */
#include "keybook/ten_digit_form.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace tarvosen {

namespace {

TEST(TenDigitForm, Table) {
  struct Case {
    double value;
    const char* digits;
    std::int32_t point;
    bool negative;
  };
  // The point is the scientific exponent plus one: 1e-300 gives -299, and DBL_MAX, about
  // 1.797693135e308, gives 309. Zero and non-finite values return before the sign is taken, so
  // -0.0 is not negative.
  const Case cases[] = {
      {3.14, "3140000000", 1, false},
      {314, "3140000000", 3, false},
      {0.5, "5000000000", 0, false},
      {0.05, "5000000000", -1, false},
      {12345678901.0, "1234567890", 11, false},
      {12345678905.0, "1234567890", 11, false},  // exact tie: to even
      {12345678915.0, "1234567892", 11, false},
      {12345678906.0, "1234567891", 11, false},
      {-2.5, "2500000000", 1, true},
      {123, "1230000000", 3, false},
      {1, "1000000000", 1, false},
      {0.1, "1000000000", 0, false},
      {9999999999.0, "9999999999", 10, false},
      {9999999999.6, "1000000000", 11, false},
      {1234567890, "1234567890", 10, false},
      {-0.0001234, "1234000000", -3, true},
      {1e-300, "1000000000", -299, false},
      {DBL_MAX, "1797693135", 309, false},
      {0.0, "0000000000", 0, false},
      {-0.0, "0000000000", 0, false},
      {std::numeric_limits<double>::infinity(), "0000000000", 0, false},
      {std::nan(""), "0000000000", 0, false},
  };
  for (const Case& c : cases) {
    const TenDigitForm form = ten_digit_form(c.value);
    // The value is added to the message because the loop has no other sign of which row failed.
    EXPECT_EQ(form.digits, c.digits) << c.value;
    EXPECT_EQ(form.point, c.point) << c.value;
    EXPECT_EQ(form.negative, c.negative) << c.value;
  }
}

}  // namespace

}  // namespace tarvosen
