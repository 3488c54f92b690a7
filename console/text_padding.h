// Padding a text to a column width, for menu lines and listings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvosen {

// text left-aligned / right-aligned in width columns filled with fill; a
// longer text is written whole.
std::string fill_right(std::string_view text, std::size_t width, char fill);
std::string fill_left(std::string_view text, std::size_t width, char fill);

}  // namespace tarvosen
