// Byte-wise models of the stages 1 .. 22, written from the stage
// descriptions, not from the stages: the substitution stages with every
// text and user key through its own position by the cycling rule and the
// counters advanced before use; the fattening stage's blocks, draws and
// filler; the disorder stage's rotated blocks; the column-block stages'
// table, bias and blocks step by step. Their constants are written out
// here again (the stages take theirs from stages/stage_tables.h); only the
// built-in texts (data that stages/testdata/builtin_texts.txt pins) and the
// ten digits of a number (keybook/ten_digit_form.h) are the program's. The
// stage tests and the vector test hold the stages to them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keybook/master_key.h"
#include "keybook/ten_digit_form.h"
#include "stages/builtin_texts.h"
#include "stages/direction.h"
#include "stages/stages.h"

namespace tarvosen {

namespace stage_models {

using Bytes = std::vector<unsigned char>;

// ---------------------------------------------------------------------------
// Substitution stages.

// A straightforward byte-at-a-time model of the substitution stages, written
// from the stage formulas: every text through its own position with the
// cycling rule, user keys as 65-byte fields, counters advanced before use.
struct Cycler {
  std::string text;
  std::size_t p = 0;
  unsigned char next() {
    const unsigned char c = static_cast<unsigned char>(text[p]);
    ++p;
    if (p == text.size()) p = 0;
    return c;
  }
};

struct KeyField {
  std::array<unsigned char, 65> bytes{};
  std::size_t p = 0;
  explicit KeyField(std::string_view key) {
    for (std::size_t i = 0; i < key.size() && i < 64; ++i) {
      bytes[i] = static_cast<unsigned char>(key[i]);
    }
  }
  unsigned char next() {
    const unsigned char c = bytes[p];
    ++p;
    if (bytes[p] == 0) p = 0;
    return c;
  }
  // Stage 7's coupled reading: returns to 0 at key5's terminator.
  unsigned char next_coupled(const KeyField& key5) {
    const unsigned char c = bytes[p];
    ++p;
    if (key5.bytes[p] == 0) p = 0;
    return c;
  }
};

struct Counter {
  int value;
  int step;
  int advance() {
    value = (value + step) & 0xFF;
    return value;
  }
};

inline Cycler text_for(int stage, int slot, const StageTexts& texts,
                       std::size_t start) {
  Cycler c;
  const auto& given = texts[static_cast<std::size_t>(slot)];
  // A text ends at its first zero byte; an absent or empty one is the
  // stage's built-in text.
  if (given) c.text = given->substr(0, given->find('\0'));
  if (c.text.empty()) c.text = std::string(builtin_key_text(stage, slot));
  c.p = start % c.text.size();
  return c;
}

// The transform of stage 1 .. 10 on input (whatever its user key).
inline Bytes substitution_model(const MasterKey& key, int stage,
                                const StageTexts& texts, Direction direction,
                                const Bytes& input) {
  const std::string E = ten_digit_form(key.fattening).digits;
  const std::string S = ten_digit_form(key.disorder).digits;
  const int e0 = static_cast<unsigned char>(E[0]);
  Cycler e{E, 0};
  std::vector<KeyField> u;
  u.emplace_back(std::string());
  for (int k = 1; k <= 10; ++k) u.emplace_back(user_key(key, k));
  auto ed = [&](int k) {
    return static_cast<int>(
        static_cast<unsigned char>(E[static_cast<std::size_t>(k)]));
  };
  auto sdg = [&](int k) {
    return static_cast<int>(
        static_cast<unsigned char>(S[static_cast<std::size_t>(k)]));
  };

  static const int kStarts[11][3] = {
      {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},   {0, 0, 0}, {0, 0, 0},
      {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {3, 21, 56}, {0, 5, 32}};
  const int text_count = stage >= 9 ? 3 : 1;
  std::vector<Cycler> t;
  for (int s = 0; s < text_count; ++s) {
    t.push_back(
        text_for(stage, s, texts, static_cast<std::size_t>(kStarts[stage][s])));
  }
  // The counters of each stage: P starts at fattening digit stage - 1 and
  // Q at disorder digit stage - 1 where the stage has them (0 and a step of
  // 0 where not), each with its own step; R from its own start and step.
  struct Counters {
    bool p, q;
    int p_step, q_step, r_start, r_step;
  };
  static const Counters kCounters[11] = {
      {false, false, 0, 0, 0, 0},    {false, false, 0, 0, 0, 1},
      {true, true, 23, 5, 57, 7},    {true, true, 7, 12, 98, 21},
      {true, true, 25, 253, 22, 49}, {true, true, 27, 112, 198, 237},
      {true, true, 45, 20, 7, 3},    {true, true, 21, 7, 229, 13},
      {true, true, 3, 21, 21, 1},    {true, true, 18, 253, 17, 9},
      {true, false, 255, 0, 10, 255}};
  const Counters& counters = kCounters[stage];
  Counter P{counters.p ? ed(stage - 1) : 0, counters.p_step};
  Counter Q{counters.q ? sdg(stage - 1) : 0, counters.q_step};
  Counter R{counters.r_start, counters.r_step};
  Bytes out(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const int K = t[0].next();
    const int ce = e.next();
    int T = 0;
    switch (stage) {
      case 1:
        T = K + ce + u[1].next() + sdg(0) + e0 + R.advance();
        break;
      case 2:
        T = K + ce + u[2].next() + P.advance() + Q.advance() + R.advance();
        break;
      case 3: {
        const int u3 = u[3].next();
        const int u2 = u[2].next();
        T = K + ce + u3 - u2 + P.advance() + Q.advance() + R.advance();
        break;
      }
      case 4: {
        const int u4 = u[4].next();
        const int u1 = u[1].next();
        T = K + ce + u4 + u1 + P.advance() + Q.advance() + R.advance();
        break;
      }
      case 5: {
        const int a = u[5].next(), b = u[4].next(), c = u[3].next();
        T = K + ce + a + b + c + P.advance() + Q.advance() + R.advance();
        break;
      }
      case 6: {
        const int a = u[6].next(), b = u[5].next(), c = u[4].next(),
                  d = u[3].next();
        T = K + ce + a + b + c + d + P.advance() + Q.advance() + R.advance();
        break;
      }
      case 7: {
        const int a = u[7].next();
        const int u3 = u[3].next_coupled(u[5]);
        const int u1 = u[1].next_coupled(u[5]);
        const int b = u[5].next();
        T = K + ce + a + b + u3 + u1 + P.advance() + Q.advance() + R.advance();
        break;
      }
      case 8: {
        const int a = u[8].next(), b = u[7].next(), c = u[9].next(),
                  d = u[10].next();
        T = K + ce + a + b - c - d + P.advance() + Q.advance() + R.advance();
        break;
      }
      case 9: {
        const int TB = t[1].next(), TC = t[2].next();
        const int a = u[9].next(), b = u[8].next(), c = u[7].next(),
                  d = u[2].next();
        T = K + TB + TC + ce + a + b + c - d + P.advance() + Q.advance() +
            R.advance();
        break;
      }
      case 10: {
        const int TB = t[1].next(), TC = t[2].next();
        const int a = u[1].next(), b = u[10].next(), c = u[9].next();
        const int X = sdg(9) - ed(9);
        T = a - b - c - ce - K - TB - TC - X - 2 * P.advance() - R.advance();
        break;
      }
      default:
        break;
    }
    const int sign = direction == Direction::encoding ? 1 : -1;
    out[i] = static_cast<unsigned char>(input[i] + sign * T);
  }
  return out;
}

// Stage 1 .. 10 as a whole: an empty user key of its number (up to its first
// zero byte) copies the input, any other transforms it.
inline Bytes substitution_stage_model(const MasterKey& key, int stage,
                                      const StageTexts& texts,
                                      Direction direction, const Bytes& input) {
  const std::string_view own = user_key(key, stage);
  if (own.empty() || own[0] == '\0') return input;
  return substitution_model(key, stage, texts, direction, input);
}

// ---------------------------------------------------------------------------
// Column-block stages.

// A member of the family: its bias constant V and running step D (it reads
// user key stage - 12).
struct ColumnMember {
  std::int32_t bias;
  std::uint8_t step;
};
inline constexpr std::array<ColumnMember, 10> column_members = {{
    {1, 1},
    {10, 7},
    {3, 5},
    {4, 18},
    {11, 9},  // stages 13 .. 17
    {16, 17},
    {4, 6},
    {7, 20},
    {3, 17},
    {4, 2},  // stages 18 .. 22
}};

// The column-block algorithm step by step in 32-bit arithmetic, byte by
// byte, for a key of at least 6 characters (up to its first zero byte, at
// most 64). Returns nothing when the key makes a part length negative, a
// case the algorithm leaves open (the stage treats it on its own).
inline std::optional<Bytes> column_model(int stage, std::string key,
                                         Direction direction, const Bytes& in) {
  const ColumnMember m = column_members[static_cast<std::size_t>(stage - 13)];
  const bool encoding = direction == Direction::encoding;
  key = key.substr(0, key.find('\0')).substr(0, 64);
  std::int32_t row[3][22] = {};
  for (std::size_t j = 0; j < key.size(); ++j) {
    row[j % 3][j / 3] = static_cast<std::int8_t>(key[j]);
  }
  const std::uint32_t n = static_cast<std::uint32_t>(in.size());
  const std::int32_t v = static_cast<std::int32_t>(m.bias);
  const std::string_view text = builtin_key_text(stage, 0);
  Bytes out;
  auto part = [&](std::uint32_t from, std::uint32_t count, int c) {
    std::uint8_t k = static_cast<std::uint8_t>(row[0][c]);
    std::size_t i = 1;
    for (std::uint32_t x = 0; x < count; ++x) {
      const std::uint8_t b = in[from + x];
      const std::uint8_t t = static_cast<std::uint8_t>(text[i]);
      out.push_back(
          static_cast<std::uint8_t>(encoding ? t + b + k : b - t - k));
      k = static_cast<std::uint8_t>(k + m.step);
      if (++i == text.size()) i = 0;
    }
  };
  std::int32_t bias = v;
  std::uint32_t cycle_start = 0;
  std::uint32_t written = 0;
  int c = 0;
  for (;;) {
    if (c == 22 || row[1][c] == 0 || row[2][c] == 0) {
      for (int j = 0; j < c; ++j) cycle_start += row[1][j] + row[2][j];
      c = 0;
    }
    bias = static_cast<std::uint32_t>(bias) <
                       static_cast<std::uint32_t>(row[1][c]) &&
                   static_cast<std::uint32_t>(bias) <
                       static_cast<std::uint32_t>(row[2][c])
               ? v
               : 0;
    if (row[1][c] + bias < 0 || row[2][c] - bias < 0) return std::nullopt;
    std::uint32_t start = cycle_start;
    for (int j = 0; j < c; ++j) start += row[1][j] + row[2][j];
    const std::uint32_t end = start + row[1][c] + row[2][c];
    if (start + bias > n || end + bias > n) {
      part(written, n - written, c);
      break;
    }
    const std::uint32_t split =
        encoding ? start + row[1][c] + bias : start + row[2][c] - bias;
    part(split, end - split, c);
    part(start, split - start, c);
    written = end;
    ++c;
  }
  return out;
}

// Stage 13 .. 22 as a whole: a user key of fewer than 6 characters copies
// the input; nothing for a key the algorithm leaves open.
inline std::optional<Bytes> column_stage_model(const MasterKey& key, int stage,
                                               Direction direction,
                                               const Bytes& input) {
  std::string own(user_key(key, stage - 12));
  own = own.substr(0, own.find('\0'));
  if (own.size() < 6) return input;
  return column_model(stage, own, direction, input);
}

// ---------------------------------------------------------------------------
// The fattening stage (11) and the disorder stage (12).

// The digit values d0 .. d9 of a number's ten-digit form.
inline std::array<std::int32_t, 10> digit_values(double number) {
  const TenDigitForm form = ten_digit_form(number);
  std::array<std::int32_t, 10> d{};
  std::size_t i = 0;
  for (const char c : form.digits) {
    if (i == d.size()) break;
    d[i++] = c - '0';
  }
  return d;
}

// The product of either stage: point, times d4 only for a disorder number
// that is not negative (sign 0), times d3, d2, d1 and d0, in signed 32-bit
// arithmetic; and that product plus d5 .. d9.
struct ProductAndLength {
  std::int32_t product = 0;
  std::int32_t length = 0;
};
inline ProductAndLength product_and_length(
    const std::array<std::int32_t, 10>& d, std::int32_t sign,
    std::int32_t point) {
  std::uint32_t product = static_cast<std::uint32_t>(point);
  if (sign == 0) product *= static_cast<std::uint32_t>(d[4]);
  for (int i = 3; i >= 0; --i) product *= static_cast<std::uint32_t>(d[i]);
  std::uint32_t length = product;
  for (int i = 5; i <= 9; ++i) length += static_cast<std::uint32_t>(d[i]);
  return {static_cast<std::int32_t>(product),
          static_cast<std::int32_t>(length)};
}

// Straight from the layout: block, 3*d0 draws away, G, d0 fillers, reseed.
inline Bytes fattening_layout_model(const Bytes& in, std::int64_t g,
                                    std::uint32_t d0, std::int64_t now) {
  std::uint32_t s = static_cast<std::uint32_t>(now);
  auto draw = [&s] {
    s = s * 214013u + 2531011u;
    return (s >> 16) & 0x7FFFu;
  };
  Bytes out;
  const std::uint64_t q = g > 0 ? in.size() / static_cast<std::uint64_t>(g) : 0;
  std::size_t at = 0;
  for (std::uint64_t k = 0; k < q; ++k) {
    for (std::int64_t i = 0; i < g; ++i) out.push_back(in[at++]);
    for (std::uint32_t i = 0; i < 3 * d0; ++i) draw();
    const std::uint32_t big_g = draw();
    for (std::uint32_t i = 0; i < d0; ++i) {
      out.push_back(static_cast<std::uint8_t>(d0 + 1421u * draw() + big_g));
    }
    s = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now) +
                                   k * static_cast<std::uint64_t>(g) + big_g);
  }
  while (at < in.size()) out.push_back(in[at++]);
  return out;
}

// Stage 11 as a whole: a product of 0 copies the input; otherwise whole
// blocks of g bytes (none when g is 0 or below), each followed by d0 filler
// bytes from the generator seeded with clock, and the decoding drops them.
inline Bytes fattening_stage_model(const MasterKey& key, Direction direction,
                                   std::int64_t clock, const Bytes& input) {
  const std::array<std::int32_t, 10> d = digit_values(key.fattening);
  const ProductAndLength numbers =
      product_and_length(d, key.disorder_sign, key.disorder_point);
  if (numbers.product == 0) return input;
  const std::int64_t g = numbers.length;
  const std::uint32_t d0 = static_cast<std::uint32_t>(d[0]);
  if (direction == Direction::encoding) {
    return fattening_layout_model(input, g, d0, clock);
  }
  Bytes out;
  const std::uint64_t period = g > 0 ? static_cast<std::uint64_t>(g) + d0 : 0;
  const std::uint64_t q = g > 0 ? input.size() / period : 0;
  std::size_t at = 0;
  for (std::uint64_t k = 0; k < q; ++k) {
    for (std::int64_t i = 0; i < g; ++i) out.push_back(input[at++]);
    at += d0;
  }
  while (at < input.size()) out.push_back(input[at++]);
  return out;
}

// Stage 12 as a whole: a product P of 0 copies the input; otherwise B =
// (N / h) / 2 blocks of 2h bytes (none when h is 0 or below), each rotated
// left by h + d0 when encoding (h - d0 decoding) if d0 < h, else by h; the
// bytes after them stay.
inline Bytes disorder_stage_model(const MasterKey& key, Direction direction,
                                  const Bytes& input) {
  const std::array<std::int32_t, 10> d = digit_values(key.disorder);
  const ProductAndLength numbers =
      product_and_length(d, key.disorder_sign, key.disorder_point);
  if (numbers.product == 0 || numbers.length <= 0) return input;
  const std::uint64_t h = static_cast<std::uint64_t>(numbers.length);
  const std::uint64_t d0 = static_cast<std::uint64_t>(d[0]);
  const std::uint64_t blocks = input.size() / h / 2;
  std::uint64_t r = h;
  if (d0 < h) r = direction == Direction::encoding ? h + d0 : h - d0;
  Bytes out = input;
  for (std::uint64_t b = 0; b < blocks; ++b) {
    const std::size_t start = static_cast<std::size_t>(2 * h * b);
    for (std::uint64_t j = 0; j < 2 * h; ++j) {
      out[start + j] = input[start + (j + r) % (2 * h)];
    }
  }
  return out;
}

}  // namespace stage_models

}  // namespace tarvosen
