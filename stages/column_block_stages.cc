// The column-block stages 13 .. 22: blocks whose lengths come from the
// characters of a user key, each rotated, every byte shifted by a character
// of the member's built-in text and a running byte.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "keybook/master_key.h"
#include "stages/block_engines.h"
#include "stages/builtin_texts.h"
#include "stages/stage_families.h"
#include "stages/stage_frame.h"
#include "stages/stage_tables.h"
#include "stages/stages.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace {

// Bytewise sums and differences modulo 256, eight bytes at a time in one
// 64-bit word (no carry crosses a byte).
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

inline std::uint64_t add_bytes(std::uint64_t a, std::uint64_t b) {
  return ((a & ~kHighBits) + (b & ~kHighBits)) ^ ((a ^ b) & kHighBits);
}

inline std::uint64_t subtract_bytes(std::uint64_t a, std::uint64_t b) {
  return ((a | kHighBits) - (b & ~kHighBits)) ^ ((a ^ ~b) & kHighBits);
}

// out[j] = in[j] + sequence[j] (encoding) or in[j] - sequence[j] (decoding);
// sixteen bytes at a time where the processor has SSE2.
template <bool kAdd>
void apply_sequence(const std::uint8_t* in, std::uint8_t* out,
                    const std::uint8_t* sequence, std::size_t n) {
  std::size_t j = 0;
#if defined(__SSE2__)
  for (; j + 16 <= n; j += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
    const __m128i b =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(sequence + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                     kAdd ? _mm_add_epi8(a, b) : _mm_sub_epi8(a, b));
  }
#endif
  for (; j + 8 <= n; j += 8) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, in + j, 8);
    std::memcpy(&b, sequence + j, 8);
    const std::uint64_t r = kAdd ? add_bytes(a, b) : subtract_bytes(a, b);
    std::memcpy(out + j, &r, 8);
  }
  for (; j < n; ++j) {
    out[j] = static_cast<std::uint8_t>(kAdd ? in[j] + sequence[j]
                                            : in[j] - sequence[j]);
  }
}

// The additive sequence of a column the walk visits, made up to needed
// bytes (at most sequence_length) when it is not that long yet.
const std::uint8_t* column_sequence(ColumnCoder& coder, int column,
                                    std::uint64_t needed) {
  const auto c = static_cast<std::size_t>(column);
  std::uint8_t* sequence = coder.sequences.data() + c * coder.sequence_length;
  const std::size_t length = static_cast<std::size_t>(
      std::min<std::uint64_t>(needed, coder.sequence_length));
  if (coder.made[c] < length) {
    const auto row0 = static_cast<std::uint8_t>(coder.table.row0[c]);
    for (std::size_t j = coder.made[c]; j < length; ++j) {
      sequence[j] = static_cast<std::uint8_t>(coder.base[j] + row0);
    }
    coder.made[c] = length;
  }
  return sequence;
}

// Transforms n tail bytes that start at tail index first.
void code_tail(ColumnCoder& coder, const std::uint8_t* in, std::uint8_t* out,
               std::size_t n, std::uint64_t first) {
  const std::uint8_t* sequence =
      column_sequence(coder, coder.tail_column, first + n);
  const bool encoding = coder.direction == Direction::encoding;
  for (std::size_t j = 0; j < n; ++j) {
    const std::uint64_t index = first + j;
    const std::uint8_t s =
        index < coder.sequence_length
            ? sequence[static_cast<std::size_t>(index)]
            : column_sequence_value(coder, coder.tail_column, index);
    out[j] = static_cast<std::uint8_t>(encoding ? in[j] + s : in[j] - s);
  }
}

// The engine of the stages: the whole blocks in the buffer (and the tail at
// the end); a block cut by the buffer's end is carried to the next step.
struct ColumnEngine {
  ColumnCoder coder;
  static constexpr bool separate_output = true;
  static constexpr std::size_t unit = 1;
  static constexpr StageHooks hooks{};
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t,
                 bool at_end, unsigned char* out) {
    const std::size_t used = column_code(coder, data, size, at_end, out);
    return {used, out, used};
  }
};

}  // namespace

