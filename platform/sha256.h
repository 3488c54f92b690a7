// SHA-256, for the executable's seal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct Sha256 {
  std::array<std::uint32_t, 8> h{};
  std::array<unsigned char, 64> block{};
  std::size_t block_used = 0;
  std::uint64_t total_bytes = 0;
};

// Call sha256_start before the first sha256_add, even on a fresh Sha256, whose h is all zeros, and
// again after sha256_finish for another message.
void sha256_start(Sha256& state);
void sha256_add(Sha256& state, const void* data, std::size_t size);
std::array<unsigned char, 32> sha256_finish(Sha256& state);
std::string sha256_hex(const std::array<unsigned char, 32>& digest);
