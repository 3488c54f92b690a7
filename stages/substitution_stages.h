// The substitution stages 1 to 10: each adds to (encoding) or subtracts from
// (decoding) every byte a sum T of key-text characters, fattening digits,
// user-key characters, constant digit terms and 8-bit counters. One engine
// serves all ten; each stage is a row of its table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "console/console.h"
#include "keybook/master_key.h"
#include "platform/wiping.h"
#include "stages/direction.h"
#include "stages/pending_destination.h"
#include "stages/stage_job.h"
#include "stages/stages.h"

namespace tarvosen {

// Bytes transformed per pass of every source (small enough to stay in cache).
inline constexpr std::size_t kSubstitutionSlice = 16384;

// One periodic contribution to T: the sequence, already carrying its sign,
// repeated so that any run of `slice` bytes (see SubstitutionKeystream)
// starting inside the first period is one contiguous slice.
struct CyclicSource {
  // period + slice bytes, made of the key: cleared when given back
  WipedVector<unsigned char> extended;
  std::size_t period = 1;
  std::size_t start = 0;  // index of the first byte's element
};

// Everything one call of a substitution stage adds to the bytes, fixed for
// the call: the cyclic sources, with the signs of the direction applied, and
// the bytes transformed per pass (at most kSubstitutionSlice).
struct SubstitutionKeystream {
  std::vector<CyclicSource> sources;
  std::size_t slice = kSubstitutionSlice;
};

// Builds the keystream of stage 1 .. 10 for the key and texts (an absent or
// empty text selects the built-in text of its slot; a start position past a
// given text's length is taken modulo that length). length: the number of
// bytes the keystream is for; the set-up is sized to it (a short file costs
// little), and the keystream still transforms any number of bytes alike,
// only more slowly past that length.
SubstitutionKeystream make_substitution_keystream(
    const MasterKey& key, int stage, const StageTexts& texts,
    Direction direction,
    std::uint64_t length = std::numeric_limits<std::uint64_t>::max());

// Transforms size bytes in place that sit at byte offset `offset` (from 0) of
// the file: encoding adds T, decoding subtracts it.
void apply_substitution(const SubstitutionKeystream& keystream,
                        unsigned char* data, std::size_t size,
                        std::uint64_t offset);

// Does stage 1 .. 10 leave every input as it is under the key and texts:
// its own user key empty (the plain copy), or a sum T that is 0 at every
// byte? T is a sum of periodic sequences, so T is 0 everywhere once it is
// 0 over as many bytes as their periods add up to (each period p is a
// recurrence x(n + p) = x(n); their product is one recurrence of that
// order, with leading coefficient 1, that T follows).
bool substitution_leaves_every_input(const MasterKey& key, int stage,
                                     const StageTexts& texts);

// data[i] += slices[0][i] + ... + slices[count - 1][i] for i < size, modulo
// 256 (vectorized).
void add_byte_slices(unsigned char* data, const unsigned char* const* slices,
                     std::size_t count, std::size_t size);
// data[i] := -data[i] modulo 256.
void negate_bytes(unsigned char* data, std::size_t size);

// The stages themselves: substitution_stage (stages/stage_families.h).

}  // namespace tarvosen
