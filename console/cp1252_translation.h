// Readable Spanish under a UTF-8 locale. The program's texts are
// Windows-1252 bytes; a terminal, a log file or a pipe read under a locale
// that uses UTF-8 would show the bytes above 0x7F as garbage, and typed or
// piped letters such as the n with tilde would come in as two bytes. The
// translating console turns outgoing Windows-1252 bytes into UTF-8 and
// incoming UTF-8 into Windows-1252, so that a key typed or piped there holds
// exactly the bytes it would hold on Windows.
//
// A character that Windows-1252 cannot hold (a CJK or Cyrillic letter, an
// emoji) is not replaced on the way in: it arrives marked, as kForeignMark
// followed by its UTF-8 bytes, and a byte that is no UTF-8 at all arrives as
// kStrayMark followed by that byte. A file name thus still names the file of
// its UTF-8 name, the screen shows it as written, and the key fields decide
// what to keep (asked again at a terminal, a question mark from a pipe).
//
// Names are held the same way: a name from the command line is turned into
// this form once at start-up (utf8_to_cp1252), and every file operation goes
// back to the bytes on disk (typed_name_on_disk), so a name is shown
// translated once and opens the file it named.
//
// Only the console is translated: key books, printed keys, work files and
// cipher files are written by their own file code and never pass through it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"

namespace tarvosen {

// The Unicode character of one Windows-1252 byte. The five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the
// control characters of the same number.
char32_t cp1252_code_point(unsigned char byte);
// The Windows-1252 byte of a Unicode character; -1 when it has none.
int cp1252_byte_of(char32_t code_point);

// Two bytes Windows-1252 leaves undefined mark what translated input cannot
// give as Windows-1252: kForeignMark is followed by the UTF-8 bytes of one
// character without a Windows-1252 form, kStrayMark by one byte that was no
// part of a UTF-8 character. The characters U+0081 and U+008D are marked
// too, so in translated input these bytes never stand alone.
inline constexpr char kForeignMark = '\x81';
inline constexpr char kStrayMark = '\x8D';
// How many bytes a byte of translated input carries after it, told by the
// byte that follows it: a stray mark one, a foreign mark the bytes of the
// UTF-8 sequence that byte leads (two to four, by the lead byte alone);
// none for any other byte, and for a mark followed by a byte below 0x80,
// which stands for itself.
std::size_t bytes_carried_by(char byte, unsigned char next);

// One character of console text as the translating console writes it:
// a byte, which stands for its Windows-1252 character (code_point); a
// marked character (its mark and UTF-8 bytes, code_point the character it
// is); or a marked stray byte (code_point the byte itself, written as it
// is). length is how many bytes of the text it takes.
struct ConsoleCharacter {
  enum class Kind { byte, foreign, stray };
  Kind kind = Kind::byte;
  std::size_t length = 1;
  char32_t code_point = 0;
};
// The character that begins at text[i] (i < text.size()).
ConsoleCharacter console_character_at(std::string_view text, std::size_t i);

// Whole-text conversions. cp1252_to_utf8 gives a marked character its own
// UTF-8 bytes back, and a marked stray byte itself.
std::string cp1252_to_utf8(std::string_view text);
std::string utf8_to_cp1252(std::string_view text);
bool is_valid_utf8(std::string_view text);
// The byte count of the well-formed UTF-8 character that begins at text[i];
// 0 when none begins there (a byte that is no part of one, or a character
// the text cuts short).
std::size_t utf8_character_length(std::string_view text, std::size_t i);

// May typed text be kept? Always on a console whose input is not
// translated (its bytes are taken as they come) and on translated input
// that is no terminal (nobody there could answer again); at a translated
// terminal only when the text holds no marked character.
bool typed_text_storable(const Console& console, std::string_view text);
// The bytes typed text is kept as: on translated input a marked character
// becomes a question mark and a marked stray byte that byte itself; other
// input is kept as it came.
std::string stored_typed_text(const Console& console, std::string_view text);
// Both at once, for a field that asks again: false when the text may not be
// kept; otherwise true, with text replaced by the bytes it is kept as.
bool keep_typed_text(const Console& console, std::string& text);

// The name on disk of a name held as translated console text: the
// Windows-1252 bytes in UTF-8, as the locale's file names are, marked
// characters as their own UTF-8 bytes and marked stray bytes as themselves.
// For any bytes b, typed_name_on_disk(utf8_to_cp1252(b)) is b again.
std::string typed_name_on_disk(const std::string& name);

// Incremental UTF-8 to Windows-1252 decoding, for input that arrives in
// pieces: a character split between two pieces is held until it is whole.
struct Utf8Decoder {
  char32_t code_point = 0;      // bits gathered so far
  int needed = 0;               // continuation bytes still missing
  int seen = 0;                 // bytes of the pending sequence, lead first
  unsigned char bytes[4] = {};  // those bytes
};

// Decodes bytes and appends the Windows-1252 result to out.
void decode_utf8_piece(Utf8Decoder& decoder, std::string_view piece,
                       std::string& out);
// End of input: the bytes of a sequence left unfinished arrive marked.
void finish_utf8_decoding(Utf8Decoder& decoder, std::string& out);

// Does the locale named in the environment use UTF-8, going by its name?
// For a locale that is not installed, whose character set the C library
// cannot tell. The first of LC_ALL, LC_CTYPE and LANG that is set and not
// empty decides; it uses UTF-8 when it contains "UTF-8" or "utf8" in any
// case.
bool locale_uses_utf8();
// The same decision from given values (nullptr or empty = not set).
bool locale_uses_utf8(const char* lc_all, const char* lc_ctype,
                      const char* lang);

// Replaces console.in and console.out by translating streams over the
// current ones (terminals, pipes and files alike). The translating streams
// live until the end of the process; the input stream is tied to the output
// stream, so a prompt is on the screen before the program waits for typing.
// Calling it again on a console that already translates changes nothing. The
// first call decides which streams are translated; a later call for a
// console over other streams leaves that console unchanged.
void translate_console_for_utf8_terminal(Console& console);
// The same for one direction or both: the input is translated only when
// translate_input, the output only when translate_output; a stream that is
// not translated keeps passing its bytes unchanged. Whichever streams the
// console ends up with, its input is tied to its output.
void translate_console_for_utf8_terminal(Console& console, bool translate_input,
                                         bool translate_output);

}  // namespace tarvosen
