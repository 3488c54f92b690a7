// Test support for the runs: an output that lets a test look at the disk
// while a run is under way, the key and the data of the batch runs over the
// memory file system. Used by tests only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <streambuf>
#include <string>
#include <utility>

#include "keybook/master_key.h"

namespace tarvosen {

// An output stream buffer that calls a hook with everything written so far
// after each write, so a test can look at the disk at a given moment.
class WatchedOutput : public std::streambuf {
 public:
  explicit WatchedOutput(std::function<void(const std::string&)> watch)
      : watch_(std::move(watch)) {}
  const std::string& text() const { return text_; }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    text_.append(data, static_cast<std::size_t>(size));
    watch_(text_);
    return size;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      text_.push_back(traits_type::to_char_type(c));
      watch_(text_);
    }
    return c;
  }

 private:
  std::string text_;
  std::function<void(const std::string&)> watch_;
};

// Reproducible bytes of every value, different for each seed.
inline std::string pattern_bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Record 1 of 1 of the book "libro.key": a key of that name in which every
// stage transforms (ten user keys, a fattening and a disorder number).
inline ActiveKey sample_active_key(const std::string& name) {
  ActiveKey active;
  active.book_name = "libro.key";
  active.record_number = 1;
  active.record_count = 1;
  MasterKey& key = active.key;
  key.name = name;
  for (int k = 1; k <= 10; ++k) {
    user_key(key, k) = "clave numero " + std::to_string(k);
  }
  key.fattening = 56789.12345;
  key.disorder = 3.14;
  key.disorder_point = 1;
  return active;
}

}  // namespace tarvosen
