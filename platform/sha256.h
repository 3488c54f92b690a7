// SHA-256, for the executable's seal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvosen {

// Which compress a hash runs: the processor's SHA instructions when it has
// them (fastest), or one of the two by name (for the tests of each).
enum class Sha256Engine { fastest, portable, instructions };

struct Sha256 {
  std::array<std::uint32_t, 8> h{};
  std::array<unsigned char, 64> block{};
  std::size_t block_used = 0;
  std::uint64_t total_bytes = 0;
  Sha256Engine engine = Sha256Engine::fastest;
};

// Does this processor have what the engine needs? (Always, but for the
// instructions.)
[[nodiscard]] bool sha256_engine_available(Sha256Engine engine);
void sha256_start(Sha256& state);
// Starts a hash on the named engine; instructions the processor lacks
// fall back to the portable compress.
void sha256_start(Sha256& state, Sha256Engine engine);
void sha256_add(Sha256& state, const void* data, std::size_t size);
// The digests of count messages of size bytes each, as sha256_start, add
// and finish on the engine would give them; on the instructions up to four
// run side by side, each on its own chain of rounds.
void sha256_of_each(const unsigned char* const* messages, std::size_t count,
                    std::size_t size, std::array<unsigned char, 32>* digests,
                    Sha256Engine engine = Sha256Engine::fastest);
std::array<unsigned char, 32> sha256_finish(Sha256& state);
std::string sha256_hex(const std::array<unsigned char, 32>& digest);

}  // namespace tarvosen
