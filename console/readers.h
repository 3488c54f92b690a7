// Validated console input. Prompts are written by the callers; the readers
// write only their own refusals. At end of input every reader returns at once
// (an empty text, a zero character or number) and console.ended is true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace tarvosen {

// A word and the number of characters it was typed with. At most
// longest_file_name() characters are kept, so a name the system takes is
// always kept whole; of a longer word only its beginning is kept (length
// still counts it all), so that a caller refuses it whole rather than use
// it cut. What lies beyond is read and dropped: no input makes a reader
// hold more than this.
struct CountedWord {
  std::string text;
  std::size_t length = 0;  // characters typed; text.size() bytes are kept
};

// Clears a failed input state and discards the rest of the pending line.
void recover_input(Console& console);
// The next word: blanks, tabs and line breaks before it are skipped; it ends
// at the next blank or line break, which stays pending.
CountedWord read_counted_word(Console& console);
// The same word, its text only.
std::string read_word(Console& console);
// The first character of the next word; the rest of its line is discarded.
char read_answer(Console& console);
// Does an answer say yes (s or S)?
inline bool is_yes(char answer) { return answer == 's' || answer == 'S'; }
// Discards the rest of the pending line, then reads one whole line and
// returns its first 63 characters (the rest of the line is discarded).
std::string read_line(Console& console);
// Words until one gives a nonzero whole number (leading sign and digits).
std::int32_t read_integer(Console& console);
// Words until one gives a nonzero decimal number.
double read_decimal(Console& console);
// The next non-blank character; the rest of its line stays pending (so the
// answer "no" leaves the letter o for the next reader).
char read_character(Console& console);
// Drops the rest of the current line, then waits for one more line (Enter).
void wait_for_enter(Console& console);
// Drops what is left of the current input line, if a line was begun: after
// read_word the rest of that line; at the start of a line nothing.
void discard_line(Console& console);

// What was left on the line of a word just read, taken up to and including
// the line break: nothing but blanks, one word of at most three characters
// (an answer typed ahead: s, si, no), or anything else (a name that went on
// past a blank). The answer is the short word's first character.
enum class LineRest { nothing, short_word, more };
struct RestOfLine {
  LineRest kind = LineRest::nothing;
  char answer = '\0';
};
RestOfLine take_rest_of_line(Console& console);

// The characters of text as the console took them in (on translated input
// a marked character is one, whatever its bytes): how many there are, and
// the first count of them.
std::size_t character_count(const Console& console, std::string_view text);
std::string first_characters(const Console& console, const std::string& text,
                             std::size_t count);

// Leading-number parsing shared with the key book: the longest leading part
// of text that forms a decimal integer / floating-point number; 0 if none.
std::int64_t leading_integer(const std::string& text);
double leading_decimal(const std::string& text);

}  // namespace tarvosen
