// SHA-256 over a stream of bytes, block by block.
#include "platform/sha256.h"

#include <algorithm>
#include <cstring>

namespace {

// The standard's round constants, one for each of the 64 rounds in compress.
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

// count must lie between 1 and 31: with 0 the left shift would be by 32 bits, which is undefined
// for this type.
constexpr std::uint32_t rotate_right(std::uint32_t value, int count) {
  return (value >> count) | (value << (32 - count));
}

// Reads exactly 64 bytes and folds them into state.h. The block may be the state's own buffer or
// the caller's data, and the byte counters are left to sha256_add.
void compress(Sha256& state, const unsigned char* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Words are read with the highest byte first: 61 62 63 80 becomes 0x61626380. The cast comes
    // before the shift because a promoted int could overflow into its sign bit.
    w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
           static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<std::uint32_t>(block[4 * i + 2]) << 8 |
           static_cast<std::uint32_t>(block[4 * i + 3]);
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotate_right(w[i - 15], 7) ^
                             rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotate_right(w[i - 2], 17) ^
                             rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
    // Each new word depends only on earlier ones, so one upward pass fills the table. The sums
    // wrap modulo 2^32, as the algorithm requires.
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state.h[0], b = state.h[1], c = state.h[2],
                d = state.h[3], e = state.h[4], f = state.h[5],
                g = state.h[6], h = state.h[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 =
        rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
    const std::uint32_t s0 =
        rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    // The order matters: each variable takes its neighbour's old value before that one is
    // overwritten, and e needs d before d receives c.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding to the previous values, not replacing them, chains each block to those before it.
  state.h[0] += a;
  state.h[1] += b;
  state.h[2] += c;
  state.h[3] += d;
  state.h[4] += e;
  state.h[5] += f;
  state.h[6] += g;
  state.h[7] += h;
}

}  // namespace

void sha256_start(Sha256& state) {
  state.h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  state.block.fill(0);
  state.block_used = 0;
  state.total_bytes = 0;
}

void sha256_add(Sha256& state, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  state.total_bytes += size;
  // Buffered bytes come first in the message, so their block is completed before new data is
  // hashed. With 60 buffered and 10 added, 4 fill the block and 6 remain for the steps below.
  if (state.block_used > 0) {
    const std::size_t take = std::min(size, 64 - state.block_used);
    std::memcpy(state.block.data() + state.block_used, bytes, take);
    state.block_used += take;
    bytes += take;
    size -= take;
    if (state.block_used < 64) return;
    compress(state, state.block.data());
    state.block_used = 0;
  }
  // Whole blocks are hashed straight from the caller's memory without passing through the buffer.
  while (size >= 64) {
    compress(state, bytes);
    bytes += 64;
    size -= 64;
  }
  // The buffer is empty at this point, so the rest goes to its start; at most 63 bytes wait
  // between calls.
  if (size > 0) {
    std::memcpy(state.block.data(), bytes, size);
    state.block_used = size;
  }
}

std::array<unsigned char, 32> sha256_finish(Sha256& state) {
  const std::uint64_t bit_count = state.total_bytes * 8;
  unsigned char padding[72] = {0x80};
  // Padding must leave exactly 8 bytes of a block for the length. With 3 bytes buffered it is 53
  // (3 + 53 + 8 = 64); with 56 it is 64, running into a second block (56 + 64 + 8 = 128). It never
  // exceeds 64, so 72 bytes suffice.
  const std::size_t pad_length =
      state.block_used < 56 ? 56 - state.block_used : 120 - state.block_used;
  for (int i = 0; i < 8; ++i) {
    padding[pad_length + static_cast<std::size_t>(i)] =
        static_cast<unsigned char>(bit_count >> (56 - 8 * i));
  }
  // sha256_add counts the padding too, so the message's own count is put back afterwards. The hash
  // words stay final, and a new message needs sha256_start.
  const std::uint64_t counted = state.total_bytes;
  sha256_add(state, padding, pad_length + 8);
  state.total_bytes = counted;
  std::array<unsigned char, 32> digest{};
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
    // High half first, so 0x0a gives "0a" and the text has 64 characters.
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 15]);
  }
  return text;
}
