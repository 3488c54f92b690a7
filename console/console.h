// The console: the one record through which every dialogue reads typed input
// and writes its texts. Dialogues take it by reference, so a test can run any
// of them over string streams and the program can wrap the real streams
// (for example to translate Windows-1252 to UTF-8 on a UTF-8 terminal).
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string_view>

#include "platform/failure_reason.h"

namespace tarvosen {

// The character set the console's output is read in; it decides which
// characters of a name or key are control characters there (see
// write_visible in console/visible_text.h).
enum class ConsoleCharset {
  // The program's Windows-1252 bytes, read as Windows-1252 (the Windows
  // console, code page 1252): its C1 controls are the five bytes
  // Windows-1252 leaves undefined.
  windows1252,
  // Translated to UTF-8 (set by the translation): the C1 controls are the
  // characters U+0080 to U+009F.
  utf8,
  // The bytes as they are, read under an ISO 8859 locale, which leaves all
  // of 0x80 to 0x9F to the C1 controls.
  iso8859,
  // The program's Windows-1252 bytes as they are, under a locale that is
  // neither UTF-8 nor ISO 8859 (the C and POSIX locales among them), read
  // by a terminal of its own set, UTF-8 or not: the UTF-8 form of U+0080 to
  // U+009F (0xC2 followed by 0x80 to 0x9F), and a byte of 0x80 to 0x9F that
  // is no part of a UTF-8 character.
  raw_bytes,
};

struct Console {
  std::istream* in = nullptr;
  std::ostream* out = nullptr;
  // Set once the input has ended (closed console, end of a piped script).
  // Readers then return empty words and zero numbers at once; callers stop
  // what they are doing and menus leave as with their exit letter.
  bool ended = false;
  // True when the output is a real terminal: only then does clearing the
  // screen write anything.
  bool is_terminal = false;
  // True when every line break makes the line visible at once: set when the
  // output is a file or a pipe, so that a script or a window reading it sees
  // each line of a long run as it happens rather than all at the end.
  bool flush_each_line = false;
  // True when the last character the readers consumed was a line break, or
  // nothing was read yet: discarding "the rest of the line" then drops
  // nothing, so lines typed ahead or piped in survive.
  bool at_line_start = true;
  // True when the input comes through the UTF-8 translation: characters
  // without a Windows-1252 form then arrive marked (see
  // cp1252_translation.h).
  bool input_translated = false;
  // True when the input is typed at a terminal: only there do the key
  // fields ask again for text they cannot keep. Piped answers are kept (a
  // character without a Windows-1252 form as a question mark), so a script
  // of answers stays in step.
  bool input_from_terminal = false;
  // True in batch mode: the record display then names the key but writes
  // asterisks for its user keys and numbers, so that a run's output, often
  // kept in a log, never holds the key itself.
  bool hide_keys = false;
  // Where a run that did not work says so in one line (the program, the
  // file or parameter concerned, the reason): standard error in a strict
  // batch run, none otherwise. Where the console's output is translated to
  // UTF-8 (output_charset), the line's Windows-1252 text goes out as UTF-8
  // too.
  std::ostream* errors = nullptr;
  // True when the last text written ended a line (or nothing was written).
  bool output_at_line_start = true;
  // What the output is read as (see ConsoleCharset).
  ConsoleCharset output_charset = ConsoleCharset::windows1252;
};

// A console over the given streams (not a terminal).
Console make_console(std::istream& in, std::ostream& out);

// Writes text exactly as given (Windows-1252 bytes).
void write_text(Console& console, std::string_view text);
// Writes one end of line (and flushes with flush_each_line).
void write_line_break(Console& console);
// Writes a line of its own: a line break, the text, a line break.
void write_own_line(Console& console, std::string_view text);
// Writes a whole number in decimal.
void write_number(Console& console, std::int64_t value);
void write_unsigned(Console& console, std::uint64_t value);
// Makes what was written visible (before waiting for input).
void flush_console(Console& console);
// After the lines that report a failure, the line that says why, at the
// start of a line (after a line end when the output is not there): " Motivo:
// " and the reason in words, and a line end; nothing for no reason.
void write_reason_line(Console& console, const FailureReason& reason);
// The same line for a reason the program words itself.
void write_reason_words(Console& console, std::string_view words);
// The line on the errors stream, when the console has one: the program's
// name, the subject (a file or parameter), and the reason in words (or
// the given words when the reason is none).
void write_error_line(Console& console, std::string_view subject,
                      const FailureReason& reason, std::string_view words = {});
// Clears the screen on a terminal (the platform's way: the console's calls
// on Windows, an ANSI clear sequence elsewhere); nothing otherwise.
void clear_screen(Console& console);

}  // namespace tarvosen
