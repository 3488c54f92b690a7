// Test helpers for the fattening, disorder and column-block stage tests:
// temporary directories, files as byte vectors, a job and a console over
// string streams.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "pipeline/cipher_job.h"

namespace block_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes random_bytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(engine());
  return bytes;
}

// 0, 1, 2, ... wrapping at 256.
inline Bytes counting_bytes(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i);
  }
  return bytes;
}

inline std::string hex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// FNV-1a, 64 bits: a short fingerprint for golden outputs.
inline std::uint64_t fingerprint(const Bytes& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::random_device device;
    const std::string name = "tarvosen_blocks_" + std::to_string(device()) +
                             "_" + std::to_string(device());
    path = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

inline void write_file(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
}

inline std::int64_t fixed_clock() { return 1000000000; }

// Two work files in a fresh directory, a job naming a source and a
// destination, and a console over string streams.
struct StageRig {
  TempDir dir;
  std::string first;
  std::string second;
  CipherJob job;
  std::istringstream in;
  std::ostringstream out;
  Console console;

  StageRig() {
    first = (dir.path / "qvt01.qvt").string();
    second = (dir.path / "qvt02.qvt").string();
    job.source_name = "origen.bin";
    job.source_path = "origen.bin";
    job.destination_name = "destino.bin";
    job.destination_path = "destino.bin";
    job.clock = fixed_clock;
    console = make_console(in, out);
  }
  // What the console received since the last call.
  std::string take_output() {
    std::string text = out.str();
    out.str("");
    return text;
  }
};

// The progress line with the rig's names.
inline std::string progress_line(const std::string& lead) {
  return "\n" + lead + "origen.bin en el Destino destino.bin\n";
}

}  // namespace block_test
