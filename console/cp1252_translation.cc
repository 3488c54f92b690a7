#include "console/cp1252_translation.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <utility>

#include "platform/wiping.h"

namespace tarvosen {

namespace {

// Windows-1252 0x80 .. 0x9F; every other byte is its own code point.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Every character of the table lies below U+10000.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Length of the UTF-8 sequence that begins at text[i]: its byte count when
// it is whole and well formed, 0 when it is malformed, -1 when the text ends
// before it is whole (it is well formed so far).
int sequence_length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  int length = 0;
  unsigned char low = 0x80;  // range of the first continuation byte
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (int k = 1; k < length; ++k) {
    if (i + static_cast<std::size_t>(k) >= text.size()) return -1;
    const auto c =
        static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    const unsigned char min = k == 1 ? low : 0x80;
    const unsigned char max = k == 1 ? high : 0xBF;
    if (c < min || c > max) return 0;
  }
  return length;
}

// The code point of a whole, well-formed sequence of two bytes or more.
char32_t sequence_code_point(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  char32_t c = sequence.size() == 2   ? (lead & 0x1Fu)
               : sequence.size() == 3 ? (lead & 0x0Fu)
                                      : (lead & 0x07u);
  for (std::size_t k = 1; k < sequence.size(); ++k) {
    c = (c << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3Fu);
  }
  return c;
}

// The Windows-1252 byte a typed character is kept as; -1 when it has none or
// when its byte is one of the two marks.
int typed_byte_of(char32_t c) {
  const int byte = cp1252_byte_of(c);
  if (byte == static_cast<unsigned char>(kForeignMark) ||
      byte == static_cast<unsigned char>(kStrayMark)) {
    return -1;
  }
  return byte;
}

// Converts Windows-1252 text with marked characters to UTF-8 and returns how
// many bytes it used: all of them when whole; otherwise it stops before a
// mark whose character the text that follows may still complete.
std::size_t convert_to_utf8(std::string_view text, std::string& out,
                            bool whole) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if ((c == kForeignMark || c == kStrayMark) && i + 1 == text.size() &&
        !whole)
      return i;
    if (c == kForeignMark && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        sequence_length(text, i + 1) < 0 && !whole)
      return i;
    const ConsoleCharacter character = console_character_at(text, i);
    switch (character.kind) {
      case ConsoleCharacter::Kind::foreign:
        out.append(text.substr(i + 1, character.length - 1));
        break;
      case ConsoleCharacter::Kind::stray:
        out.push_back(text[i + 1]);
        break;
      case ConsoleCharacter::Kind::byte:
        append_utf8(out, character.code_point);
        break;
    }
    i += character.length;
  }
  return i;
}

// How many bytes of translated text the character at text[i] takes: a
// marked character its mark and UTF-8 bytes, a marked stray byte two, any
// other byte one. A mark cut short by the end of the text takes what is
// there.
std::size_t marked_length(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size()) return 1;
  const std::size_t carried =
      bytes_carried_by(text[i], static_cast<unsigned char>(text[i + 1]));
  return std::min(1 + carried, text.size() - i);
}

// The bytes of the pending sequence, each as a marked stray byte.
void flush_strays(Utf8Decoder& decoder, std::string& out) {
  for (int k = 0; k < decoder.seen; ++k) {
    out.push_back(kStrayMark);
    out.push_back(static_cast<char>(decoder.bytes[k]));
  }
  decoder = Utf8Decoder{};
}

void start_sequence(Utf8Decoder& decoder, unsigned char lead, char32_t bits,
                    int needed) {
  decoder = Utf8Decoder{};
  decoder.code_point = bits;
  decoder.needed = needed;
  decoder.seen = 1;
  decoder.bytes[0] = lead;
}

bool contains_utf8_name(std::string_view value) {
  std::string lower(value);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("utf-8") != std::string::npos ||
         lower.find("utf8") != std::string::npos;
}

constexpr std::size_t kBufferSize = 4096;

// Output: holds Windows-1252 bytes and hands them on as UTF-8 when the buffer
// fills or the stream is flushed.
class Utf8OutputBuffer : public std::streambuf {
 public:
  explicit Utf8OutputBuffer(std::streambuf* target) : target_(target) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  ~Utf8OutputBuffer() override {
    hand_on(true);
    target_->pubsync();
  }
  Utf8OutputBuffer(const Utf8OutputBuffer&) = delete;
  Utf8OutputBuffer& operator=(const Utf8OutputBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (!hand_on(false)) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    if (!hand_on(false)) return -1;
    return target_->pubsync();
  }

