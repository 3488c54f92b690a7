// Shared helpers of the shell tests: the program run over in-memory
// consoles, and a book of one record.
#pragma once

#include <cstddef>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "keybook/key_record.h"
#include "keybook/master_key.h"
#include "shell/shell.h"

namespace tarvosen {

namespace shell_test {

struct Outcome {
  int code = -1;
  std::string out;
  std::string rest;    // input left unread
  std::string errors;  // what a strict run wrote on its errors stream
};

// The program with these parameters and typed input; the executable path is
// empty, so the self-check reports an unreadable file.
inline Outcome run(const std::vector<std::string>& parameters,
                   const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream errors;
  Console console = make_console(in, out);
  console.errors = &errors;
  Outcome outcome;
  outcome.code = run_program(console, parameters, "");
  outcome.out = out.str();
  outcome.errors = errors.str();
  in.clear();
  outcome.rest.assign(std::istreambuf_iterator<char>(in),
                      std::istreambuf_iterator<char>());
  return outcome;
}

inline std::size_t occurrences(const std::string& text,
                               const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

// A book with one valid record (name "Prueba") and, if wanted, a deleted one.
inline std::string one_record(const std::string& name) {
  std::ostringstream sink;
  std::istringstream none;
  Console console = make_console(none, sink);
  MasterKey key;
  key.name = name;
  key.key1 = "primera clave";
  key.key10 = "ultima";
  key.fattening = 123;
  key.disorder = 3.14;
  return std::string(record_image(console, key));
}

}  // namespace shell_test

}  // namespace tarvosen
