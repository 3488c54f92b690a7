// Benchmarks of the fattening, disorder and column-block stages: the
// in-memory engines, and the file stages over a 256 MiB file against a plain
// buffered copy of the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "stages/block_engines.h"
#include "stages/stage_families.h"
#include "stages/stages.h"

namespace tarvosen {

namespace {

// The seed is fixed, so each call with the same size returns the same bytes and timings from
// separate runs compare like with like. Each 64-bit draw gives one byte, its low eight bits.
std::vector<std::uint8_t> random_data(std::size_t size) {
  std::mt19937_64 engine(42);
  std::vector<std::uint8_t> data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(engine());
  return data;
}

constexpr std::size_t kMemorySize = std::size_t{16} << 20;
const char kBenchKey[] = "Una clave de prueba, 2024!";

// The argument is the stage number, which column_member turns into the engine's own selector.
// Input and output are separate buffers and the input is const, so each pass transforms the same
// 16 MiB. The whole column_transform call is timed, set-up included, but over this size the set-up
// weighs little.
void BM_ColumnBlockTransform(benchmark::State& state) {
  const int stage = static_cast<int>(state.range(0));
  const std::vector<std::uint8_t> in = random_data(kMemorySize);
  std::vector<std::uint8_t> out(in.size());
  for (auto _ : state) {
    column_transform(column_member(stage), kBenchKey, Direction::encoding,
                     in.data(), out.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  // Bytes over all passes, from which the library derives a rate. The size is cast to a signed
  // type because the counter is a signed 64-bit number.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.size()));
}
// DenseRange includes both ends, so this registers ten runs, one for each stage from 13 to 22.
BENCHMARK(BM_ColumnBlockTransform)->DenseRange(13, 22);

// One whole call on a short file: the set-up (column table, additive
// sequences) dominates.
void BM_ColumnBlockShortFile(benchmark::State& state) {
  const std::vector<std::uint8_t> in =
      random_data(static_cast<std::size_t>(state.range(0)));
  std::vector<std::uint8_t> out(in.size());
  // Nothing is carried from one pass to the next: each one repeats the full call, so its set-up is
  // paid every time and spread over only 256 to 65536 bytes.
  for (auto _ : state) {
    column_transform(column_member(22), kBenchKey, Direction::encoding,
                     in.data(), out.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.size()));
}
BENCHMARK(BM_ColumnBlockShortFile)->Arg(256)->Arg(4096)->Arg(65536);

// The plan is built before the loop, so only the transform itself is timed. This differs from the
// column benchmarks, whose set-up falls inside the timed call.
void BM_DisorderTransform(benchmark::State& state) {
  const std::vector<std::uint8_t> in = random_data(kMemorySize);
  std::vector<std::uint8_t> out(in.size());
  // 300-byte blocks, or 12-byte blocks.
  const DisorderPlan plan =
      state.range(0) == 0
          ? disorder_plan("1234567890", 0, 1, in.size(), Direction::encoding)
          : disorder_plan("1234567890", 1, -1, in.size(), Direction::encoding);
  for (auto _ : state) {
    disorder_transform(in.data(), out.data(), in.size(), plan);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.size()));
}
BENCHMARK(BM_DisorderTransform)->Arg(0)->Arg(1);

void BM_Fattening(benchmark::State& state) {
  const std::vector<std::uint8_t> in = random_data(kMemorySize);
  // Block 10 with 3 fillers, or block 216 with 9 fillers.
  const FatteningPlan plan = state.range(0) == 0
                                 ? fattening_plan("3111170000", 0, 1)
                                 : fattening_plan("9322200000", 0, 1);
  std::vector<std::uint8_t> out;
  // The room is taken before timing starts. As long as the output stays within twice the input, no
  // pass has to reallocate.
  out.reserve(in.size() * 2);
  for (auto _ : state) {
    // A new encoder is started on each pass, so no pass goes on from the position where the last
    // one stopped.
    FatteningEncoder encoder;
    start_fattening(encoder, plan, 1000000000);
    // clear() empties the vector but keeps its capacity, which is what lets the reservation above
    // serve all passes.
    out.clear();
    fatten(encoder, in.data(), in.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  // The rate counts bytes read, not the larger number of bytes produced.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.size()));
}
BENCHMARK(BM_Fattening)->Arg(0)->Arg(1);

// ---- Whole stages over a 256 MiB file.

constexpr std::size_t kFileSize = std::size_t{256} << 20;

// Owns a temporary folder with two files of 256 MiB each, written on construction and deleted with
// the folder on destruction. Both are filled in advance, so the file benchmarks find an input and
// an output of full size from the first pass.
struct BenchFiles {
  std::filesystem::path dir;
  std::string first, second;
  BenchFiles() {
    dir = std::filesystem::temp_directory_path() / "tarvosen_blocks_bench";
    std::filesystem::create_directories(dir);
    first = (dir / "qvt01.qvt").string();
    second = (dir / "qvt02.qvt").string();
    // One generator runs on through both files: their contents are the same in every run of the
    // program but differ from each other.
    std::mt19937_64 engine(7);
    std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
    for (const std::string& name : {first, second}) {
      std::FILE* file = std::fopen(name.c_str(), "wb");
      // The chunk is 1 MiB and kFileSize a multiple of it, so 256 rounds end exactly at the
      // intended length. A chunk size that does not divide kFileSize would overshoot it.
      for (std::size_t done = 0; done < kFileSize; done += chunk.size()) {
        for (auto& b : chunk) b = static_cast<std::uint8_t>(engine());
        std::fwrite(chunk.data(), 1, chunk.size(), file);
      }
      std::fclose(file);
    }
  }
  ~BenchFiles() {
    // With an error code, remove_all reports a file system failure there instead of throwing, and
    // an exception leaving a destructor would end the program.
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }
};

// The files are made on the first call and shared by the later ones, so a run filtered to the
// in-memory benchmarks never writes them. Callers fetch them before their timed loop, which keeps
// the creation out of the figures.
BenchFiles& bench_files() {
  static BenchFiles files;
  return files;
}

CipherJob bench_job() {
  CipherJob job;
  job.source_name = job.destination_name = "bench";
  job.source_path = job.destination_path = "bench";
  MasterKey& key = job.active_key.key;
  // User keys are numbered from 1 to 10, not from 0.
  for (int k = 1; k <= 10; ++k) user_key(key, k) = kBenchKey;
  key.fattening = 9.3222;  // block 216, 9 fillers
  key.disorder = 1.23456789;
  key.disorder_point = 1;
  return job;
}

// A plain buffered copy of the first file to the second, 1 MiB at a time.
void BM_FilePlainCopy(benchmark::State& state) {
  // The files are opened and closed inside the loop, so that cost is part of the baseline. The
  // inner loop ends when read_fully returns 0, and a short last piece is written with its own
  // length.
  BenchFiles& files = bench_files();
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  for (auto _ : state) {
    std::FILE* in = open_for_reading(files.first);
    std::FILE* out = open_for_writing(files.second);
    std::size_t got;
    while ((got = read_fully(in, buffer.data(), buffer.size())) > 0) {
      if (!write_fully(out, buffer.data(), got)) {
        state.SkipWithError("the copy could not be written");
        // Leaves only the reading loop, so both files are still closed below.
        break;
      }
    }
    std::fclose(in);
    std::fclose(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kFileSize));
}
// Three passes are fixed, instead of letting the library choose a count by elapsed time, because
// each one moves 256 MiB.
BENCHMARK(BM_FilePlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FileStage(benchmark::State& state) {
  BenchFiles& files = bench_files();
  const int stage = static_cast<int>(state.range(0));
  CipherJob job = bench_job();
  // The input stream is empty and the output is collected in memory, so no typing or terminal
  // speed enters the timing.
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  for (auto _ : state) {
    if (stage == 11) {
      // Decoding 11 reads the first work file: a stage over the same input.
      decode_stage(console, job, 11, StageTexts{}, files.first, files.second);
    } else if (stage == 12) {
      encode_stage(console, job, 12, StageTexts{}, files.first, files.second);
    } else {
      encode_stage(console, job, stage, StageTexts{}, files.first,
                   files.second);
    }
    // Drops the messages of this pass, so that the collected text does not grow from one pass to
    // the next.
    out.str("");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_FileStage)
    ->Arg(11)
    ->Arg(12)
    ->Arg(14)
    ->Arg(18)
    ->Arg(22)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Disorder blocks of 11.7 MB (point 99, digits 9999999999): every block is
// copied with positioned reads, never held in memory.
void BM_FileDisorderLargeBlocks(benchmark::State& state) {
  // Differs from stage 12 in BM_FileStage only in the two disorder values, so the two results show
  // the effect of the block size. At 11.7 MB a block, a pass over 256 MiB meets about 23 blocks.
  BenchFiles& files = bench_files();
  CipherJob job = bench_job();
  job.active_key.key.disorder = 9.999999999;
  job.active_key.key.disorder_point = 99;
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  for (auto _ : state) {
    encode_stage(console, job, 12, StageTexts{}, files.first, files.second);
    out.str("");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_FileDisorderLargeBlocks)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Encoding 11 grows its output, so it is timed on its own file pair.
void BM_FileFattening(benchmark::State& state) {
  BenchFiles& files = bench_files();
  CipherJob job = bench_job();
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  const std::string copy = files.first + ".in";
  // Copied before timing starts. Overwriting is allowed so that a copy left by an earlier call
  // does not make this one throw.
  std::filesystem::copy_file(files.first, copy,
                             std::filesystem::copy_options::overwrite_existing);
  for (auto _ : state) {
    // The order of the paths is the reverse of the other file benchmarks: here the output is
    // files.second and the input is the copy, which leaves files.first as it was for benchmarks
    // that run later.
    encode_stage(console, job, 11, StageTexts{}, files.second, copy);
    out.str("");
  }
  std::filesystem::remove(copy);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_FileFattening)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace tarvosen
