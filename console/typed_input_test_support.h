// A console over typed input given as a string, for the readers' tests:
// what the dialogue wrote, and what it left of the input.
#pragma once

#include <iterator>
#include <sstream>
#include <string>

#include "console/console.h"

namespace tarvosen {

struct Typed {
  std::istringstream in;
  std::ostringstream out;
  Console console;
  explicit Typed(const std::string& input) : in(input) {
    console = make_console(in, out);
  }
  // The input no reader took.
  std::string rest() {
    in.clear();
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }
};

}  // namespace tarvosen
