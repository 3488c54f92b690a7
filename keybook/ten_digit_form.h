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

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvosen {

struct TenDigitForm {
  std::string digits;      // exactly ten characters '0' .. '9'
  std::int32_t point = 0;  // digits before the decimal point
  bool negative = false;
};

TenDigitForm ten_digit_form(double value);

// The digits of the fattening and disorder numbers as the fattening and
// disorder stages read them.

// The value of digit i of a ten-digit form; 0 past its end or for a
// character that is no digit.
std::uint32_t digit_value(std::string_view digits, std::size_t i);

// What both stages take from their ten digits, in 32-bit two's-complement
// arithmetic (it wraps for point positions far outside -9 .. 99): the
// product point * d4 (d4 only when the sign is 0) * d3 * d2 * d1 * d0, and
// that product plus d5 .. d9 (the block size or half length).
struct DigitNumbers {
  std::uint32_t product = 0;
  std::uint32_t length = 0;
};
DigitNumbers digit_numbers(std::string_view digits, std::int32_t disorder_sign,
                           std::int32_t disorder_point);

}  // namespace tarvosen
