// The universal eraser: overwrite, cut and delete one file chosen by the user.
#pragma once

#include "console/console.h"

namespace tarvosen {

void erase_a_file(Console& console);

}  // namespace tarvosen
