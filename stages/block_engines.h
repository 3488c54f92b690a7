// In-memory engines of the fattening stage (11), the disorder stage (12) and
// the column-block stages (13 .. 22). The stage operations stream their files
// through these engines in large buffers; tests and benchmarks drive them
// over plain memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "keybook/ten_digit_form.h"
#include "platform/random_generator.h"
#include "platform/wiping.h"
#include "stages/direction.h"
#include "stages/stage_tables.h"

// The digits of the fattening and disorder numbers (digit_value and
// digit_numbers) come with the ten-digit form: keybook/ten_digit_form.h.

// ---------------------------------------------------------------------------
// Fattening stage: whole blocks of g bytes, each followed by d0 filler bytes.

namespace tarvosen {

struct FatteningPlan {
  bool plain_copy = false;         // the fattening product is 0
  std::int64_t block_size = 0;     // g; no blocks at all when g <= 0
  std::uint32_t filler_count = 0;  // d0, filler bytes after every block
};

// digits: the ten fattening digits ('0' .. '9'). The product is taken in
// 32-bit two's-complement arithmetic (it wraps for point positions far
// outside -9 .. 99), the same in both directions.
FatteningPlan fattening_plan(std::string_view digits,
                             std::int32_t disorder_sign,
                             std::int32_t disorder_point);
// Does the plan leave every input as it is: a plain copy, or a block size
// of 0 or below, so that no whole block (and no filler) ever comes? Both
// directions ask it before they cut any block.
bool leaves_every_input(const FatteningPlan& plan);

struct FatteningEncoder {
  FatteningPlan plan;
  std::uint64_t in_block = 0;      // bytes of the current block copied so far
  std::uint64_t blocks_done = 0;   // whole blocks written (k)
  std::uint64_t filler_total = 0;  // filler bytes written
  std::int64_t now = 0;            // "current time" of the reseeds
  RandomGenerator generator;
  // The 3 * d0 discarded draws of a filler group as one step of the
  // generator: s := skip_multiplier * s + skip_increment.
  std::uint32_t skip_multiplier = 1;
  std::uint32_t skip_increment = 0;
};

// Seeds the generator with now.
void start_fattening(FatteningEncoder& encoder, const FatteningPlan& plan,
                     std::int64_t now);
// Appends to out the fattened form of the next size input bytes. The bytes
// after the last whole block come out unchanged without further calls.
void fatten(FatteningEncoder& encoder, const std::uint8_t* data,
            std::size_t size, std::vector<std::uint8_t>& out);

struct FatteningDecoder {
  FatteningPlan plan;
  std::uint64_t covered = 0;   // q * (g + d0): the length of the whole groups
  std::uint64_t position = 0;  // input bytes consumed
  std::uint64_t dropped = 0;   // filler bytes dropped
};

void start_thinning(FatteningDecoder& decoder, const FatteningPlan& plan,
                    std::uint64_t input_length);
// Writes to out (room for size bytes) the data bytes among the next size
// input bytes; returns how many it wrote.
std::size_t thin(FatteningDecoder& decoder, const std::uint8_t* data,
                 std::size_t size, std::uint8_t* out);

// ---------------------------------------------------------------------------
// Disorder stage: blocks of 2h bytes, each rotated left by r.

struct DisorderPlan {
  bool plain_copy = false;         // the disorder product is 0
  std::int32_t half = 0;           // h
  std::uint64_t block_length = 0;  // 2h (0 when there are no blocks)
  std::uint64_t blocks = 0;        // B
  std::uint64_t rotation = 0;      // r of the direction
};

// digits: the ten disorder digits; size: the input length N.
DisorderPlan disorder_plan(std::string_view digits, std::int32_t disorder_sign,
                           std::int32_t disorder_point, std::uint64_t size,
                           Direction direction);
// Does the plan leave every input as it is, whatever its length: a plain
// copy, or a half length of 0 or below, so that no block ever comes? (Any
// block there is, is rotated by 1 to 2h - 1 of its 2h bytes.)
bool leaves_every_input(const DisorderPlan& plan);

// Rotates count whole blocks of length bytes from in to out (no overlap).
void rotate_blocks(const std::uint8_t* in, std::uint8_t* out,
                   std::uint64_t count, std::uint64_t length,
                   std::uint64_t rotation);
// The whole transposition of an input held in memory (out as long as in).
void disorder_transform(const std::uint8_t* in, std::uint8_t* out,
                        std::uint64_t size, const DisorderPlan& plan);

// ---------------------------------------------------------------------------
// Column-block stages 13 .. 22.

inline constexpr int kColumns = 22;
// Longest part (or tail) the precomputed additive sequences cover; every
// part and every tail is shorter (at most 255 + 255 + 16 bytes).
inline constexpr std::size_t kSequenceLength = 1024;

// The member of stage 13 .. 22: its row of the member table (its built-in
// key text is builtin_key_text(stage, 0)).
const stage_table::ColumnRow& column_member(int stage);

struct ColumnTable {
  std::array<std::int32_t, kColumns> row0{}, row1{}, row2{};
};

// The user key as the stage reads it: up to its first zero byte, at most 64
// characters.
std::string_view column_key(std::string_view key);
// Character j goes to row j mod 3, column j div 3, as a signed byte.
ColumnTable column_table(std::string_view key);

// One block of the walk, or the tail.
struct ColumnBlock {
  int column = 0;
  std::uint32_t bias = 0;  // new bias state after this column
  std::uint64_t head = 0;  // bytes moved behind the rest (row1 + bias)
  std::uint64_t rest = 0;  // bytes moved to the front (row2 - bias)
  // Bytes that must follow the block for it to be cut (the bias, or 0 for
  // a column whose parts are its characters' unsigned values).
  std::uint64_t margin = 0;
  bool tail = false;  // the rest of the file is the tail
};

struct ColumnCoder {
  const stage_table::ColumnRow* member = nullptr;
  std::string_view text;  // the member's built-in key text
  ColumnTable table;
  Direction direction = Direction::encoding;
  std::uint64_t size = 0;      // N
  std::uint64_t position = 0;  // input bytes done
  int column = 0;              // next column to visit
  std::uint32_t bias = 0;      // current bias
  bool in_tail = false;
  std::uint64_t tail_done = 0;  // tail bytes transformed so far
  int tail_column = 0;
  // Per visited column c, sequence_length bytes from c * sequence_length:
  // t[(1 + j) mod L] + row0 + j * D, the additive sequence every part of
  // that column starts afresh with (past its end, computed byte by byte).
  // A column's sequence is made from the shared base t[(1 + j) mod L] +
  // j * D as far as the parts the walk visits need it (made[c] bytes so
  // far): a short input visits few columns and short parts.
  std::size_t sequence_length = 0;
  // Made of the key: cleared when given back.
  WipedVector<std::uint8_t> base;
  WipedVector<std::uint8_t> sequences;
  std::array<std::size_t, kColumns> made{};
};

// key: the member's user key (at least 6 characters; shorter keys take the
// plain-copy path before any coder is made).
void start_column_coder(ColumnCoder& coder,
                        const stage_table::ColumnRow& member,
                        std::string_view key, Direction direction,
                        std::uint64_t size);
// The next block from the coder's state, without taking it.
ColumnBlock plan_column_block(const ColumnCoder& coder);
// Additive value j of a part (or tail) of column: t[(1 + j) mod L] + row0 +
// j * D, modulo 256.
std::uint8_t column_sequence_value(const ColumnCoder& coder, int column,
                                   std::uint64_t j);
// Does the member leave every input as it is under this user key, whatever
// its length: a key too short to cut (the plain copy), or a walk of blocks
// none of which is rotated and whose parts and possible tails add 0 to
// every byte? Asked of the column walk the coder itself plans.
bool column_key_leaves_every_input(const stage_table::ColumnRow& member,
                                   std::string_view key);
// Transforms the whole blocks (and the tail) found in data[0, size), where
// data[0] is input byte coder.position, into out. at_end: data reaches the
// end of the input (or the input ended early). Returns the bytes consumed
// (= written); the caller keeps the rest for the next call.
std::size_t column_code(ColumnCoder& coder, const std::uint8_t* data,
                        std::size_t size, bool at_end, std::uint8_t* out);
// The whole stage transform of an input held in memory.
void column_transform(const stage_table::ColumnRow& member,
                      std::string_view key, Direction direction,
                      const std::uint8_t* in, std::uint8_t* out,
                      std::uint64_t size);

}  // namespace tarvosen
