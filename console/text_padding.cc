/*
 * Pads a text with a fill character after or before it, counting the width in bytes.
 */
#include "console/text_padding.h"

namespace tarvosen {

std::string fill_right(std::string_view text, std::size_t width, char fill) {
  std::string result(text);
  if (result.size() < width) result.append(width - result.size(), fill);
  return result;
}

std::string fill_left(std::string_view text, std::size_t width, char fill) {
  std::string result;
  // The test keeps the unsigned subtraction from wrapping.
  if (text.size() < width) result.assign(width - text.size(), fill);
  result.append(text);
  return result;
}

}  // namespace tarvosen
