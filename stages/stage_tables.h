// The stage tables: the key material, counters and constant terms of the
// substitution stages 1 to 10, and the constants of the column-block members
// 13 to 22. One row per stage, the columns in the order of the sums they
// describe; the engines, the built-in texts and the batch line's checks all
// read them from here. Plain data: nothing below this header is needed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvosen {

namespace stage_table {

// ---------------------------------------------------------------------------
// Substitution stages 1 .. 10. For the n-th byte (n from 1) a stage adds
// (encoding) or subtracts (decoding) the sum
//   T = texts + e + user keys + constant + P + Q + R
// where every term carries the sign or weight its row gives it.

// Longest text a stage's working buffer holds for a key-text slot, unless
// its row gives another (400 for text B of stage 9).
inline constexpr std::size_t kLongestText = 300;

// A key-text slot (A, B, C): the length of its built-in text, the position
// its first byte reads, the longest text a personalisation parameter may
// give it, and the sign with which its characters enter T.
struct TextSlot {
  std::size_t length = 0;  // 0: the stage has no such slot
  std::size_t start = 0;
  std::size_t longest = kLongestText;
  int sign = 1;
};

// A user key read by a stage: key1 .. key10, its sign in T, and whether its
// position returns to 0 at key5's terminator instead of its own (stage 7).
struct UserKeyTerm {
  int key = 0;  // 0: no key in this column
  int sign = 1;
  bool coupled = false;
};

// Where a counter starts: the code of a fattening digit E[k] or a disorder
// digit S[k], or a fixed value.
struct CounterStart {
  enum class From { none, fattening_digit, disorder_digit, fixed };
  From from = From::none;
  int value = 0;  // digit index k, or the fixed start

