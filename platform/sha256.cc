// SHA-256 over a stream of bytes, block by block: the SHA instructions of an
// x86-64 processor that has them (asked at run time, so the build stays
// generic), the portable compress otherwise.
#include "platform/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Selects the x86 code below. Other processors get functions of the same names in the #else
// branch, so the code after it needs no conditions of its own.
#define TARVOSEN_SHA_X86 1
#endif

namespace tarvosen {

namespace {

// One constant per round. The portable loop takes them singly, the instruction code four at a time
// from 4 * group, so the order must stay as it is.
constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1,
    0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
    0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// count must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
constexpr std::uint32_t rotate_right(std::uint32_t value, int count) {
  return (value >> count) | (value << (32 - count));
}

// Mixes one 64-byte block into the eight state words. All sums are unsigned and wrap modulo 2^32,
// as SHA-256 requires.
void compress(std::uint32_t* state_h, const unsigned char* block) {
  std::uint32_t w[64];
  // Words are read highest byte first whatever the processor's own order: the padded message "abc"
  // starts with 0x61626380.
  for (int i = 0; i < 16; ++i) {
    w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
           static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<std::uint32_t>(block[4 * i + 2]) << 8 |
           static_cast<std::uint32_t>(block[4 * i + 3]);
  }
  // Each further word depends on four earlier ones: w[16] comes from w[0], w[1], w[9] and w[14].
  // The loop must therefore run upwards.
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotate_right(w[i - 15], 7) ^
                             rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotate_right(w[i - 2], 17) ^
                             rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state_h[0], b = state_h[1], c = state_h[2], d = state_h[3],
                e = state_h[4], f = state_h[5], g = state_h[6], h = state_h[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 =
        rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
    const std::uint32_t s0 =
        rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    // The variables move down from the last to the first, so each is copied before it is
    // overwritten. t1 and t2 must be computed before this, from the old values.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The rounds' result is added to the state from before the block instead of replacing it, and
  // the sum is where the next block starts.
  state_h[0] += a;
  state_h[1] += b;
  state_h[2] += c;
  state_h[3] += d;
  state_h[4] += e;
  state_h[5] += f;
  state_h[6] += g;
  state_h[7] += h;
}

// Blocks are chained in order through h. Zero blocks leave it unchanged.
void compress_portable(std::uint32_t* h, const unsigned char* data,
                       std::size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) compress(h, data);
}

#ifdef TARVOSEN_SHA_X86

// SSSE3 and SSE4.1 are asked for as well as SHA, because compress_lanes also uses byte shuffles,
// alignr and blends. A processor that lacks one of the CPUID leaves counts as having no SHA
// instructions.
bool has_sha_instructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  // These two bits must be taken before the second query, which overwrites c.
  const bool ssse3 = (c & (1u << 9)) != 0;
  const bool sse41 = (c & (1u << 19)) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  const bool sha = (b & (1u << 29)) != 0;
  return ssse3 && sse41 && sha;
}

// The state is kept as the instructions want it: ABEF and CDGH. Lanes
// independent hashes advance round by round side by side, a block each, so
// the processor overlaps their chains of dependent rounds; each lane needs
// eight registers (state, state before the block, four schedule words).
template <int Lanes>
__attribute__((target("sha,sse4.1"), always_inline)) inline void compress_lanes(
    std::uint32_t* const* h, const unsigned char* const* lane_data,
    std::size_t blocks) {
  // Reverses the bytes within each 32-bit word, since SHA-256 reads words highest byte first and
  // x86 loads them lowest first.
  const __m128i byte_order =
      _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i abef[Lanes];
  __m128i cdgh[Lanes];
  const unsigned char* data[Lanes];
  // Memory holds a to h in order. The shuffles and the two merges regroup them so that a, b, e, f
  // share one register and c, d, g, h the other. The pointers are copied too, so the caller's
  // lane_data is not advanced.
  for (int lane = 0; lane < Lanes; ++lane) {
    const __m128i cdab = _mm_shuffle_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(h[lane])), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(h[lane] + 4)), 0x1B);
    abef[lane] = _mm_alignr_epi8(cdab, efgh, 8);
    cdgh[lane] = _mm_blend_epi16(efgh, cdab, 0xF0);
    data[lane] = lane_data[lane];
  }
  for (; blocks > 0; --blocks) {
    __m128i abef_before[Lanes];
    __m128i cdgh_before[Lanes];
    __m128i w[Lanes][4];
    for (int lane = 0; lane < Lanes; ++lane) {
      abef_before[lane] = abef[lane];
      cdgh_before[lane] = cdgh[lane];
    }
    // Sixteen groups of four rounds; the schedule's next four words are
    // made two groups ahead (msg1) and completed one ahead (msg2).
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
      const __m128i constants = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group));
