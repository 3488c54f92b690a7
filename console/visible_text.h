// Names and texts that come from outside the program (file names, key names,
// user keys, typed words) as the console shows them. A name may hold control
// characters: written raw, an escape sequence in a file name would retitle
// the terminal, colour the log or hide a line. They are shown instead as
// \xHH, one form per byte that the output's character set gives the
// character (two lower-case hexadecimal digits), and a backslash that would
// read as the start of such a form is doubled, so the shown text reads back
// unambiguously: \\ is a backslash, \xHH the byte HH, any other backslash
// itself. The stored bytes and the files named stay as they are.
//
// Control characters are the bytes 0x01 to 0x1F and 0x7F, and the C1
// controls of the output's character set (ConsoleCharset): U+0080 to U+009F
// under UTF-8 (whether held as a Windows-1252 byte, as a marked character or
// as a stray byte of that range); the five bytes Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) there, where the other bytes of
// 0x80 to 0x9F are letters such as the euro sign; all of 0x80 to 0x9F under
// an ISO 8859 set. Under any other locale (C, POSIX) the bytes pass as they
// are to a terminal whose set is unknown: there the UTF-8 form of U+0080 to
// U+009F (0xC2 0x80 to 0xC2 0x9F) and any byte of 0x80 to 0x9F that is no
// part of a well-formed UTF-8 character are controls, and whole UTF-8
// characters stay as they are. The zero byte, which no name or typed key can
// hold and a terminal ignores, passes as it is: the listing of stored
// records shows the zero that ends a field as stored.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace tarvosen {

// The text as shown on a console of the given character set.
std::string visible_text(ConsoleCharset charset, std::string_view text);
// The same for this console.
std::string visible_text(const Console& console, std::string_view text);
// Writes the text as shown (for every name or key the console writes).
void write_visible(Console& console, std::string_view text);

}  // namespace tarvosen
