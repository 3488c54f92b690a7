// The column-block stages 13 .. 22: blocks whose lengths come from the
// characters of a user key, each rotated, every byte shifted by a character
// of the member's built-in text and a running byte.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "keybook/master_key.h"
#include "platform/files.h"
#include "stages/block_engines.h"
#include "stages/block_stages.h"
#include "stages/stage_frame.h"
#include "stages/stage_progress.h"
#include "stages/stage_texts.h"

namespace {

// The members' built-in key texts. Fixed for good: files encoded under one
// set of texts decode only under the same set.
constexpr std::string_view kColumnTexts[10] = {
    // stage 13: 125 characters
    "C~)OeyoSi#Zq6spy5_r3)@Uz(.>W!H4x'bG-3xo/?VX!C:kYNHfmD$zScNV:`T"
    "RIxUPDx~(y=Ctv|}Fqn}K62hYTp1g3Eql&1?a02'p.#3[T,rSu(4K:kaf5:?^K-",
    // stage 14: 117 characters
    ")^MfMUz->'d_RI'|f/PD/<m*ttx02DKLoBnz8<U|Z&gw{J#H.~a+cJ~?f{"
    "ZH^gd{`-(a^F*Q<im^9*h>32|;k$:@hT_h;$y0KY,k..r`kYE,-1F}D@ZZ ",
    // stage 15: 115 characters
    "/]r]62(C3*LmO <!7^mU5vdYc;4EBa% 9B6h_~[,VtumT997.v;G!PDKH"
    "J?wZxuNH%]}$l,KZPFfu4++wENAE>Yj_w5}14):E74GIssqU`m%k.Z'aL-",
    // stage 16: 125 characters
    "s;8s?/3z).U[lvR%h.Lg;rZ*Q#MZQ^]Sa#]UdbAxRe&d-)P&/L5&@xIW+wD(Xj"
    "( 1Z4;HS.$zu}L2}MV]X~F zxUV<,SGD6#`Q<$EzuD?'6{lKoN~X=>itAGO^9eR",
    // stage 17: 121 characters
    "X:<,(j?2[o_I+LG(9^+y@nrX?H)2bz5(+$%DiE()nT4ZD8gsmD0B_~nD.E(V"
    "U{9sx2IV.z0[x]U4m)1D!kPKY6X!-_ah=5D-Xle_bbvV)M~sljcV<Dn`}Z`L-",
    // stage 18: 120 characters, one of them a tab
    ">wa!nE*HQshXG#],jNGjgIi).0BHrvLZtck2o\t.ujDBP|(~bmyi_|FrPpsk"
    "fR/KEa+~RRA2T9#Nz*rRoe~#Q4PwK%$W?2EQ7s)n]]iW*PSGKm)w_XP~!3A^2",
    // stage 19: 124 characters
    "$V&9w!6 FwPFDWr/;}&{mE`7{U[^$5&/=d3@tKs&'4QGU76PMqc{<L8<RAp6P@"
    "]wHaUov)4.7i(aE|t]*3SV0lW7z'.t(V_AmC89XOX[:y1CmFj)u[PCg(|8f=r ",
    // stage 20: 119 characters
    "+UJ/`]A8zzY4bN*2lMC.sBvfI{754Q^bfCY.</yr#$?=/&L?MG^XZt<H5oS"
    "fMRnI18--]O7eV/_H#(7)ng&[i(varI%*|gmK( @tuVZn$AX<Md~0rh`d{m<",
    // stage 21: 123 characters
    "o4oFH9Moo~cC~%?6=|!?x>m67cPKDM66OD!{AP_#}sM4ftd.M?Xuxza58=XtK"
    "d {xnBI#u9_uu70>qYuSzVbCB7LimY`rVzU!;iPq^[AlF!4MbrX0t2'QS:D@Fe",
    // stage 22: 125 characters
    "T3s]QtX'ebl1{YT9nL>P@x&e&*,aSjMix%HiF5Eo:c[+?%z{.6238BeAyj=EHT"
    "2oagwfF];7t;nuX{{Aw/)g}~vva10thhJ`<Ur-.E^RVmjjN (aL!BGfxXJ{[M[}",
};

// Stage, user key, text, bias constant V, running step D.
const ColumnMember kMembers[10] = {
    {13, 1, kColumnTexts[0], 1, 1},  {14, 2, kColumnTexts[1], 10, 7},
    {15, 3, kColumnTexts[2], 3, 5},  {16, 4, kColumnTexts[3], 4, 18},
    {17, 5, kColumnTexts[4], 11, 9}, {18, 6, kColumnTexts[5], 16, 17},
    {19, 7, kColumnTexts[6], 4, 6},  {20, 8, kColumnTexts[7], 7, 20},
    {21, 9, kColumnTexts[8], 3, 17}, {22, 10, kColumnTexts[9], 4, 2},
};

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
    const __m128i a =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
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

// Sequence value j of a column, for indices past the precomputed table.
std::uint8_t sequence_value(const ColumnCoder& coder, int column,
                            std::uint64_t j) {
  const std::string_view text = coder.member->text;
  const std::uint64_t i = (1 + j) % text.size();
  return static_cast<std::uint8_t>(
      static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]) +
      static_cast<std::uint32_t>(
          coder.table.row0[static_cast<std::size_t>(column)]) +
      j * coder.member->step);
}

