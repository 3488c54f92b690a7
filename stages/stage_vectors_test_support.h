// The stage vectors of stages/testdata/: one file per stage, each case a
// key, its texts, the clock, a confirmation file, an input and the output
// that encoding the input gives. This header reads and writes that plain
// text form (described in stages/testdata/README.md) and runs one stage in
// either direction on the memory file system. Used only by the vector test
// and by the program that wrote the files.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/console.h"
#include "keybook/master_key.h"
#include "platform/memory_file_system.h"
#include "stages/stage_job.h"
#include "stages/stages.h"

namespace tarvosen {

namespace stage_vectors {

using Bytes = std::vector<unsigned char>;

struct StageVector {
  std::string title;
  MasterKey key;
  // Key texts A, B, C of stages 1 to 10; absent: the built-in text.
  StageTexts texts;
  // The clock the fattening stage seeds its filler from (seconds).
  std::int64_t clock = 1000000000;
  // The confirmation file's bytes for stage 23; absent: no confirmation
  // file, the data is copied unchanged.
  std::optional<Bytes> confirmation;
  Bytes input;
  Bytes output;
};

// What a stage's vectors hold besides the user keys and the two numbers.
inline int text_slots(int stage) {
  if (stage >= 1 && stage <= 8) return 1;
  if (stage == 9 || stage == 10) return 3;
  return 0;
}
inline bool reads_sign_and_point(int stage) {
  return stage == 11 || stage == 12;
}
inline bool reads_clock(int stage) { return stage == 11; }
inline bool reads_confirmation(int stage) { return stage == 23; }

// ---- Writing.

// A text in double quotes: printable ASCII as it is, '"' and '\' escaped,
// every other byte as \xHH.
inline std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    }
  }
  out += '"';
  return out;
}

// "field N bytes", then the bytes in hexadecimal, 16 a line, each line
// indented by two blanks.
inline std::string hex_field(std::string_view field, const Bytes& bytes) {
  std::string out = std::string(field) + " " + std::to_string(bytes.size()) +
                    (bytes.size() == 1 ? " byte\n" : " bytes\n");
  for (std::size_t i = 0; i < bytes.size(); i += 16) {
    out += " ";
    for (std::size_t k = i; k < bytes.size() && k < i + 16; ++k) {
      char pair[4];
      std::snprintf(pair, sizeof pair, " %02X", bytes[k]);
      out += pair;
    }
    out += '\n';
  }
  return out;
}

inline std::string number_text(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

inline const char* const kSlotNames[3] = {"text-a", "text-b", "text-c"};

inline std::string format_vector(int stage, const StageVector& v) {
  std::string out = "vector " + v.title + "\n";
  out += "name " + quoted_text(v.key.name) + "\n";
  for (int k = 1; k <= 10; ++k) {
    out += "key" + std::to_string(k) + (k < 10 ? "  " : " ") +
           quoted_text(user_key(v.key, k)) + "\n";
  }
  out += "fattening " + number_text(v.key.fattening) + "\n";
  out += "disorder " + number_text(v.key.disorder) + "\n";
  if (reads_sign_and_point(stage)) {
    out += "sign " + std::to_string(v.key.disorder_sign) + "\n";
    out += "point " + std::to_string(v.key.disorder_point) + "\n";
  }
  for (int slot = 0; slot < text_slots(stage); ++slot) {
    const auto& text = v.texts[static_cast<std::size_t>(slot)];
    out += std::string(kSlotNames[slot]) + " " +
           (text ? quoted_text(*text) : std::string("builtin")) + "\n";
  }
  if (reads_clock(stage)) out += "clock " + std::to_string(v.clock) + "\n";
  if (reads_confirmation(stage)) {
    out += v.confirmation ? hex_field("confirmation", *v.confirmation)
                          : std::string("confirmation none\n");
  }
  out += hex_field("input", v.input);
  out += hex_field("output", v.output);
  out += "end\n";
  return out;
}

// ---- Reading.

struct ParseState {
  std::vector<std::string> lines;
  std::size_t next = 0;
  std::string error;

  bool fail(const std::string& what) {
    if (error.empty()) {
      error = "line " + std::to_string(next) + ": " + what;
    }
    return false;
  }
};

inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// (Into a std::string, or into a key's own text.)
template <class Text>
bool parse_quoted(ParseState& state, std::string_view text, Text& out) {
  out.clear();
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
    return state.fail("a text in double quotes expected");
  }
  text = text.substr(1, text.size() - 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return state.fail("an unescaped quote inside a text");
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 1 >= text.size()) return state.fail("a text ends in a backslash");
    const char e = text[++i];
    if (e == '\\' || e == '"') {
      out += e;
    } else if (e == 'x' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
               hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 +
                               hex_digit(text[i + 2]));
      i += 2;
    } else {
      return state.fail("an unknown escape in a text");
    }
  }
  return true;
}