 private:
  // Hands on what was written. A marked character cut by the end of the
  // buffer waits for the rest of it, unless whole.
  bool hand_on(bool whole) {
    held_.append(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (held_.empty()) return true;
    converted_.clear();
    held_.erase(0, convert_to_utf8(held_, converted_, whole));
    const auto size = static_cast<std::streamsize>(converted_.size());
    return target_->sputn(converted_.data(), size) == size;
  }

  std::streambuf* target_;
  std::array<char, kBufferSize> buffer_{};
  std::string held_;
  std::string converted_;
};

// Input: takes what the underlying stream has ready (at least one byte,
// waiting for it when nothing is there) and delivers it as Windows-1252.
class Cp1252InputBuffer : public std::streambuf {
 public:
  explicit Cp1252InputBuffer(std::streambuf* source) : source_(source) {
    setg(nullptr, nullptr, nullptr);
  }
  Cp1252InputBuffer(const Cp1252InputBuffer&) = delete;
  Cp1252InputBuffer& operator=(const Cp1252InputBuffer&) = delete;

 protected:
  int_type underflow() override {
    if (gptr() != nullptr && gptr() < egptr())
      return traits_type::to_int_type(*gptr());
    // The last character delivered stays in front, so that one character can
    // always be put back, also right after a refill.
    std::string kept;
    if (gptr() != nullptr && eback() < gptr()) kept.push_back(gptr()[-1]);
    decoded_ = kept;
    while (decoded_.size() == kept.size()) {
      std::size_t count = 0;
      const int_type first = source_->sbumpc();
      if (traits_type::eq_int_type(first, traits_type::eof())) {
        // End of input: an unfinished character arrives marked. Like the stream
        // underneath, a later read asks the source again.
        finish_utf8_decoding(decoder_, decoded_);
        break;
      }
      raw_[count++] = traits_type::to_char_type(first);
      // Whatever else is already waiting comes along without blocking.
      while (count < raw_.size() && source_->in_avail() > 0) {
        const std::streamsize take = std::min<std::streamsize>(
            source_->in_avail(),
            static_cast<std::streamsize>(raw_.size() - count));
        const std::streamsize got = source_->sgetn(raw_.data() + count, take);
        if (got <= 0) break;
        count += static_cast<std::size_t>(got);
      }
      decode_utf8_piece(decoder_, std::string_view(raw_.data(), count),
                        decoded_);
    }
    setg(decoded_.data(), decoded_.data() + kept.size(),
         decoded_.data() + decoded_.size());
    if (gptr() == egptr()) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::streambuf* source_;
  std::array<char, kBufferSize> raw_{};
  std::string decoded_;
  Utf8Decoder decoder_;
};

struct TranslatingConsole {
  std::istream* original_in = nullptr;
  std::ostream* original_out = nullptr;
  std::unique_ptr<Utf8OutputBuffer> out_buffer;
  std::unique_ptr<Cp1252InputBuffer> in_buffer;
  std::unique_ptr<std::ostream> out;
  std::unique_ptr<std::istream> in;
};

TranslatingConsole& translating_console() {
  static TranslatingConsole instance;
  return instance;
}

}  // namespace

ConsoleCharacter console_character_at(std::string_view text, std::size_t i) {
  const char c = text[i];
  const bool high_next =
      i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80;
  if (c == kForeignMark && high_next) {
    const int length = sequence_length(text, i + 1);
    if (length > 1) {
      const char32_t code_point = sequence_code_point(
          text.substr(i + 1, static_cast<std::size_t>(length)));
      if (typed_byte_of(code_point) < 0) {
        return {ConsoleCharacter::Kind::foreign,
                1 + static_cast<std::size_t>(length), code_point};
      }
    }
    // Anything else: the byte stands for itself.
  }
  if (c == kStrayMark && high_next) {
    return {ConsoleCharacter::Kind::stray, 2,
            static_cast<unsigned char>(text[i + 1])};
  }
  return {ConsoleCharacter::Kind::byte, 1,
          cp1252_code_point(static_cast<unsigned char>(c))};
}

char32_t cp1252_code_point(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

int cp1252_byte_of(char32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  if (code_point >= 0xA0 && code_point <= 0xFF)
    return static_cast<int>(code_point);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == code_point) return static_cast<int>(0x80 + i);
  }
  return -1;
}

std::size_t bytes_carried_by(char byte, unsigned char next) {
  if (next < 0x80) return 0;
  if (byte == kStrayMark) return 1;
  if (byte != kForeignMark) return 0;
  return next >= 0xF0 ? 4 : next >= 0xE0 ? 3 : 2;
}

std::string cp1252_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  convert_to_utf8(text, out, true);
  return out;
}