// Transforms n tail bytes that start at tail index first.
void code_tail(const ColumnCoder& coder, const std::uint8_t* in,
               std::uint8_t* out, std::size_t n, std::uint64_t first) {
  const auto& sequence =
      coder.sequences[static_cast<std::size_t>(coder.tail_column)];
  const bool encoding = coder.direction == Direction::encoding;
  for (std::size_t j = 0; j < n; ++j) {
    const std::uint64_t index = first + j;
    const std::uint8_t s =
        index < kSequenceLength
            ? sequence[static_cast<std::size_t>(index)]
            : sequence_value(coder, coder.tail_column, index);
    out[j] = static_cast<std::uint8_t>(encoding ? in[j] + s : in[j] - s);
  }
}

int column_block_stage(Console& console, CipherJob& job, int stage,
                       Direction direction, const std::string& first,
                       const std::string& second) {
  if (stage < 13 || stage > 22) return 1;
  const ColumnMember& member = column_member(stage);
  StageFiles files = stage_files(job, stage, direction, first, second);
  const bool opened = open_stage_files(files);
  if (files.input != nullptr) job.input_size = files.length;
  const std::string_view key =
      column_key(user_key(job.active_key.key, member.user_key));
  if (stage_ends_early(console, job, files, opened, false, key.size() < 6)) {
    return 1;
  }
  const bool encoding = direction == Direction::encoding;
  write_progress_line(console, job,
                      encoding ? stage_texts::kProgressEncoding
                               : stage_texts::kProgressDecodingUpper);

  ColumnCoder coder;
  start_column_coder(coder, member, key, direction, files.length);
  std::vector<std::uint8_t> in(kStageBufferSize);
  std::vector<std::uint8_t> out(kStageBufferSize);
  std::uint64_t remaining = files.length;
  std::size_t carry = 0;
  std::uint64_t written = 0;
  bool write_failed = false;
  StageProgress progress = start_stage_progress(stage, files.length);
  for (;;) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(remaining, in.size() - carry));
    const std::size_t got =
        want > 0 ? read_fully(files.input, in.data() + carry, want) : 0;
    remaining -= got;
    const bool at_end = remaining == 0 || got < want;
    const std::size_t available = carry + got;
    const std::size_t used =
        column_code(coder, in.data(), available, at_end, out.data());
    if (!write_failed && used > 0) {
      if (write_fully(files.output, out.data(), used)) {
        written += used;
      } else {
        write_failed = true;
      }
    }
    carry = available - used;
    if (carry > 0) std::memmove(in.data(), in.data() + used, carry);
    advance_stage_progress(progress, files.length - remaining);
    if (at_end) break;
  }
  end_stage_progress(progress);

  written = settle_output(files, written, write_failed);
  // The completion line reports the input size; a short output is warned
  // about rather than passed off as done.
  const std::size_t index = static_cast<std::size_t>(stage);
  write_completion_and_check(console,
                             encoding ? stage_texts::kEncodingCompletion[index]
                                      : stage_texts::kDecodingCompletion[index],
                             files, written, false, 0);
  close_stage_files(files);
  return 1;
}

}  // namespace

const ColumnMember& column_member(int stage) {
  const int index = std::clamp(stage, 13, 22) - 13;
  return kMembers[index];
}

std::string_view column_key(std::string_view key) {
  const std::size_t end = key.find('\0');
  if (end != std::string_view::npos) key = key.substr(0, end);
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

void start_column_coder(ColumnCoder& coder, const ColumnMember& member,
                        std::string_view key, Direction direction,
                        std::uint64_t size) {
  coder = ColumnCoder{};
  coder.member = &member;
  coder.table = column_table(key);
  coder.direction = direction;
  coder.size = size;
  coder.bias = member.bias;
  // t[(1 + j) mod L] + j * D, then the column's row-0 character on top.
  std::array<std::uint8_t, kSequenceLength> base{};
  const std::string_view text = member.text;
  std::size_t i = 1 % text.size();
  std::uint8_t running = 0;
  for (std::size_t j = 0; j < kSequenceLength; ++j) {
    base[j] =
        static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) + running);
    running = static_cast<std::uint8_t>(running + member.step);
    if (++i == text.size()) i = 0;
  }
  coder.sequences.resize(kColumns);
  for (std::size_t c = 0; c < kColumns; ++c) {
    const std::uint8_t row0 = static_cast<std::uint8_t>(coder.table.row0[c]);
    for (std::size_t j = 0; j < kSequenceLength; ++j) {
      coder.sequences[c][j] = static_cast<std::uint8_t>(base[j] + row0);
    }
  }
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
  const std::uint64_t length = block.head + block.rest;
  block.tail =
      length == 0 ||
      coder.position + length + static_cast<std::uint64_t>(margin) > coder.size;
  return block;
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
    const std::uint8_t* sequence =
        coder.sequences[static_cast<std::size_t>(block.column)].data();
    const std::size_t head = static_cast<std::size_t>(block.head);
    const std::size_t rest = static_cast<std::size_t>(block.rest);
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

void column_transform(const ColumnMember& member, std::string_view key,
                      Direction direction, const std::uint8_t* in,
                      std::uint8_t* out, std::uint64_t size) {
  ColumnCoder coder;
  start_column_coder(coder, member, key, direction, size);
  column_code(coder, in, static_cast<std::size_t>(size), true, out);
}

int encode_column_block_stage(Console& console, CipherJob& job, int stage,
                              const std::string& first,
                              const std::string& second) {
  return column_block_stage(console, job, stage, Direction::encoding, first,
                            second);
}

int decode_column_block_stage(Console& console, CipherJob& job, int stage,
                              const std::string& first,
                              const std::string& second) {
  return column_block_stage(console, job, stage, Direction::decoding, first,
                            second);
}
