// The record display and the disorder hint of a master key.
#include "keybook/key_display.h"

#include <charconv>
#include <ios>
#include <string>

#include "console/visible_text.h"
#include "keybook/keybook_texts.h"
#include "keybook/ten_digit_form.h"

namespace tarvosen {

namespace {

namespace t = keybook_texts;

// A double in fixed notation with the given decimals, independent of the
// locale and of the stream's current format.
std::string fixed_text(double value, int decimals) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

}  // namespace

void show_key(Console& console, const MasterKey& key) {
  write_line_break(console);
  write_text(console, t::kKeyNameLabel);
  write_visible(console, key.name);
  write_line_break(console);
  const bool hidden = console.hide_keys;
  for (int k = 1; k <= 10; ++k) {
    write_text(console, t::kUserKeyLabel);
    write_number(console, k);
    write_text(console, t::kUserKeyLabelEnd);
    const std::string_view text = user_key(key, k);
    // An empty key keeps its bare label even when hidden: it holds nothing
    // to hide, and the display still shows which keys take part.
    if (hidden && !text.empty()) {
      write_text(console, t::kHiddenUserKey);
    } else {
      write_visible(console, text);
    }
    write_line_break(console);
  }
  write_text(console, t::kFatteningLabel);
  write_text(console, hidden ? std::string(t::kHiddenNumber)
                             : fixed_text(key.fattening, 0));
  write_line_break(console);
  write_text(console, t::kDisorderLabel);
  write_text(console, hidden ? std::string(t::kHiddenNumber)
                             : fixed_text(key.disorder, 3));
  write_line_break(console);
  // Floating-point numbers on the console stay fixed with three decimals.
  if (console.out != nullptr) {
    console.out->setf(std::ios::fixed, std::ios::floatfield);
    console.out->precision(3);
  }
}

std::string disorder_hint_text(const MasterKey& key) {
  const std::string digits = ten_digit_form(key.disorder).digits;
  std::string text = key.disorder_sign != 0 ? "-" : "+";
  const std::int32_t p = key.disorder_point;
  if (p > 10) {
    text += digits;
    text.append(static_cast<std::size_t>(p - 10), '0');
    text += '.';
  } else if (p >= 0) {
    const auto before = static_cast<std::size_t>(p);
    text += digits.substr(0, before);
    text += '.';
    text += digits.substr(before);
  } else {
    // Below 0.1: the point, -p zeros, then the ten digits (0.05 gives
    // +.05000000000), which types back to the same number.
    text += '.';
    text.append(static_cast<std::size_t>(-static_cast<std::int64_t>(p)), '0');
    text += digits;
  }
  return text;
}

void show_disorder_hint(Console& console, const MasterKey& key) {
  write_line_break(console);
  write_text(console,
             key.disorder_point > 10 ? t::kDisorderHintWide : t::kDisorderHint);
  write_text(console, disorder_hint_text(key));
}

}  // namespace tarvosen
