// Validated console input over the console record's input stream. The
// readers keep console.at_line_start up to date so that discarding "the rest
// of the line" never eats a line that was typed ahead.
#include "console/readers.h"

#include <cmath>
#include <limits>
#include <string>

#include "console/console_texts.h"
#include "console/cp1252_translation.h"
#include "platform/wiping.h"

namespace tarvosen {

namespace {

constexpr int kEnd = std::char_traits<char>::eof();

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
  write_text(console, word);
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

std::string read_word(Console& console) {
  std::string word;
  if (!begin_reading(console)) return word;
  int c = take(console);
  while (c != kEnd && is_blank(c)) c = take(console);
  if (c == kEnd) {
    console.ended = true;
    return word;
  }
  // Room for the whole kept word at once: a word never grows into a new
  // block, leaving its start in the one given back (a key's name, one of
  // its numbers).
  word.reserve(kWordKept);
  word.push_back(static_cast<char>(c));
  // Only the first kWordKept characters are kept; the rest of a longer word
  // is read and dropped, so endless input without a blank needs no more
  // memory than this.
  std::streambuf& source = *console.in->rdbuf();
  for (;;) {
    const int next = source.sbumpc();
    if (next == kEnd) {
      console.in->setstate(std::ios::eofbit);
      break;
    }
    if (is_blank(next)) {
      // The blank or line break stays pending.
      if (source.sungetc() == kEnd) console.at_line_start = next == '\n';
      break;
    }
    if (word.size() < kWordKept) word.push_back(static_cast<char>(next));
  }
  return word;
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
  constexpr std::size_t kKept = 63;
  // Room for the longest line kept, a character beyond the 63 included, at
  // once: the line (a key) never grows into a new block, leaving its start
  // in the one given back. A marked character takes up to five bytes.
  line.reserve((kKept + 1) * 5);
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

}  // namespace tarvosen