#pragma GCC unroll 4
      for (int lane = 0; lane < Lanes; ++lane) {
        // w is a ring of four registers with four words each. Slot group % 4 holds this group's
        // words, (group + 1) % 4 the next group's and (group + 3) % 4 the previous group's.
        __m128i& now = w[lane][group % 4];
        if (group < 4) {
          now = _mm_shuffle_epi8(
              _mm_loadu_si128(
                  reinterpret_cast<const __m128i*>(data[lane] + 16 * group)),
              byte_order);
        }
        __m128i words = _mm_add_epi32(now, constants);
        // One instruction does two rounds with the low two words and returns the new ABEF, while
        // the old ABEF serves as the new CDGH. The two variables thus swap roles here, and the
        // second call below swaps them back.
        cdgh[lane] = _mm_sha256rnds2_epu32(cdgh[lane], abef[lane], words);
        // Groups 3 to 14 complete the words of groups 4 to 15. The alignr picks the words seven
        // places back: in group 3, which makes words 16 to 19, it gives words 9 to 12.
        if (group >= 3 && group < 15) {
          __m128i& next = w[lane][(group + 1) % 4];
          next = _mm_add_epi32(
              next, _mm_alignr_epi8(now, w[lane][(group + 3) % 4], 4));
          next = _mm_sha256msg2_epu32(next, now);
        }
        // Brings the upper two words down, where the next two rounds read them.
        words = _mm_shuffle_epi32(words, 0x0E);
        abef[lane] = _mm_sha256rnds2_epu32(abef[lane], cdgh[lane], words);
        // Starts the words used three groups later, from group 1 for group 4 up to group 12 for
        // group 15. It overwrites the previous group's slot, so it must come after the alignr
        // above, which still needs those words.
        if (group >= 1 && group < 13) {
          __m128i& before = w[lane][(group + 3) % 4];
          before = _mm_sha256msg1_epu32(before, now);
        }
      }
    }
    for (int lane = 0; lane < Lanes; ++lane) {
      abef[lane] = _mm_add_epi32(abef[lane], abef_before[lane]);
      cdgh[lane] = _mm_add_epi32(cdgh[lane], cdgh_before[lane]);
      data[lane] += 64;
    }
  }
  // Undoes the regrouping at the start, so h again holds a to h in order and the portable compress
  // could continue from it.
  for (int lane = 0; lane < Lanes; ++lane) {
    const __m128i feba = _mm_shuffle_epi32(abef[lane], 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh[lane], 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h[lane]),
                     _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h[lane] + 4),
                     _mm_alignr_epi8(dchg, feba, 8));
  }
}

// The target attribute lets this function use the instructions in a generic build. It must only
// run where has_sha_instructions is true; elsewhere the processor would stop on an illegal
// instruction.
__attribute__((target("sha,sse4.1"))) void compress_instructions(
    std::uint32_t* h, const unsigned char* data, std::size_t blocks) {
  // The addresses of the two parameters act as arrays of one lane.
  compress_lanes<1>(&h, &data, blocks);
}

// Four lanes spill a few registers and still run ahead of two.
__attribute__((target("sha,sse4.1"))) void compress_instructions_four(
    std::uint32_t* const* h, const unsigned char* const* data,
    std::size_t blocks) {
  compress_lanes<4>(h, data, blocks);
}

__attribute__((target("sha,sse4.1"))) void compress_instructions_two(
    std::uint32_t* const* h, const unsigned char* const* data,
    std::size_t blocks) {
  compress_lanes<2>(h, data, blocks);
}

#else

// Without x86 the answer is no, so sha256_of_each never chooses several lanes and the empty
// functions below are not called.
bool has_sha_instructions() { return false; }

void compress_instructions(std::uint32_t* h, const unsigned char* data,
                           std::size_t blocks) {
  compress_portable(h, data, blocks);
}

void compress_instructions_four(std::uint32_t* const*,
                                const unsigned char* const*, std::size_t) {}
void compress_instructions_two(std::uint32_t* const*,
                               const unsigned char* const*, std::size_t) {}

#endif

bool sha_instructions_present() {
  // The processor is asked once, on first use, and the answer kept; initialising a local static is
  // safe between threads.
  static const bool has = has_sha_instructions();
  return has;
}

using CompressBlocks = void (*)(std::uint32_t*, const unsigned char*,
                                std::size_t);

// The instructions case is not checked here. It relies on sha256_start having replaced that engine
// with portable where the processor lacks it.
CompressBlocks compress_for(Sha256Engine engine) {
  switch (engine) {
    case Sha256Engine::portable:
      return compress_portable;
    case Sha256Engine::instructions:
      return compress_instructions;
    case Sha256Engine::fastest:
      break;
  }
  return sha_instructions_present() ? compress_instructions : compress_portable;
}

void compress_blocks(Sha256& state, const unsigned char* data,
                     std::size_t blocks) {
  compress_for(state.engine)(state.h.data(), data, blocks);
}

}  // namespace

bool sha256_engine_available(Sha256Engine engine) {
  return engine != Sha256Engine::instructions || sha_instructions_present();
}