template <typename Number>
bool parse_number(ParseState& state, std::string_view text, Number& value) {
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return state.fail("a number expected: " + std::string(text));
  }
  return true;
}

// The count of "N bytes" (or "1 byte"), then the indented lines of bytes.
inline bool parse_hex_field(ParseState& state, std::string_view rest,
                            Bytes& bytes) {
  bytes.clear();
  const std::size_t blank = rest.find(' ');
  std::size_t count = 0;
  if (blank == std::string_view::npos ||
      !parse_number(state, rest.substr(0, blank), count)) {
    return state.fail("a byte count expected");
  }
  const std::string_view unit = rest.substr(blank + 1);
  if (unit != (count == 1 ? "byte" : "bytes")) {
    return state.fail("'bytes' expected after the count");
  }
  while (state.next < state.lines.size() &&
         state.lines[state.next].rfind("  ", 0) == 0) {
    const std::string& line = state.lines[state.next++];
    std::istringstream words(line);
    for (std::string pair; words >> pair;) {
      if (pair.size() != 2 || hex_digit(pair[0]) < 0 ||
          hex_digit(pair[1]) < 0) {
        return state.fail("a byte in two hexadecimal digits expected");
      }
      bytes.push_back(static_cast<unsigned char>(hex_digit(pair[0]) * 16 +
                                                 hex_digit(pair[1])));
    }
  }
  if (bytes.size() != count) {
    return state.fail("the count says " + std::to_string(count) +
                      " bytes, the lines hold " + std::to_string(bytes.size()));
  }
  return true;
}

// One field line of a vector; false on an error.
inline bool parse_field(ParseState& state, int stage, std::string_view field,
                        std::string_view rest, StageVector& v,
                        std::vector<std::string>& seen) {
  for (const std::string& name : seen) {
    if (name == field) return state.fail("a field given twice");
  }
  seen.emplace_back(field);
  if (field == "name") return parse_quoted(state, rest, v.key.name);
  for (int k = 1; k <= 10; ++k) {
    if (field == "key" + std::to_string(k)) {
      return parse_quoted(state, rest, user_key(v.key, k));
    }
  }
  if (field == "fattening") {
    return parse_number(state, rest, v.key.fattening);
  }
  if (field == "disorder") return parse_number(state, rest, v.key.disorder);
  if (reads_sign_and_point(stage) && field == "sign") {
    return parse_number(state, rest, v.key.disorder_sign);
  }
  if (reads_sign_and_point(stage) && field == "point") {
    return parse_number(state, rest, v.key.disorder_point);
  }
  for (int slot = 0; slot < text_slots(stage); ++slot) {
    if (field != kSlotNames[slot]) continue;
    auto& text = v.texts[static_cast<std::size_t>(slot)];
    if (rest == "builtin") {
      text.reset();
      return true;
    }
    text.emplace();
    return parse_quoted(state, rest, *text);
  }
  if (reads_clock(stage) && field == "clock") {
    return parse_number(state, rest, v.clock);
  }
  if (reads_confirmation(stage) && field == "confirmation") {
    if (rest == "none") {
      v.confirmation.reset();
      return true;
    }
    v.confirmation.emplace();
    return parse_hex_field(state, rest, *v.confirmation);
  }
  if (field == "input") return parse_hex_field(state, rest, v.input);
  if (field == "output") return parse_hex_field(state, rest, v.output);
  return state.fail("an unknown field for stage " + std::to_string(stage) +
                    ": " + std::string(field));
}

