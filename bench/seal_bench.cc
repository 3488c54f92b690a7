// Benchmarks of the hash behind the executable's seal, over a buffer the
// size of the Release executable: one stream, and leaves side by side.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/sha256.h"

namespace tarvosen {

namespace {

constexpr std::size_t kImageSize = std::size_t{1250} << 10;

std::vector<unsigned char> image() {
  std::mt19937_64 engine(7);
  std::vector<unsigned char> data(kImageSize);
  for (auto& b : data) b = static_cast<unsigned char>(engine());
  return data;
}

Sha256Engine engine_of(const benchmark::State& state) {
  return state.range(0) == 0 ? Sha256Engine::portable
                             : Sha256Engine::instructions;
}

void BM_Sha256OneStream(benchmark::State& state) {
  const std::vector<unsigned char> data = image();
  for (auto _ : state) {
    Sha256 hash;
    sha256_start(hash, engine_of(state));
    sha256_add(hash, data.data(), data.size());
    benchmark::DoNotOptimize(sha256_finish(hash));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_Sha256OneStream)->Arg(0)->Arg(1);

// The same bytes as leaves of 16 KiB, hashed each on its own (up to four
// side by side).
void BM_Sha256Leaves(benchmark::State& state) {
  const std::vector<unsigned char> data = image();
  constexpr std::size_t kLeaf = std::size_t{16} << 10;
  std::vector<const unsigned char*> leaves;
  for (std::size_t at = 0; at + kLeaf <= data.size(); at += kLeaf) {
    leaves.push_back(data.data() + at);
  }
  std::vector<std::array<unsigned char, 32>> digests(leaves.size());
  for (auto _ : state) {
    sha256_of_each(leaves.data(), leaves.size(), kLeaf, digests.data(),
                   engine_of(state));
    benchmark::DoNotOptimize(digests.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(leaves.size() * kLeaf));
}
BENCHMARK(BM_Sha256Leaves)->Arg(0)->Arg(1);

}  // namespace

}  // namespace tarvosen
