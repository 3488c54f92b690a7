// The digits of the fattening and disorder numbers as both stages read them.
#include "stages/block_engines.h"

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
