// What the program needs to know about its standard streams.
#pragma once

namespace tarvosen {

[[nodiscard]] bool stdin_is_terminal();
[[nodiscard]] bool stdout_is_terminal();
[[nodiscard]] bool stderr_is_terminal();
// Puts the standard streams into the mode the program needs (binary-safe
// reading of typed bytes; the console code page on Windows).
void prepare_standard_streams();
// Gives the console back the modes it had before prepare_standard_streams
// (also from an interrupt handler, before the process ends).
void restore_standard_streams();
// Clears the screen by the platform's own means where it has them, with
// whatever was written before already shown: on Windows through the
// console's calls (and not at all when standard output is no console).
// Returns false where a terminal is cleared by kClearScreenSequence instead.
[[nodiscard]] bool clear_screen_by_platform();
// The ANSI sequence that clears a terminal screen and homes the cursor.
inline constexpr const char* kClearScreenSequence = "\x1b[H\x1b[2J";

}  // namespace tarvosen
