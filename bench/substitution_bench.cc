// Throughput of the substitution stages in memory, of the confirmation
// stage's file pass, and of one stage over a 256 MiB file against a plain
// buffered copy of the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "stages/stage_frame.h"
#include "stages/stages.h"
#include "stages/substitution_stages.h"

namespace tarvosen {

namespace {

namespace fs = std::filesystem;

// Multiplying by 7919 gives ten different but repeatable texts: key 1 ends in 7919 and key 10 in
// 79190.
MasterKey bench_key() {
  MasterKey key;
  for (int k = 1; k <= 10; ++k) {
    user_key(key, k) = "clave de prueba numero " + std::to_string(k * 7919);
  }
  key.fattening = 123.456789;
  key.disorder = -98765.4321;
  return key;
}

// The keystream is made once, before the loop, so only its application is timed. The buffer is
// changed in place: each pass works on the output of the previous one.
void substitution_in_memory(benchmark::State& state) {
  const int stage = static_cast<int>(state.range(0));
  const Direction direction =
      state.range(1) == 0 ? Direction::encoding : Direction::decoding;
  const SubstitutionKeystream keystream =
      make_substitution_keystream(bench_key(), stage, StageTexts{}, direction);
  std::vector<unsigned char> data(kStageBufferSize);
  std::mt19937 random(1);
  for (auto& x : data) x = static_cast<unsigned char>(random());
  std::uint64_t offset = 0;
  for (auto _ : state) {
    apply_substitution(keystream, data.data(), data.size(), offset);
    // Moves on as if the passes were consecutive pieces of one long file: 0, then one buffer
    // length, then two. Each pass therefore uses a new stretch of the keystream positions.
    offset += data.size();
    benchmark::DoNotOptimize(data.data());
    // Makes the compiler assume that memory is read here, so the writes to the buffer cannot be
    // left out as unused.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(data.size()));
}
// Stages 1 to 10, each with 0 for encoding and 1 for decoding: twenty runs.
BENCHMARK(substitution_in_memory)
    ->ArgsProduct({benchmark::CreateDenseRange(1, 10, 1), {0, 1}})
    ->ArgNames({"stage", "decode"});

// One whole call on a short file: the keystream made for its length, then
// applied once. The set-up dominates for short files.
void substitution_short_file(benchmark::State& state) {
  const int stage = static_cast<int>(state.range(0));
  const std::size_t length = static_cast<std::size_t>(state.range(1));
  std::vector<unsigned char> data(length);
  std::mt19937 random(3);
  for (auto& x : data) x = static_cast<unsigned char>(random());
  // Made outside the loop, so that building the key's strings is not counted as part of the call.
  const MasterKey key = bench_key();
  for (auto _ : state) {
    const SubstitutionKeystream keystream = make_substitution_keystream(
        key, stage, StageTexts{}, Direction::encoding, data.size());
    apply_substitution(keystream, data.data(), data.size(), 0);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(data.size()));
}
BENCHMARK(substitution_short_file)
    ->ArgsProduct({{1, 9}, {256, 4096, 65536}})
    ->ArgNames({"stage", "bytes"});

// A 256 MiB file made once for the file benchmarks.
struct BigFile {
  fs::path dir;
  std::string source;
  std::string first;
  std::string second;
  BigFile() {
    dir = fs::temp_directory_path() / "tarvosen_bench_substitution";
    fs::create_directories(dir);
    source = (dir / "source.bin").string();
    first = (dir / "first.tmp").string();
    second = (dir / "second.tmp").string();
    std::vector<unsigned char> chunk(kStageBufferSize);
    std::mt19937 random(2);
    // The chunk is drawn once and written 256 times, so the source repeats itself after every
    // kStageBufferSize bytes.
    for (auto& x : chunk) x = static_cast<unsigned char>(random());
    std::FILE* file = open_for_writing(source);
    // 256 rounds give 256 MiB only while kStageBufferSize is 1 MiB. kBigFileBytes is a separate
    // constant, so if the buffer size changes, this count must change too or the reported rates
    // will be wrong.
    for (int i = 0; i < 256; ++i) {
      // A source cut short would measure less than the figures say.
      if (!write_fully(file, chunk.data(), chunk.size())) std::abort();
    }
    std::fclose(file);
    // Opened and closed with nothing written: the second work file starts out empty.
    std::FILE* touch = open_for_writing(second);
    std::fclose(touch);
  }
  ~BigFile() {
    std::error_code error;
    fs::remove_all(dir, error);
  }
};

// Built on the first call and kept until the program ends, so the in-memory benchmarks alone do
// not create it.
BigFile& big_file() {
  static BigFile file;
  return file;
}

// Signed and 64 bits wide, so it multiplies with the iteration count without a cast.
constexpr std::int64_t kBigFileBytes = std::int64_t{256} << 20;

void plain_copy_256mib(benchmark::State& state) {
  BigFile& big = big_file();
  std::vector<unsigned char> buffer(kStageBufferSize);
  for (auto _ : state) {
    std::FILE* in = open_for_reading(big.source);
    std::FILE* out = open_for_writing(big.first);
    std::size_t got = 0;
    while ((got = read_fully(in, buffer.data(), buffer.size())) > 0) {
      if (!write_fully(out, buffer.data(), got)) {
        state.SkipWithError("the copy could not be written");
        break;
      }
    }
    std::fclose(in);
    std::fclose(out);
  }
  state.SetBytesProcessed(state.iterations() * kBigFileBytes);
}
// Real time is used because a copy spends much of its time waiting for the device, which processor
// time would not show.
BENCHMARK(plain_copy_256mib)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stage 1 takes its input from the job's source path rather than from a work file, so the job
// names the big source here.
void encode_stage_1_256mib(benchmark::State& state) {
  BigFile& big = big_file();
  CipherJob job;
  job.active_key.key = bench_key();
  job.source_name = big.source;
  job.source_path = big.source;
  job.destination_name = "destino";
  job.destination_path = (big.dir / "destination.bin").string();
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  for (auto _ : state) {
    encode_stage(console, job, 1, StageTexts{}, big.first, big.second);
  }
  state.SetBytesProcessed(state.iterations() * kBigFileBytes);
}
BENCHMARK(encode_stage_1_256mib)->Unit(benchmark::kMillisecond)->UseRealTime();

// The destination is the first work file, so the source survives each pass. The confirmation's
// result goes straight to commit_destination, and the timing therefore covers the commit as well
// as the file pass.
void encode_stage_23_256mib(benchmark::State& state) {
  BigFile& big = big_file();
  CipherJob job;
  job.active_key.key = bench_key();
  job.destination_name = "destino";
  job.destination_path = big.first;
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  for (auto _ : state) {
    // The source stands in for the second work file; confirmation: itself.
    commit_destination(console, job.outcome,
                       run_confirmation_stage(
                           console, job, Direction::encoding,
                           std::optional<std::string>(big.source), big.source));
  }
  state.SetBytesProcessed(state.iterations() * kBigFileBytes);
}
BENCHMARK(encode_stage_23_256mib)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace tarvosen
