// The ten-digit form of a number: ten significant decimal digits (rounded to
// nearest, padded with '0'), the position of the decimal point and the sign.
// The magnitude is rounded, from the exact value of the double (not from
// the digits once typed); an exact tie goes to the even tenth digit
// (12345678905 -> "1234567890", 12345678915 -> "1234567892"), and a carry
// out of the first digit moves the point (9999999999.6 -> "1000000000",
// point 11). Zero, an infinity and NaN give ten '0', point 0, not negative.
// 3.14 -> "3140000000", point 1; 0.05 -> "5000000000", point -1;
// 0 -> "0000000000", point 0.
#pragma once

#include <cstdint>
#include <string>

struct TenDigitForm {
  std::string digits;     // exactly ten characters '0' .. '9'
  std::int32_t point = 0; // digits before the decimal point
  bool negative = false;
};

TenDigitForm ten_digit_form(double value);