void sha256_start(Sha256& state, Sha256Engine engine) {
  // The plain start must come first, because it resets the engine to fastest and would undo the
  // choice made below.
  sha256_start(state);
  state.engine =
      engine == Sha256Engine::instructions && !sha_instructions_present()
          ? Sha256Engine::portable
          : engine;
}

// Sets every field, so a state that has already been finished can be used for another message.
void sha256_start(Sha256& state) {
  state.h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  state.block.fill(0);
  state.block_used = 0;
  state.total_bytes = 0;
  state.engine = Sha256Engine::fastest;
}

// Tops up a partly filled block first, then compresses whole blocks straight from the caller's
// memory, and keeps the rest. With 50 bytes waiting, adding 100 takes 14 to fill the block,
// compresses 64 directly and keeps 22. Between calls block_used stays below 64.
void sha256_add(Sha256& state, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  state.total_bytes += size;
  if (state.block_used > 0) {
    const std::size_t take = std::min(size, 64 - state.block_used);
    std::memcpy(state.block.data() + state.block_used, bytes, take);
    state.block_used += take;
    bytes += take;
    size -= take;
    // The input ran out before the block was full, so nothing can be compressed yet.
    if (state.block_used < 64) return;
    compress_blocks(state, state.block.data(), 1);
    state.block_used = 0;
  }
  if (size >= 64) {
    const std::size_t blocks = size / 64;
    compress_blocks(state, bytes, blocks);
    bytes += 64 * blocks;
    size -= 64 * blocks;
  }
  if (size > 0) {
    std::memcpy(state.block.data(), bytes, size);
    state.block_used = size;
  }
}

void sha256_of_each(const unsigned char* const* messages, std::size_t count,
                    std::size_t size, std::array<unsigned char, 32>* digests,
                    Sha256Engine engine) {
  const bool side_by_side =
      engine != Sha256Engine::portable && sha_instructions_present();
  const std::size_t blocks = size / 64;
  while (count > 0) {
    std::size_t lanes = 1;
    // Lanes run together only over whole blocks, so messages under 64 bytes go one by one. Nine
    // longer messages are taken as 4, 4 and 1, seven as 4, 2 and 1.
    if (side_by_side && blocks > 0) lanes = count >= 4 ? 4 : count >= 2 ? 2 : 1;
    Sha256 states[4];
    std::uint32_t* h[4] = {};
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      sha256_start(states[lane], engine);
      h[lane] = states[lane].h.data();
    }
    std::size_t done = 0;
    if (lanes > 1) {
      (lanes == 4 ? compress_instructions_four : compress_instructions_two)(
          h, messages, blocks);
      done = 64 * blocks;
    }
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      // The lanes bypassed sha256_add, so their bytes are counted here; the padding would
      // otherwise encode only the tail's length. For size 100, 64 bytes are done, 36 are added and
      // the count ends at 100. With one lane done is 0 and sha256_add takes everything.
      states[lane].total_bytes = done;
      sha256_add(states[lane], messages[lane] + done, size - done);
      digests[lane] = sha256_finish(states[lane]);
    }
    messages += lanes;
    digests += lanes;
    count -= lanes;
  }
}

std::array<unsigned char, 32> sha256_finish(Sha256& state) {
  // Taken before the padding is added, since the padded length must be that of the message alone.
  const std::uint64_t bit_count = state.total_bytes * 8;
  unsigned char padding[72] = {0x80};
  // Pads with 0x80 and zeros until eight bytes remain in a block for the bit count. With 55 bytes
  // waiting pad_length is 1; with 56 the count no longer fits, so it is 64 and a second block
  // follows. That largest case, 64 + 8, fills the 72-byte buffer exactly.
  const std::size_t pad_length =
      state.block_used < 56 ? 56 - state.block_used : 120 - state.block_used;
  for (int i = 0; i < 8; ++i) {
    padding[pad_length + static_cast<std::size_t>(i)] =
        static_cast<unsigned char>(bit_count >> (56 - 8 * i));
  }
  const std::uint64_t counted = state.total_bytes;
  sha256_add(state, padding, pad_length + 8);
  // Adding the padding raised total_bytes, so the message's own count is put back. The state words
  // now include the padding, so a new message needs sha256_start first.
  state.total_bytes = counted;
  std::array<unsigned char, 32> digest{};
  // State words are written highest byte first, so the digest does not depend on the processor's
  // byte order.
  for (std::size_t i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<unsigned char>(state.h[i] >> 24);
    digest[4 * i + 1] = static_cast<unsigned char>(state.h[i] >> 16);
    digest[4 * i + 2] = static_cast<unsigned char>(state.h[i] >> 8);
    digest[4 * i + 3] = static_cast<unsigned char>(state.h[i]);
  }
  return digest;
}

std::string sha256_hex(const std::array<unsigned char, 32>& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (unsigned char byte : digest) {
    // The high half of the byte comes first, so 0xba becomes "ba".
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 15]);
  }
  return text;
}

}  // namespace tarvosen
