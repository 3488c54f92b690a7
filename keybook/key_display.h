// The record display and the disorder hint of a master key.
#pragma once

#include "console/console.h"
#include "keybook/master_key.h"

namespace tarvosen {

// Line break, name line, clave1 .. clave10 lines, engorde and desorden lines.
// Floating-point numbers on the console stay in fixed notation with three
// decimals afterwards. With console.hide_keys the name is shown, each user
// key that is not empty as eight asterisks and each number as ten.
void show_key(Console& console, const MasterKey& key);
// How the disorder number must be typed to give the same key again (no line
// break after it).
void show_disorder_hint(Console& console, const MasterKey& key);
// The disorder number in hint form ("+3.140000000"); shared with printing.
std::string disorder_hint_text(const MasterKey& key);

}  // namespace tarvosen