PendingDestination column_block_stage(Console& console, CipherJob& job,
                                      const StageCall& call) {
  const int stage = call.stage;
  const Direction direction = call.direction;
  if (stage < 13 || stage > 22) return {};
  const stage_table::ColumnRow& member = column_member(stage);
  const bool encoding = direction == Direction::encoding;
  StagePlan plan;
  plan.files = stage_file_spec(job, stage, direction, call.first, call.second);
  // Both directions fail to open in the encoding words.
  plan.wording = Wording::encoding;
  plan.path = stage_is_plain_copy(job.active_key.key, stage)
                  ? StagePath::plain_copy
                  : StagePath::transform;
  plan.input_size = InputSize::set;
  plan.progress = encoding ? stages_texts::kProgressEncoding
                           : stages_texts::kProgressDecodingUpper;
  // The completion line reports the input size; a short output is warned
  // about rather than passed off as done.
  const std::size_t index = static_cast<std::size_t>(stage);
  plan.completion.text = encoding ? stages_texts::kEncodingCompletion[index]
                                  : stages_texts::kDecodingCompletion[index];
  return run_stage(console, job, plan,
                   [&](const OpenStage& files) {
                     ColumnEngine engine;
                     start_column_coder(engine.coder, member,
                                        column_key(user_key(job.active_key.key,
                                                            member.user_key)),
                                        direction, files.length);
                     return engine;
                   })
      .destination;
}

const stage_table::ColumnRow& column_member(int stage) {
  const int index = std::clamp(stage, stage_table::kFirstColumnStage,
                               stage_table::kLastColumnStage) -
                    stage_table::kFirstColumnStage;
  return stage_table::kColumnRows[static_cast<std::size_t>(index)];
}

std::string_view column_key(std::string_view key) {
  key = up_to_zero(key);
  return key.substr(0, std::min<std::size_t>(key.size(), kUserKeyLength));
}

ColumnTable column_table(std::string_view key) {
  ColumnTable table;
  key = column_key(key);
  for (std::size_t j = 0; j < key.size(); ++j) {
    const std::int32_t value = static_cast<std::int8_t>(key[j]);
    std::array<std::int32_t, kColumns>& row =
        j % 3 == 0 ? table.row0 : (j % 3 == 1 ? table.row1 : table.row2);
    row[j / 3] = value;
  }
  return table;
}

void start_column_coder(ColumnCoder& coder,
                        const stage_table::ColumnRow& member,
                        std::string_view key, Direction direction,
                        std::uint64_t size) {
  coder = ColumnCoder{};
  coder.member = &member;
  coder.text = builtin_key_text(member.stage, 0);
  coder.table = column_table(key);
  coder.direction = direction;
  coder.size = size;
  coder.bias = member.bias;
  // Parts and the tail never reach past the input, and only the full
  // columns (or column 0 when none is full) are ever visited: the sequences
  // are made for those, no longer than the input.
  std::size_t columns = 0;
  while (columns < kColumns && coder.table.row1[columns] != 0 &&
         coder.table.row2[columns] != 0) {
    ++columns;
  }
  columns = std::max<std::size_t>(columns, 1);
  coder.sequence_length =
      static_cast<std::size_t>(std::min<std::uint64_t>(kSequenceLength, size));
  // t[(1 + j) mod L] + j * D; each column adds its row-0 character on top
  // when the walk first visits it.
  coder.base.resize(coder.sequence_length);
  const std::string_view text = coder.text;
  std::size_t i = 1 % text.size();
  std::uint8_t running = 0;
  for (std::size_t j = 0; j < coder.sequence_length; ++j) {
    coder.base[j] =
        static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) + running);
    running = static_cast<std::uint8_t>(running + member.step);
    if (++i == text.size()) i = 0;
  }
  coder.sequences.resize(columns * coder.sequence_length);
}

ColumnBlock plan_column_block(const ColumnCoder& coder) {
  const ColumnTable& t = coder.table;
  std::size_t c = static_cast<std::size_t>(coder.column);
  // A column that is not full ends the cycle: back to column 0.
  if (c >= kColumns || t.row1[c] == 0 || t.row2[c] == 0) c = 0;
  ColumnBlock block;
  block.column = static_cast<int>(c);
  if (t.row1[c] == 0 || t.row2[c] == 0) {
    block.tail = true;  // no full column at all: everything is tail
    return block;
  }
  const std::uint32_t v = coder.member->bias;
  block.bias = coder.bias < static_cast<std::uint32_t>(t.row1[c]) &&
                       coder.bias < static_cast<std::uint32_t>(t.row2[c])
                   ? v
                   : 0;
  const std::int64_t bias = block.bias;
  std::int64_t head = t.row1[c] + bias;
  std::int64_t rest = t.row2[c] - bias;
  std::int64_t margin = bias;
  if (head < 0 || rest < 0) {
    // A part would have a negative length: this column's parts are the
    // unsigned byte values of its row-1 and row-2 characters, with no bias.
    head = static_cast<std::uint8_t>(t.row1[c]);
    rest = static_cast<std::uint8_t>(t.row2[c]);
    margin = 0;
  }
  block.head = static_cast<std::uint64_t>(head);
  block.rest = static_cast<std::uint64_t>(rest);
  block.margin = static_cast<std::uint64_t>(margin);
  const std::uint64_t length = block.head + block.rest;
  block.tail =
      length == 0 || coder.position + length + block.margin > coder.size;
  return block;
}

