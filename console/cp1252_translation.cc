#include "console/cp1252_translation.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>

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

void append_cp1252(std::string& out, char32_t c) {
  const int byte = cp1252_byte_of(c);
  out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
}

bool contains_utf8_name(std::string_view value) {
  std::string lower(value);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

constexpr std::size_t kBufferSize = 4096;

// Output: holds Windows-1252 bytes and hands them on as UTF-8 when the buffer
// fills or the stream is flushed.
class Utf8OutputBuffer : public std::streambuf {
 public:
  explicit Utf8OutputBuffer(std::streambuf* target) : target_(target) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  ~Utf8OutputBuffer() override { sync(); }
  Utf8OutputBuffer(const Utf8OutputBuffer&) = delete;
  Utf8OutputBuffer& operator=(const Utf8OutputBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (!hand_on()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    if (!hand_on()) return -1;
    return target_->pubsync();
  }

 private:
  bool hand_on() {
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (pending.empty()) return true;
    converted_.clear();
    for (char c : pending) append_utf8(converted_, cp1252_code_point(static_cast<unsigned char>(c)));
    const auto size = static_cast<std::streamsize>(converted_.size());
    return target_->sputn(converted_.data(), size) == size;
  }

  std::streambuf* target_;
  std::array<char, kBufferSize> buffer_{};
  std::string converted_;
};

// Input: takes what the underlying stream has ready (at least one byte,
// waiting for it when nothing is there) and delivers it as Windows-1252.
class Cp1252InputBuffer : public std::streambuf {
 public:
  explicit Cp1252InputBuffer(std::streambuf* source) : source_(source) { setg(nullptr, nullptr, nullptr); }
  Cp1252InputBuffer(const Cp1252InputBuffer&) = delete;
  Cp1252InputBuffer& operator=(const Cp1252InputBuffer&) = delete;

 protected:
  int_type underflow() override {
    if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The last character delivered stays in front, so that one character can
    // always be put back, also right after a refill.
    std::string kept;
    if (gptr() != nullptr && eback() < gptr()) kept.push_back(gptr()[-1]);
    decoded_ = kept;
    while (decoded_.size() == kept.size()) {
      std::size_t count = 0;
      const int_type first = source_->sbumpc();
      if (traits_type::eq_int_type(first, traits_type::eof())) {
        // End of input: an unfinished character becomes '?'. Like the stream
        // underneath, a later read asks the source again.
        finish_utf8_decoding(decoder_, decoded_);
        break;
      }
      raw_[count++] = traits_type::to_char_type(first);
      // Whatever else is already waiting comes along without blocking.
      while (count < raw_.size() && source_->in_avail() > 0) {
        const std::streamsize take = std::min<std::streamsize>(
            source_->in_avail(), static_cast<std::streamsize>(raw_.size() - count));
        const std::streamsize got = source_->sgetn(raw_.data() + count, take);
        if (got <= 0) break;
        count += static_cast<std::size_t>(got);
      }
      decode_utf8_piece(decoder_, std::string_view(raw_.data(), count), decoded_);
    }
    setg(decoded_.data(), decoded_.data() + kept.size(), decoded_.data() + decoded_.size());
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

char32_t cp1252_code_point(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

int cp1252_byte_of(char32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  if (code_point >= 0xA0 && code_point <= 0xFF) return static_cast<int>(code_point);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == code_point) return static_cast<int>(0x80 + i);
  }
  return -1;
}

std::string cp1252_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) append_utf8(out, cp1252_code_point(static_cast<unsigned char>(c)));
  return out;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned char low = 0x80;   // range of the first continuation byte
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      length = 1;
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
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[i + k]);
      const unsigned char min = k == 1 ? low : 0x80;
      const unsigned char max = k == 1 ? high : 0xBF;
      if (c < min || c > max) return false;
    }
    i += length;
  }
  return true;
}

std::string typed_name_on_disk(const std::string& name) {
  return is_valid_utf8(name) ? name : cp1252_to_utf8(name);
}

std::string utf8_to_cp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Utf8Decoder decoder;
  decode_utf8_piece(decoder, text, out);
  finish_utf8_decoding(decoder, out);
  return out;
}

void decode_utf8_piece(Utf8Decoder& decoder, std::string_view piece, std::string& out) {
  for (std::size_t i = 0; i < piece.size();) {
    const auto byte = static_cast<unsigned char>(piece[i]);
    if (decoder.needed > 0) {
      // The allowed range of the second byte shuts out overlong forms,
      // surrogates and values beyond U+10FFFF.
      unsigned char low = 0x80;
      unsigned char high = 0xBF;
      if (decoder.seen == 0) {
        if (decoder.lead == 0xE0) low = 0xA0;
        if (decoder.lead == 0xED) high = 0x9F;
        if (decoder.lead == 0xF0) low = 0x90;
        if (decoder.lead == 0xF4) high = 0x8F;
      }
      if (byte < low || byte > high) {
        // The unfinished sequence is one bad character; this byte starts over.
        out.push_back('?');
        decoder = Utf8Decoder{};
        continue;
      }
      decoder.code_point = (decoder.code_point << 6) | (byte & 0x3F);
      ++decoder.seen;
      ++i;
      if (--decoder.needed == 0) {
        append_cp1252(out, decoder.code_point);
        decoder = Utf8Decoder{};
      }
      continue;
    }
    ++i;
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      decoder = Utf8Decoder{byte & 0x1Fu, byte, 1, 0};
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      decoder = Utf8Decoder{byte & 0x0Fu, byte, 2, 0};
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      decoder = Utf8Decoder{byte & 0x07u, byte, 3, 0};
    } else {
      // A stray continuation byte or a byte that never begins a character.
      out.push_back('?');
    }
  }
}

void finish_utf8_decoding(Utf8Decoder& decoder, std::string& out) {
  if (decoder.needed > 0) out.push_back('?');
  decoder = Utf8Decoder{};
}

bool locale_uses_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (value != nullptr && *value != '\0') return contains_utf8_name(value);
  }
  return false;
}

bool locale_uses_utf8() {
  return locale_uses_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

void translate_console_for_utf8_terminal(Console& console) {
  translate_console_for_utf8_terminal(console, true, true);
}

void translate_console_for_utf8_terminal(Console& console, bool translate_input,
                                         bool translate_output) {
  TranslatingConsole& t = translating_console();
  const bool in_done = t.in && console.in == t.in.get();
  const bool out_done = t.out && console.out == t.out.get();
  if ((in_done || !translate_input) && (out_done || !translate_output)) return;
  if (t.in || t.out || console.in == nullptr || console.out == nullptr) return;
  t.original_in = console.in;
  t.original_out = console.out;
  console.out->flush();
  if (translate_output) {
    t.out_buffer = std::make_unique<Utf8OutputBuffer>(console.out->rdbuf());
    t.out = std::make_unique<std::ostream>(t.out_buffer.get());
    console.out = t.out.get();
  }
  if (translate_input) {
    t.in_buffer = std::make_unique<Cp1252InputBuffer>(console.in->rdbuf());
    t.in = std::make_unique<std::istream>(t.in_buffer.get());
    console.in = t.in.get();
  }
  console.in->tie(console.out);
}
