// Test support for the runs: an output that lets a test look at the disk
// while a run is under way. Used by tests only.
#pragma once

#include <functional>
#include <streambuf>
#include <string>
#include <utility>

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