std::size_t utf8_character_length(std::string_view text, std::size_t i) {
  const int length = sequence_length(text, i);
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const int length = sequence_length(text, i);
    if (length <= 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

bool typed_text_storable(const Console& console, std::string_view text) {
  if (!console.input_translated || !console.input_from_terminal) return true;
  return text.find(kForeignMark) == std::string_view::npos &&
         text.find(kStrayMark) == std::string_view::npos;
}

std::string stored_typed_text(const Console& console, std::string_view text) {
  if (!console.input_translated) return std::string(text);
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = marked_length(text, i);
    if (length == 1) {
      kept.push_back(text[i]);
    } else if (text[i] == kStrayMark) {
      kept.push_back(text[i + 1]);
    } else {
      kept.push_back('?');
    }
    i += length;
  }
  return kept;
}

bool keep_typed_text(const Console& console, std::string& text) {
  if (!typed_text_storable(console, text)) return false;
  // What was typed may be a key: cleared before its block is given back.
  std::string kept = stored_typed_text(console, text);
  wipe_text(text);
  text = std::move(kept);
  return true;
}

std::string typed_name_on_disk(const std::string& name) {
  return cp1252_to_utf8(name);
}

std::string utf8_to_cp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Utf8Decoder decoder;
  decode_utf8_piece(decoder, text, out);
  finish_utf8_decoding(decoder, out);
  return out;
}

void decode_utf8_piece(Utf8Decoder& decoder, std::string_view piece,
                       std::string& out) {
  for (std::size_t i = 0; i < piece.size();) {
    const auto byte = static_cast<unsigned char>(piece[i]);
    if (decoder.needed > 0) {
      // The allowed range of the second byte shuts out overlong forms,
      // surrogates and values beyond U+10FFFF.
      unsigned char low = 0x80;
      unsigned char high = 0xBF;
      if (decoder.seen == 1) {
        const unsigned char lead = decoder.bytes[0];
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
      }
      if (byte < low || byte > high) {
        // The unfinished sequence was no character; this byte starts over.
        flush_strays(decoder, out);
        continue;
      }
      decoder.code_point = (decoder.code_point << 6) | (byte & 0x3F);
      decoder.bytes[decoder.seen++] = byte;
      ++i;
      if (--decoder.needed == 0) {
        const int kept = typed_byte_of(decoder.code_point);
        if (kept >= 0) {
          out.push_back(static_cast<char>(kept));
        } else {
          out.push_back(kForeignMark);
          out.append(reinterpret_cast<const char*>(decoder.bytes),
                     static_cast<std::size_t>(decoder.seen));
        }
        decoder = Utf8Decoder{};
      }
      continue;
    }
    ++i;
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      start_sequence(decoder, byte, byte & 0x1Fu, 1);
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      start_sequence(decoder, byte, byte & 0x0Fu, 2);
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      start_sequence(decoder, byte, byte & 0x07u, 3);
    } else {
      // A stray continuation byte or a byte that never begins a character.
      out.push_back(kStrayMark);
      out.push_back(static_cast<char>(byte));
    }
  }
}

void finish_utf8_decoding(Utf8Decoder& decoder, std::string& out) {
  flush_strays(decoder, out);
}

bool locale_uses_utf8(const char* lc_all, const char* lc_ctype,
                      const char* lang) {
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (value != nullptr && *value != '\0') return contains_utf8_name(value);
  }
  return false;
}

bool locale_uses_utf8() {
  return locale_uses_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                          std::getenv("LANG"));
}

void translate_console_for_utf8_terminal(Console& console) {
  translate_console_for_utf8_terminal(console, true, true);
}

void translate_console_for_utf8_terminal(Console& console, bool translate_input,
                                         bool translate_output) {
  TranslatingConsole& t = translating_console();
  const bool in_done = t.in && console.in == t.in.get();
  const bool out_done = t.out && console.out == t.out.get();
  if ((in_done || !translate_input) && (out_done || !translate_output)) {
    console.input_translated = in_done;
    if (out_done) console.output_charset = ConsoleCharset::utf8;
    return;
  }
  if (t.in || t.out || console.in == nullptr || console.out == nullptr) return;
  t.original_in = console.in;
  t.original_out = console.out;
  console.out->flush();
  if (translate_output) {
    t.out_buffer = std::make_unique<Utf8OutputBuffer>(console.out->rdbuf());
    t.out = std::make_unique<std::ostream>(t.out_buffer.get());
    console.out = t.out.get();
    console.output_charset = ConsoleCharset::utf8;
  }
  if (translate_input) {
    t.in_buffer = std::make_unique<Cp1252InputBuffer>(console.in->rdbuf());
    t.in = std::make_unique<std::istream>(t.in_buffer.get());
    console.in = t.in.get();
    console.input_translated = true;
  }
  console.in->tie(console.out);
}

}  // namespace tarvosen
