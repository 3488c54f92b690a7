// The built-in key texts: one for each of stages 1 to 8, three (A, B, C)
// for each of stages 9 and 10, one for each column-block member 13 to 22.
// They are fixed for ever: a file encoded with them decodes only with them.
#pragma once

#include <string_view>

namespace tarvosen {

// A fixed text of printable characters that a stage adds into its transform.
using BuiltinKeyText = std::string_view;

// The built-in text of a stage (1 .. 22) for a slot (0 = A, 1 = B, 2 = C);
// an empty text for a slot the stage does not have (stages 11 and 12 have
// none, stages 1 to 8 and 13 to 22 slot A only).
BuiltinKeyText builtin_key_text(int stage, int slot);

}  // namespace tarvosen