std::uint8_t column_sequence_value(const ColumnCoder& coder, int column,
                                   std::uint64_t j) {
  const std::string_view text = coder.text;
  const std::uint64_t i = (1 + j) % text.size();
  return static_cast<std::uint8_t>(
      static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]) +
      static_cast<std::uint32_t>(
          coder.table.row0[static_cast<std::size_t>(column)]) +
      j * coder.member->step);
}

namespace {

// Are the first count additive values of column all 0?
bool sequence_adds_nothing(const ColumnCoder& coder, int column,
                           std::uint64_t count) {
  for (std::uint64_t j = 0; j < count; ++j) {
    if (column_sequence_value(coder, column, j) != 0) return false;
  }
  return true;
}

// Blocks walked for the verdict. The walk's state (column, bias) takes at
// most 2 * kColumns values, and what a block's possible tails depend on
// beyond it reaches back at most the largest margin (16) of bytes, each
// block at least 1 byte long: past this many blocks it only repeats.
constexpr int kVerdictBlocks = 4 * kColumns + 32;

}  // namespace

bool column_key_leaves_every_input(const stage_table::ColumnRow& member,
                                   std::string_view key) {
  key = column_key(key);
  if (key.size() < kShortestColumnKey) return true;
  // The walk of an input without end: every block is cut, and the tail of
  // a shorter input starts at one of them.
  ColumnCoder coder;
  start_column_coder(coder, member, key, Direction::encoding,
                     std::numeric_limits<std::uint64_t>::max() / 2);
  // A tail's values are t[(1 + j) mod L] + row0 + j * D: all 0 when the
  // first L + 2 are (a period-L sequence plus a linear one).
  const std::uint64_t whole_tail = coder.text.size() + 2;
  // The furthest an input must reach for every block so far to be cut.
  std::uint64_t reach = 0;
  for (int visited = 0; visited < kVerdictBlocks; ++visited) {
    const ColumnBlock block = plan_column_block(coder);
    if (block.tail) {
      return sequence_adds_nothing(coder, block.column, whole_tail);
    }
    // A rotated block moves bytes.
    if (block.head != 0 && block.rest != 0) return false;
    const std::uint64_t length = block.head + block.rest;
    const std::uint64_t cut_reach = coder.position + length + block.margin;
    // The block's one part adds its first length values; an input ending
    // before cut_reach (but past reach) makes the tail start here, up to
    // length + margin - 1 bytes long.
    std::uint64_t used = length;
    if (reach < cut_reach) used = std::max(used, length + block.margin - 1);
    if (!sequence_adds_nothing(coder, block.column,
                               std::min(used, whole_tail))) {
      return false;
    }
    reach = std::max(reach, cut_reach);
    coder.column = block.column + 1;
    coder.bias = block.bias;
    coder.position += length;
  }
  return true;
}

std::size_t column_code(ColumnCoder& coder, const std::uint8_t* data,
                        std::size_t size, bool at_end, std::uint8_t* out) {
  std::size_t used = 0;
  const bool encoding = coder.direction == Direction::encoding;
  for (;;) {
    if (coder.in_tail) {
      const std::size_t n = size - used;
      code_tail(coder, data + used, out + used, n, coder.tail_done);
      coder.tail_done += n;
      coder.position += n;
      return size;
    }
    const ColumnBlock block = plan_column_block(coder);
    const std::uint64_t length = block.head + block.rest;
    if (block.tail || (at_end && used + length > size)) {
      // Past the last block that fits (or the input ended early).
      coder.in_tail = true;
      coder.tail_column = block.column;
      coder.tail_done = 0;
      continue;
    }
    if (used + length > size) return used;
    const std::uint8_t* in = data + used;
    std::uint8_t* o = out + used;
    const std::size_t head = static_cast<std::size_t>(block.head);
    const std::size_t rest = static_cast<std::size_t>(block.rest);
    const std::uint8_t* sequence =
        column_sequence(coder, block.column, std::max(head, rest));
    if (encoding) {
      apply_sequence<true>(in + head, o, sequence, rest);
      apply_sequence<true>(in, o + rest, sequence, head);
    } else {
      apply_sequence<false>(in + rest, o, sequence, head);
      apply_sequence<false>(in, o + head, sequence, rest);
    }
    coder.column = block.column + 1;
    coder.bias = block.bias;
    coder.position += length;
    used += static_cast<std::size_t>(length);
  }
}

void column_transform(const stage_table::ColumnRow& member,
                      std::string_view key, Direction direction,
                      const std::uint8_t* in, std::uint8_t* out,
                      std::uint64_t size) {
  ColumnCoder coder;
  start_column_coder(coder, member, key, direction, size);
  column_code(coder, in, static_cast<std::size_t>(size), true, out);
}

}  // namespace tarvosen
