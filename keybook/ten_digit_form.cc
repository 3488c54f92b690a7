// Ten significant digits of a number, rounded to nearest, with the point
// position and the sign. Formatting goes through std::to_chars, which rounds
// the double's exact value, ties to even, and does not depend on the C
// locale.
#include "keybook/ten_digit_form.h"

#include <charconv>
#include <cmath>

namespace tarvosen {

TenDigitForm ten_digit_form(double value) {
  TenDigitForm form;
  form.digits = "0000000000";
  if (value == 0.0 || !std::isfinite(value)) return form;
  form.negative = value < 0;
  // d.ddddddddde+XX: one digit, the point, nine digits, the exponent.
  char buffer[40];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                    std::chars_format::scientific, 9);
  if (result.ec != std::errc()) return TenDigitForm{"0000000000", 0, false};
  const char* end = result.ptr;
  const char* p = buffer;
  std::size_t k = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9' && k < form.digits.size()) form.digits[k++] = *p;
  }
  int exponent = 0;
  if (p < end) {
    ++p;  // 'e'
    std::from_chars(*p == '+' ? p + 1 : p, end, exponent);
  }
  form.point = exponent + 1;
  return form;
}

std::uint32_t digit_value(std::string_view digits, std::size_t i) {
  if (i >= digits.size() || digits[i] < '0' || digits[i] > '9') return 0;
  return static_cast<std::uint32_t>(digits[i] - '0');
}

DigitNumbers digit_numbers(std::string_view digits, std::int32_t disorder_sign,
                           std::int32_t disorder_point) {
  // 32-bit two's-complement product, as the key record's numbers are kept.
  std::uint32_t product = static_cast<std::uint32_t>(disorder_point);
  if (disorder_sign == 0) product *= digit_value(digits, 4);
  for (std::size_t i = 4; i-- > 0;) product *= digit_value(digits, i);
  DigitNumbers numbers;
  numbers.product = product;
  numbers.length = product;
  for (std::size_t i = 5; i < 10; ++i) numbers.length += digit_value(digits, i);
  return numbers;
}

}  // namespace tarvosen
