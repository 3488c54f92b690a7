// Test helpers for the stage tests: temporary directories, files as byte
// vectors, a job and a console over string streams, the frame's expected
// lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/test_support.h"
#include "stages/stage_job.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace block_test {

using Bytes = std::vector<std::uint8_t>;

using test_support::random_bytes;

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

// A fresh temporary directory removed at the end; files as byte vectors.
using TempDir = test_support::TempFolder;

inline void write_file(const std::string& name, const Bytes& bytes) {
  test_support::write_file(
      name, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                             bytes.size()));
}

inline Bytes read_file(const std::string& name) {
  return test_support::read_file_bytes(name);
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

// A stage's completion line: its text, " con ", the count, " bytes ".
inline std::string completion(std::string_view text, std::uint64_t count) {
  return "\n" + std::string(text) + " con " + std::to_string(count) +
         " bytes \n";
}

// The lost-byte warning of a stage whose output fell short by count bytes.
inline std::string lost(std::uint64_t count) {
  return "\n" + std::string(stages_texts::kLostBytesHeader) +
         "\nSE HAN PERDIDO " + std::to_string(count) +
         " BYTES. ESTA CODIFICACION TIENE QUE DESECHARLA";
}

// The reason line after that warning when the stage's input was already
// short (an earlier stage did not write its file whole).
inline std::string short_input_reason() {
  return "\n Motivo: " + std::string(stages_texts::kShortInputReason) + "\n";
}

}  // namespace block_test

}  // namespace tarvosen
