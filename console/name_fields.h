// Names read as words (book names, print file names, the names of a run, the
// file to erase) and the fields that hold them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/console_texts.h"

namespace tarvosen {

// File names are held in fields of 304 bytes: at most 303 characters.
inline constexpr std::size_t kFileNameLength = 303;

// A name must fit a name field; a longer one is refused with the refusal on
// a line of its own and false is returned. Never cut silently.
bool name_fits(Console& console, const std::string& name,
               std::string_view refusal = console_texts::kNameTooLong);

}  // namespace tarvosen
