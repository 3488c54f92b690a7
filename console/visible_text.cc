// Control characters of names and keys, shown escaped.
#include "console/visible_text.h"

#include "console/cp1252_translation.h"

namespace tarvosen {

namespace {

bool is_c0_control(char32_t c) { return (c != 0 && c < 0x20) || c == 0x7F; }
bool is_c1_control(char32_t c) { return c >= 0x80 && c <= 0x9F; }

// Does the text hold anything that may be shown otherwise: a control
// character of any set, or a backslash?
bool needs_care(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_c0_control(byte) || is_c1_control(byte) || c == '\\') return true;
  }
  return false;
}

// The shown text, built piece by piece. A backslash of the text is held
// until the next piece: it is doubled when that piece begins with a
// backslash (a form or another backslash) or with x.
struct VisibleBuilder {
  std::string out;
  bool backslash_held = false;

  void release(char next) {
    if (!backslash_held) return;
    out += next == '\\' || next == 'x' ? "\\\\" : "\\";
    backslash_held = false;
  }
  void put_character(std::string_view bytes) {
    if (bytes.size() == 1 && bytes[0] == '\\') {
      release('\\');
      backslash_held = true;
      return;
    }
    release(bytes[0]);
    out += bytes;
  }
  void put_escaped(std::string_view bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    release('\\');
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      out += "\\x";
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 0x0F]);
    }
  }
  std::string finish() {
    release('\0');
    return std::move(out);
  }
};

// Is the byte a control character when written as it is, in a set whose
// bytes are not translated?
bool is_control_byte(ConsoleCharset charset, unsigned char byte) {
  if (is_c0_control(byte)) return true;
  if (!is_c1_control(byte)) return false;
  if (charset != ConsoleCharset::windows1252) return true;
  // Windows-1252: only the undefined bytes, which stand for the control
  // character of their own number.
  return cp1252_code_point(byte) == byte;
}

// Read by a terminal of unknown set: a whole UTF-8 character that begins
// at text[i] is one unit, a control when it is U+0080..U+009F. Its length;
// 0 when none begins there (a byte that is no part of one is then a C1
// control in 0x80..0x9F, as a terminal that does not read UTF-8 takes it).
std::size_t put_utf8_character(VisibleBuilder& shown, std::string_view text,
                               std::size_t i) {
  const std::size_t length = utf8_character_length(text, i);
  if (length <= 1) return 0;
  const std::string_view character = text.substr(i, length);
  if (length == 2 && character[0] == '\xC2' &&
      is_c1_control(static_cast<unsigned char>(character[1]))) {
    shown.put_escaped(character);
  } else {
    shown.put_character(character);
  }
  return length;
}

// One byte written as it is, in a set whose bytes are not translated.
void put_byte(VisibleBuilder& shown, ConsoleCharset charset,
              std::string_view byte) {
  if (is_control_byte(charset, static_cast<unsigned char>(byte[0]))) {
    shown.put_escaped(byte);
  } else {
    shown.put_character(byte);
  }
}

// UTF-8: the character at text[i] as the translation writes it, escaped by
// its UTF-8 bytes (a stray byte by itself). Its length.
std::size_t put_translated(VisibleBuilder& shown, std::string_view text,
                           std::size_t i) {
  const ConsoleCharacter character = console_character_at(text, i);
  const std::string_view held = text.substr(i, character.length);
  const char32_t c = character.code_point;
  switch (character.kind) {
    case ConsoleCharacter::Kind::byte:
      if (is_c0_control(c)) {
        shown.put_escaped(held);
      } else if (is_c1_control(c)) {
        const char bytes[2] = {'\xC2', static_cast<char>(c)};
        shown.put_escaped(std::string_view(bytes, 2));
      } else {
        shown.put_character(held);
      }
      break;
    case ConsoleCharacter::Kind::foreign:
    case ConsoleCharacter::Kind::stray:
      // The bytes after the mark are what the translation writes.
      if (is_c1_control(c)) {
        shown.put_escaped(held.substr(1));
      } else {
        shown.put_character(held);
      }
      break;
  }
  return character.length;
}

}  // namespace

std::string visible_text(ConsoleCharset charset, std::string_view text) {
  if (!needs_care(text)) return std::string(text);
  VisibleBuilder shown;
  shown.out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size();) {
    if (charset == ConsoleCharset::utf8) {
      i += put_translated(shown, text, i);
      continue;
    }
    if (charset == ConsoleCharset::raw_bytes &&
        static_cast<unsigned char>(text[i]) >= 0x80) {
      const std::size_t length = put_utf8_character(shown, text, i);
      if (length > 0) {
        i += length;
        continue;
      }
    }
    put_byte(shown, charset, text.substr(i, 1));
    ++i;
  }
  return shown.finish();
}

std::string visible_text(const Console& console, std::string_view text) {
  return visible_text(console.output_charset, text);
}

void write_visible(Console& console, std::string_view text) {
  if (!needs_care(text)) {
    write_text(console, text);
    return;
  }
  write_text(console, visible_text(console, text));
}

}  // namespace tarvosen
