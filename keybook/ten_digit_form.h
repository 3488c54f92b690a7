// The ten-digit form of a number: ten significant decimal digits (rounded to
// nearest, padded with '0'), the position of the decimal point and the sign.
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
