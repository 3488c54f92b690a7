/*
 * Runs the console writers over string streams and compares the collected output byte for byte,
 * covering text, line breaks, extreme numbers and the clearing of the screen.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>

#include "platform/terminal.h"

namespace tarvosen {

namespace {

TEST(ConsoleWriters, ExactBytes) {
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  EXPECT_FALSE(console.is_terminal);
  EXPECT_TRUE(console.at_line_start);
  write_text(console,
             "\xA1"
             "Hola!");
  // The greeting left its line open, so the leading line break ends it before the new text.
  write_own_line(console, "linea");
  write_number(console, -42);
  write_text(console, " ");
  // The extreme values are also the longest, at 20 characters each.
  write_number(console, std::numeric_limits<std::int64_t>::min());
  write_text(console, " ");
  write_unsigned(console, std::numeric_limits<std::uint64_t>::max());
  write_line_break(console);
  EXPECT_EQ(out.str(),
            "\xA1"
            "Hola!\nlinea\n-42 -9223372036854775808 "
            "18446744073709551615\n");
}

TEST(ConsoleWriters, ClearScreenOnlyOnATerminal) {
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  clear_screen(console);
  EXPECT_EQ(out.str(), "");
  console.is_terminal = true;
  clear_screen(console);
  EXPECT_EQ(out.str(), kClearScreenSequence);
}

}  // namespace

}  // namespace tarvosen
