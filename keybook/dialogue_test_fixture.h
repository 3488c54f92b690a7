// Shared helpers of the key-book dialogue tests: a fresh temporary folder,
// dialogues run over in-memory consoles, and books built byte by byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "keybook/master_key.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace dialogue_test {

// A fresh temporary folder removed at the end; whole-file reads and writes.
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// The outcome of one dialogue run over typed input.
struct DialogueRun {
  std::string output;
  std::string rest;  // the input that the dialogue left unread
  bool ended = false;
};

inline DialogueRun run_dialogue(const std::string& input,
                                const std::function<void(Console&)>& dialogue) {
  std::istringstream in(input);
  std::ostringstream out;
  Console console = make_console(in, out);
  dialogue(console);
  DialogueRun run;
  run.output = out.str();
  run.ended = console.ended;
  in.clear();
  run.rest.assign(std::istreambuf_iterator<char>(in),
                  std::istreambuf_iterator<char>());
  return run;
}

// A text field as stored: the characters, a zero byte, '_' to the length.
inline std::string text_field(const std::string& text, std::size_t length) {
  std::string field = text;
  field.push_back('\0');
  field.append(length - field.size(), '_');
  return field;
}

// The stored image of a key with the given name and keys "<name>-k1" ..,
// fattening 123 and disorder 3.14, built independently of the program.
inline std::string stored_record(const std::string& name) {
  std::string image = text_field(name, 20);
  for (int k = 1; k <= 10; ++k) {
    image += text_field(name + "-k" + std::to_string(k), 65);
  }
  image += std::string("1230000000") + '\0' + ",,,,";
  image += std::string("3140000000.01") + '\0' + "------";
  return image;
}

inline std::string deleted_record() { return std::string(704, 'n') + '\0'; }

// The typed answers for enter_key_fields giving stored_record(name).
inline std::string typed_fields(const std::string& name) {
  std::string input = name + "\n";
  for (int k = 1; k <= 10; ++k) {
    input += name + "-k" + std::to_string(k) + "\n";
  }
  input += "123\n3.14\n";
  return input;
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The key book's tests put this stand-in judge in place for their scope: a
// key encrypts nothing when every stage of 1 .. 22 takes its plain copy.
// (The stages' own judge, which also asks their arithmetic, is tested
// beside the stages; the dialogues only ask a judge and show its verdict.)
inline bool every_stage_copies(const MasterKey& key) {
  for (int stage = 1; stage <= 22; ++stage) {
    if (!stage_is_plain_copy(key, stage)) return false;
  }
  return true;
}
struct StandInJudge {
  StandInJudge() { use_key_judge(every_stage_copies); }
  ~StandInJudge() { use_key_judge(nullptr); }
  StandInJudge(const StandInJudge&) = delete;
  StandInJudge& operator=(const StandInJudge&) = delete;
};

}  // namespace dialogue_test

}  // namespace tarvosen
