// The program's random generator: a 32-bit state; each draw sets
// s := s * 214013 + 2531011 (mod 2^32) and yields bits 16 to 30 of s.
#pragma once

#include <cstdint>

namespace tarvosen {

struct RandomGenerator {
  std::uint32_t state = 0;
};

inline void seed_random(RandomGenerator& generator, std::uint32_t seed) {
  generator.state = seed;
}

inline std::uint32_t draw_random(RandomGenerator& generator) {
  generator.state = generator.state * 214013u + 2531011u;
  return (generator.state >> 16) & 0x7FFFu;
}

}  // namespace tarvosen