// Reads a vector file: "stage N" first, then vectors, each from "vector
// TITLE" to "end" with every field its stage reads. Comment lines begin
// with '#'. False with the error's line when the file does not hold that.
inline bool parse_vectors(const std::string& text, int& stage,
                          std::vector<StageVector>& vectors,
                          std::string& error) {
  ParseState state;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) state.lines.push_back(line);
  stage = 0;
  vectors.clear();
  std::optional<StageVector> open;
  std::vector<std::string> seen;
  bool ok = true;
  while (ok && state.next < state.lines.size()) {
    const std::string_view line = state.lines[state.next++];
    if (line.empty() || line.front() == '#') continue;
    const std::size_t blank = line.find(' ');
    const std::string_view field = line.substr(0, blank);
    // The value after the blanks that follow the field's name.
    std::string_view rest = blank == std::string_view::npos
                                ? std::string_view()
                                : line.substr(blank + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (stage == 0) {
      ok = field == "stage"
               ? parse_number(state, rest, stage) && stage >= 1 && stage <= 23
               : state.fail("'stage N' expected first");
      if (ok && stage == 0) ok = state.fail("a stage from 1 to 23 expected");
    } else if (!open) {
      if (field != "vector" || rest.empty()) {
        ok = state.fail("'vector TITLE' expected");
      } else {
        open.emplace();
        open->title = std::string(rest);
        seen.clear();
      }
    } else if (field == "end") {
      // Every field the stage reads must be there.
      std::size_t wanted =
          1 + 10 + 2 + 2 + (reads_sign_and_point(stage) ? 2 : 0) +
          static_cast<std::size_t>(text_slots(stage)) +
          (reads_clock(stage) ? 1 : 0) + (reads_confirmation(stage) ? 1 : 0);
      if (seen.size() != wanted) {
        ok = state.fail("vector '" + open->title + "' lacks a field");
      } else {
        vectors.push_back(*open);
        open.reset();
      }
    } else {
      ok = parse_field(state, stage, field, rest, *open, seen);
    }
  }
  if (ok && open) ok = state.fail("the last vector has no 'end'");
  if (ok && stage == 0) ok = state.fail("no 'stage N' line");
  error = state.error;
  return ok;
}

// ---- Running a stage.

// The clock of the stage run under way (the stages take a plain function).
inline std::int64_t g_vector_clock = 0;
inline std::int64_t vector_clock() { return g_vector_clock; }

constexpr const char* kSource = "fuente.bin";
constexpr const char* kDestination = "destino.bin";
constexpr const char* kFirst = "qvt01.qvt";
constexpr const char* kSecond = "qvt02.qvt";
constexpr const char* kConfirmation = "confirma.bin";

// Where a stage reads and writes in a run: encoding moves the data from
// the source through the two work files to the destination, decoding back.
struct Roles {
  const char* input;
  const char* output;
};
inline Roles stage_roles(int stage, Direction direction) {
  if (direction == Direction::encoding) {
    if (stage == 1) return {kSource, kFirst};
    if (stage == 23) return {kSecond, kDestination};
    return stage % 2 == 0 ? Roles{kFirst, kSecond} : Roles{kSecond, kFirst};
  }
  if (stage == 1) return {kFirst, kDestination};
  if (stage == 23) return {kSource, kSecond};
  return stage % 2 == 0 ? Roles{kSecond, kFirst} : Roles{kFirst, kSecond};
}

inline std::string as_text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

struct StageRun {
  Bytes output;
  std::string messages;  // what the stage wrote on the console
  bool written = false;  // the output file was there afterwards
};

// Runs the vector's stage in the direction on data, in a memory file
// system of its own holding only the stage's input (and the confirmation
// file); an output the stage must find already there is there, empty.
inline StageRun run_vector_stage(int stage, Direction direction,
                                 const StageVector& v, const Bytes& data) {
  MemoryFileSystem memory;
  const ScopedFileSystem in_place(memory);
  const Roles roles = stage_roles(stage, direction);
  put_file(memory, roles.input, as_text(data));
  if (roles.output != std::string(kDestination)) {
    put_file(memory, roles.output, "");
  }
  if (v.confirmation) put_file(memory, kConfirmation, as_text(*v.confirmation));

  CipherJob job;
  job.active_key.key = v.key;
  job.source_name = kSource;
  job.source_path = kSource;
  job.destination_name = kDestination;
  job.destination_path = kDestination;
  job.input_size = data.size();
  g_vector_clock = v.clock;
  job.clock = vector_clock;

  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  if (stage == 23) {
    const std::optional<std::string> confirmation =
        v.confirmation ? std::optional<std::string>(kConfirmation)
                       : std::nullopt;
    commit_destination(
        console, job.outcome,
        run_confirmation_stage(console, job, direction, confirmation, kSecond));
  } else if (direction == Direction::encoding) {
    encode_stage(console, job, stage, v.texts, kFirst, kSecond);
  } else {
    commit_destination(
        console, job.outcome,
        decode_stage(console, job, stage, v.texts, kFirst, kSecond));
  }
  StageRun run;
  run.messages = out.str();
  const std::optional<std::string> content = file_content(memory, roles.output);
  run.written = content.has_value();
  if (content) run.output.assign(content->begin(), content->end());
  return run;
}

}  // namespace stage_vectors

}  // namespace tarvosen