  constexpr CounterStart() = default;
  constexpr CounterStart(int fixed_start)  // NOLINT: reads like the table
      : from(From::fixed), value(fixed_start) {}
  constexpr CounterStart(From where, int k) : from(where), value(k) {}
};

// An 8-bit counter, advanced by step before each byte, entering T times
// weight (stage 10 takes -2P and -R).
struct Counter {
  CounterStart start;  // From::none: the stage has no such counter
  int step = 0;
  int weight = 1;
};

// The constant term of a stage: none, S[0] + E[0] (stage 1), or -X with
// X = S[9] - E[9] (stage 10).
enum class DigitConstant { none, s0_plus_e0, minus_x };

struct SubstitutionRow {
  int stage = 0;
  std::array<TextSlot, 3> texts{};    // K (or TA), TB, TC
  int e = 1;                          // sign of the fattening digit e
  std::array<UserKeyTerm, 6> keys{};  // in the order of T
  DigitConstant constant = DigitConstant::none;
  Counter p, q, r;
};

// Table vocabulary: text(length, start[, longest]), u(k), coupled(k),
// E(k), S(k); a leading minus negates a text or a key.
constexpr TextSlot text(std::size_t length, std::size_t start = 0,
                        std::size_t longest = kLongestText) {
  return {length, start, longest, 1};
}
constexpr TextSlot operator-(TextSlot slot) {
  slot.sign = -slot.sign;
  return slot;
}
constexpr UserKeyTerm u(int key) { return {key, 1, false}; }
constexpr UserKeyTerm coupled(int key) { return {key, 1, true}; }
constexpr UserKeyTerm operator-(UserKeyTerm term) {
  term.sign = -term.sign;
  return term;
}
constexpr CounterStart E(int k) {
  return {CounterStart::From::fattening_digit, k};
}
constexpr CounterStart S(int k) {
  return {CounterStart::From::disorder_digit, k};
}
inline constexpr DigitConstant s0_plus_e0 = DigitConstant::s0_plus_e0;
inline constexpr DigitConstant minus_x = DigitConstant::minus_x;

// clang-format off
inline constexpr std::array<SubstitutionRow, 11> kSubstitutionRows = {{
  {},  // no stage 0
  //            key texts: length (start, longest)                          e        user keys, in the order of T                  constant                P: start, step        Q                 R
  {.stage = 1,  .texts = {text(131)},                                       .e = +1, .keys = {u(1)},                               .constant = s0_plus_e0, .p = {},              .q = {},          .r = {0, 1}},
  {.stage = 2,  .texts = {text(163)},                                       .e = +1, .keys = {u(2)},                                                       .p = {E(1), 23},      .q = {S(1), 5},   .r = {57, 7}},
  {.stage = 3,  .texts = {text(217)},                                       .e = +1, .keys = {u(3), -u(2)},                                                .p = {E(2), 7},       .q = {S(2), 12},  .r = {98, 21}},
  {.stage = 4,  .texts = {text(183)},                                       .e = +1, .keys = {u(4), u(1)},                                                 .p = {E(3), 25},      .q = {S(3), 253}, .r = {22, 49}},
  {.stage = 5,  .texts = {text(271)},                                       .e = +1, .keys = {u(5), u(4), u(3)},                                           .p = {E(4), 27},      .q = {S(4), 112}, .r = {198, 237}},
  {.stage = 6,  .texts = {text(262)},                                       .e = +1, .keys = {u(6), u(5), u(4), u(3)},                                     .p = {E(5), 45},      .q = {S(5), 20},  .r = {7, 3}},
  {.stage = 7,  .texts = {text(247)},                                       .e = +1, .keys = {u(7), u(5), coupled(3), coupled(1)},                         .p = {E(6), 21},      .q = {S(6), 7},   .r = {229, 13}},
  {.stage = 8,  .texts = {text(111)},                                       .e = +1, .keys = {u(8), u(7), -u(9), -u(10)},                                  .p = {E(7), 3},       .q = {S(7), 21},  .r = {21, 1}},
  {.stage = 9,  .texts = {text(149, 3), text(385, 21, 400), text(232, 56)}, .e = +1, .keys = {u(9), u(8), u(7), -u(2)},                                    .p = {E(8), 18},      .q = {S(8), 253}, .r = {17, 9}},
  {.stage = 10, .texts = {-text(55), -text(37, 5), -text(161, 32)},         .e = -1, .keys = {u(1), -u(10), -u(9)},                .constant = minus_x,    .p = {E(9), 255, -2}, .q = {},          .r = {10, 255, -1}},
}};
// clang-format on

// The slots a row has, counted from its columns.
constexpr std::size_t text_count(const SubstitutionRow& row) {
  std::size_t count = 0;
  for (const TextSlot& slot : row.texts) count += slot.length > 0 ? 1 : 0;
  return count;
}
constexpr std::size_t key_count(const SubstitutionRow& row) {
  std::size_t count = 0;
  for (const UserKeyTerm& term : row.keys) count += term.key != 0 ? 1 : 0;
  return count;
}

// The personalisation texts of a batch run in their order: the slots of
// stages 1 .. 10, A before B before C.
struct PersonalisationSlot {
  int stage = 0;
  std::size_t slot = 0;  // 0 = A, 1 = B, 2 = C
  TextSlot text;
};

constexpr std::size_t personalisation_count() {
  std::size_t count = 0;
  for (const SubstitutionRow& row : kSubstitutionRows) count += text_count(row);
  return count;
}

// Slot number index (from 0) of the batch line's personalisation texts.
constexpr PersonalisationSlot personalisation_slot(std::size_t index) {
  for (const SubstitutionRow& row : kSubstitutionRows) {
    for (std::size_t slot = 0; slot < text_count(row); ++slot) {
      if (index == 0) return {row.stage, slot, row.texts[slot]};
      --index;
    }
  }
  return {};
}

// ---------------------------------------------------------------------------
// Column-block members 13 .. 22: the user key cut into blocks, the built-in
// text's length, the bias constant V and the running step D.

struct ColumnRow {
  int stage = 0;
  int user_key = 0;             // 1 .. 10
  std::size_t text_length = 0;  // of the member's built-in text
  std::uint32_t bias = 0;       // V
  std::uint8_t step = 0;        // D
};

// clang-format off
inline constexpr std::array<ColumnRow, 10> kColumnRows = {{
  {.stage = 13, .user_key = 1,  .text_length = 125, .bias = 1,  .step = 1},
  {.stage = 14, .user_key = 2,  .text_length = 117, .bias = 10, .step = 7},
  {.stage = 15, .user_key = 3,  .text_length = 115, .bias = 3,  .step = 5},
  {.stage = 16, .user_key = 4,  .text_length = 125, .bias = 4,  .step = 18},
  {.stage = 17, .user_key = 5,  .text_length = 121, .bias = 11, .step = 9},
  {.stage = 18, .user_key = 6,  .text_length = 120, .bias = 16, .step = 17},
  {.stage = 19, .user_key = 7,  .text_length = 124, .bias = 4,  .step = 6},
  {.stage = 20, .user_key = 8,  .text_length = 119, .bias = 7,  .step = 20},
  {.stage = 21, .user_key = 9,  .text_length = 123, .bias = 3,  .step = 17},
  {.stage = 22, .user_key = 10, .text_length = 125, .bias = 4,  .step = 2},
}};
// clang-format on

inline constexpr int kFirstColumnStage = 13;
inline constexpr int kLastColumnStage = 22;

// ---------------------------------------------------------------------------
// What the rows promise, checked where they are written.

constexpr bool rows_in_stage_order() {
  for (std::size_t i = 1; i < kSubstitutionRows.size(); ++i) {
    if (kSubstitutionRows[i].stage != static_cast<int>(i)) return false;
  }
  for (std::size_t i = 0; i < kColumnRows.size(); ++i) {
    if (kColumnRows[i].stage != kFirstColumnStage + static_cast<int>(i)) {
      return false;
    }
  }
  return kColumnRows.back().stage == kLastColumnStage;
}
static_assert(rows_in_stage_order(), "one row per stage, in stage order");

// Every substitution stage reads its own user key (key1 in stage 1, ...),
// lists its keys and its slots from the first column on without gaps, and
// starts every text inside its built-in text.
constexpr bool rows_well_formed() {
  for (std::size_t i = 1; i < kSubstitutionRows.size(); ++i) {
    const SubstitutionRow& row = kSubstitutionRows[i];
    bool own_key = false;
    for (const UserKeyTerm& term : row.keys) {
      own_key = own_key || (term.key == row.stage && !term.coupled);
    }
    if (!own_key) return false;
    for (std::size_t k = 0; k < row.keys.size(); ++k) {
      if ((row.keys[k].key == 0) != (k >= key_count(row))) return false;
    }
    for (std::size_t s = 0; s < row.texts.size(); ++s) {
      const TextSlot& slot = row.texts[s];
      if ((slot.length == 0) != (s >= text_count(row))) return false;
      if (slot.length > 0 &&
          (slot.start >= slot.length || slot.length > slot.longest)) {
        return false;
      }
    }
  }
  return true;
}
static_assert(rows_well_formed(), "own key read, columns without gaps");

// Column-block stage s cuts user key s - 12 into its blocks: the key book's
// plain-copy condition (stage_is_plain_copy) reads the same key.
constexpr bool column_keys_follow_stages() {
  for (const ColumnRow& row : kColumnRows) {
    if (row.user_key != row.stage - 12) return false;
  }
  return true;
}
static_assert(column_keys_follow_stages(), "stage s reads user key s - 12");
static_assert(personalisation_count() == 14,
              "fourteen personalisation texts: stages 1-8, 9 A-C, 10 A-C");

}  // namespace stage_table

}  // namespace tarvosen
