// Leading-number parsing: the longest leading part of a text that forms a
// decimal integer or floating-point number. Independent of the C locale: the
// decimal point is always '.'.
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "console/readers.h"

namespace tarvosen {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int64_t leading_integer(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate towards the sign so that the most negative value fits; an
  // overlong number stays at the limit.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    const int digit = text[i] - '0';
    if (negative) {
      if (value < (kMin + digit) / 10) {
        value = kMin;
      } else {
        value = value * 10 - digit;
      }
    } else {
      if (value > (kMax - digit) / 10) {
        value = kMax;
      } else {
        value = value * 10 + digit;
      }
    }
  }
  return value;
}

double leading_decimal(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t mantissa_start = i;
  std::size_t integer_digits = 0;
  while (i < text.size() && is_digit(text[i])) {
    ++i;
    ++integer_digits;
  }
  std::size_t fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    std::size_t j = i + 1;
    while (j < text.size() && is_digit(text[j])) {
      ++j;
      ++fraction_digits;
    }
    // A point belongs to the number only next to a digit ("5." and ".5").
    if (integer_digits > 0 || fraction_digits > 0) i = j;
  }
  if (integer_digits == 0 && fraction_digits == 0) return 0.0;
  const std::size_t mantissa_end = i;

  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      exponent_negative = text[j] == '-';
      ++j;
    }
    if (j < text.size() && is_digit(text[j])) {
      for (; j < text.size() && is_digit(text[j]); ++j) {
        if (exponent < 1000000) exponent = exponent * 10 + (text[j] - '0');
      }
      if (exponent_negative) exponent = -exponent;
      i = j;
    }
  }

  const char* first = text.data() + mantissa_start;
  const char* last = text.data() + i;
  double value = 0.0;
  const auto result =
      std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: decide by the decimal position
    // of the first nonzero digit.
    std::int64_t position = 0;
    bool found = false;
    std::int64_t place = static_cast<std::int64_t>(integer_digits) - 1;
    for (std::size_t k = mantissa_start; k < mantissa_end; ++k) {
      if (text[k] == '.') continue;
      if (text[k] != '0') {
        position = place + exponent;
        found = true;
        break;
      }
      --place;
    }
    value =
        (found && position > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

}  // namespace tarvosen
