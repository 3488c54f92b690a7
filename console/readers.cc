// Validated console input over the console record's input stream. The
// readers keep console.at_line_start up to date so that discarding "the rest
// of the line" never eats a line that was typed ahead.
#include "console/readers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "console/console_texts.h"
#include "console/cp1252_translation.h"
#include "console/visible_text.h"
#include "platform/files.h"
#include "platform/wiping.h"

namespace tarvosen {

namespace {

constexpr int kEnd = std::char_traits<char>::eof();

// The characters read_line keeps, and the most bytes they and the one
// beyond them (which tells a CR LF end) take: on translated input a marked
// character takes up to five.
constexpr std::size_t kLineKept = 63;
constexpr std::size_t kLongestKeptLine = (kLineKept + 1) * 5;

// Blanks: skipped before a word, and ending it (the blank that ends a word
// stays pending). A '\r' counts as a blank, so CR LF input reads like LF
// input.
bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

// True (and console.ended set) when nothing more can be read.
bool input_over(Console& console) {
  if (console.ended) return true;
  if (console.in == nullptr || console.in->eof() || console.in->bad()) {
    console.ended = true;
    return true;
  }
  return false;
}

// Common entry of every reader: end of input, recovery from a failed state,
// and the prompt made visible before blocking.
bool begin_reading(Console& console) {
  if (input_over(console)) return false;
  if (console.in->fail()) {
    recover_input(console);
    if (input_over(console)) return false;
  }
  flush_console(console);
  return true;
}

// One character consumed, keeping at_line_start; kEnd at end of input.
// The readers work on the stream's buffer directly: one character costs no
// more than a look into the buffer, and the buffer is refilled in large
// reads.
int take(Console& console) {
  const int c = console.in->rdbuf()->sbumpc();
  if (c == kEnd) {
    console.in->setstate(std::ios::eofbit | std::ios::failbit);
    return kEnd;
  }
  console.at_line_start = c == '\n';
  return c;
}

// Consumes characters up to and including the next line break, however
// long the line; false when the input ended first.
bool drop_through_line_end(Console& console) {
  console.in->ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  console.at_line_start = true;
  return !console.in->eof();
}

bool fits_int32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// Tells, byte by byte, where the characters of translated input begin: a
// mark begins one and the UTF-8 or stray bytes it carries belong to it
// (bytes_carried_by, told once the byte after the mark is there).
struct CharacterStarts {
  char mark = '\0';         // the byte before, when it was a mark
  std::size_t carried = 0;  // bytes still carried by the current mark
};

bool starts_character(const Console& console, CharacterStarts& starts,
                      unsigned char byte) {
  if (!console.input_translated) return true;
  if (starts.mark != '\0') {
    const std::size_t carried = bytes_carried_by(starts.mark, byte);
    starts.mark = '\0';
    if (carried > 0) {
      starts.carried = carried - 1;
      return false;
    }
  } else if (byte >= 0x80 && starts.carried > 0) {
    --starts.carried;
    return false;
  }
  starts = CharacterStarts{};
  const char c = static_cast<char>(byte);
  if (c == kForeignMark || c == kStrayMark) starts.mark = c;
  return true;
}

void refuse_number(Console& console, const std::string& word,
                   std::string_view again) {
  write_line_break(console);
  write_text(console, console_texts::kNotANumber);
  write_visible(console, word);
  write_text(console, again);
  write_line_break(console);
}

}  // namespace

void recover_input(Console& console) {
  if (console.in == nullptr) {
    console.ended = true;
    return;
  }
  if (console.out != nullptr && console.out->fail() && !console.out->bad()) {
    console.out->clear();
  }
  if (console.in->eof() || console.in->bad()) {
    console.ended = true;
    return;
  }
  console.in->clear();
  discard_line(console);
}

void discard_line(Console& console) {
  // Never marks the end of input itself: a last answer without a line break
  // still counts; the next reader that needs input finds the end.
  if (console.ended || console.in == nullptr) return;
  if (console.at_line_start) return;
  flush_console(console);
  if (console.in->eof() || !drop_through_line_end(console)) {
    console.at_line_start = true;
  }
}

CountedWord read_counted_word(Console& console) {
  CountedWord word;
  if (!begin_reading(console)) return word;
  int c = take(console);
  while (c != kEnd && is_blank(c)) c = take(console);
  if (c == kEnd) {
    console.ended = true;
    return word;
  }
  // Only the first longest_file_name() characters are kept; the rest of a
  // longer word is counted and dropped, so endless input without a blank
  // needs no more memory than this.
  const std::size_t kept = longest_file_name();
  // Room at once for a word as long as the longest line a key holds (its
  // name and numbers are shorter): a word that may be secret never grows
  // into a new block, leaving its start in the one given back.
  word.text.reserve(std::min<std::size_t>(kept, kLongestKeptLine));
  CharacterStarts starts;
  std::streambuf& source = *console.in->rdbuf();
  for (int next = c;; next = source.sbumpc()) {
    if (next == kEnd) {
      console.in->setstate(std::ios::eofbit);
      break;
    }
    if (is_blank(next)) {
      // The blank or line break stays pending.
      if (source.sungetc() == kEnd) console.at_line_start = next == '\n';
      break;
    }
    if (starts_character(console, starts, static_cast<unsigned char>(next))) {
      ++word.length;
    }
    if (word.length <= kept) word.text.push_back(static_cast<char>(next));
  }
  return word;
}

std::string read_word(Console& console) {
  return read_counted_word(console).text;
}

char read_answer(Console& console) {
  const std::string word = read_word(console);
  if (word.empty()) return '\0';
  discard_line(console);
  return word[0];
}

std::string read_line(Console& console) {
  std::string line;
  discard_line(console);
  if (!begin_reading(console)) return line;
  constexpr std::size_t kKept = kLineKept;
  // Room for the longest line kept at once: the line (a key) never grows
  // into a new block, leaving its start in the one given back.
  line.reserve(kLongestKeptLine);
  int c = take(console);
  if (c == kEnd) {
    console.ended = true;
    return line;
  }
  // Keep one character beyond the 63 so that the '\r' of a CR LF end can be
  // told from a character of the line. Characters are counted as they came
  // in: on translated input a marked character is one, whatever its bytes.
  std::size_t characters = 0;
  std::size_t cut = 0;  // where the 64th character begins
  CharacterStarts starts;
  while (c != kEnd && c != '\n') {
    if (starts_character(console, starts, static_cast<unsigned char>(c))) {
      if (characters > kKept) {
        // A longer line: the rest is dropped as it is read.
        drop_through_line_end(console);
        break;
      }
      if (characters == kKept) cut = line.size();
      ++characters;
    }
    line.push_back(static_cast<char>(c));
    c = take(console);
  }
  if (c == kEnd) console.at_line_start = true;  // last line, no line break
  if (c == '\n' && !line.empty() && line.back() == '\r') {
    line.pop_back();
    --characters;
  }
  if (characters > kKept) line.resize(cut);
  return line;
}

std::int32_t read_integer(Console& console) {
  for (;;) {
    // A number typed may be part of a key: cleared once read.
    const WipedText word(read_word(console));
    if (word.text.empty()) return 0;  // end of input
    const std::int64_t value = leading_integer(word.text);
    if (value != 0 && fits_int32(value)) {
      return static_cast<std::int32_t>(value);
    }
    refuse_number(console, word.text, console_texts::kIntegerAgain);
  }
}

double read_decimal(Console& console) {
  for (;;) {
    const WipedText word(read_word(console));
    if (word.text.empty()) return 0.0;  // end of input
    const double value = leading_decimal(word.text);
    if (value != 0.0 && std::isfinite(value)) return value;
    refuse_number(console, word.text, console_texts::kDecimalAgain);
  }
}

char read_character(Console& console) {
  if (!begin_reading(console)) return '\0';
  int c = take(console);
  while (c != kEnd && is_blank(c)) c = take(console);
  if (c == kEnd) {
    console.ended = true;
    return '\0';
  }
  return static_cast<char>(c);
}

void wait_for_enter(Console& console) {
  discard_line(console);
  if (!begin_reading(console)) return;
  if (!drop_through_line_end(console)) console.ended = true;
}

RestOfLine take_rest_of_line(Console& console) {
  RestOfLine rest;
  if (console.ended || console.in == nullptr || console.at_line_start) {
    return rest;
  }
  flush_console(console);
  // Blanks, then at most one word, then blanks to the line break; the word
  // is counted in characters and only its first byte kept.
  constexpr std::size_t kShortWord = 3;
  std::size_t words = 0;
  std::size_t characters = 0;
  bool in_word = false;
  CharacterStarts starts;
  std::streambuf& source = *console.in->rdbuf();
  for (;;) {
    const int c = source.sbumpc();
    if (c == kEnd) {
      console.in->setstate(std::ios::eofbit);
      break;
    }
    if (c == '\n') break;
    if (is_blank(c)) {
      in_word = false;
      continue;
    }
    if (!in_word) {
      in_word = true;
      if (++words == 1) rest.answer = static_cast<char>(c);
    }
    if (words == 1 &&
        starts_character(console, starts, static_cast<unsigned char>(c))) {
      ++characters;
    }
    if (words > 1 || characters > kShortWord) {
      rest = RestOfLine{LineRest::more, '\0'};
      drop_through_line_end(console);
      return rest;
    }
  }
  console.at_line_start = true;
  if (words == 1) rest.kind = LineRest::short_word;
  return rest;
}

std::size_t character_count(const Console& console, std::string_view text) {
  CharacterStarts starts;
  std::size_t count = 0;
  for (const char c : text) {
    if (starts_character(console, starts, static_cast<unsigned char>(c))) {
      ++count;
    }
  }
  return count;
}

std::string first_characters(const Console& console, const std::string& text,
                             std::size_t count) {
  CharacterStarts starts;
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (starts_character(console, starts,
                         static_cast<unsigned char>(text[at])) &&
        seen++ == count) {
      return text.substr(0, at);
    }
  }
  return text;
}

}  // namespace tarvosen
