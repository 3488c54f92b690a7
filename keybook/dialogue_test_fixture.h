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

#ifndef _WIN32
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

inline std::string deleted_record() {
  return std::string(704, 'n') + '\0';
}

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

#ifndef _WIN32
// What a child process handed back.
struct ChildRun {
  std::string text;
  bool finished = false;  // ended normally within the time limit
};

// Runs work in a child process and returns the text it produced. With
// unprivileged, a child of root first becomes user and group 65534 without
// supplementary groups, so that a file of mode 0444, or a root-owned file,
// really cannot be written (root writes any file). The child is killed
// after the given seconds: a test of something that must never wait
// fails instead of hanging.
inline ChildRun run_in_child(const std::function<std::string()>& work,
                             bool unprivileged, unsigned seconds = 20) {
  ChildRun run;
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return run;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    return run;
  }
  if (child == 0) {
    ::close(pipe_ends[0]);
    ::alarm(seconds);
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
         ::setuid(65534) != 0)) {
      ::_exit(3);
    }
    const std::string text = work();
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t put =
          ::write(pipe_ends[1], text.data() + done, text.size() - done);
      if (put <= 0) ::_exit(4);
      done += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// A dialogue run in a child process (see run_in_child); the output, the
// unread input and the book name afterwards come back.
struct ChildDialogue {
  bool finished = false;
  std::string output, rest, book_name;
};

inline ChildDialogue child_dialogue(
    const std::string& input, ActiveKey& active,
    const std::function<void(Console&, ActiveKey&)>& dialogue,
    bool unprivileged) {
  static const std::string kSeparator = "\x01\x02\x03";
  const ChildRun child = run_in_child(
      [&] {
        const DialogueRun run =
            run_dialogue(input, [&](Console& c) { dialogue(c, active); });
        return run.output + kSeparator + run.rest + kSeparator +
               active.book_name;
      },
      unprivileged);
  ChildDialogue result;
  result.finished = child.finished;
  const std::size_t first = child.text.find(kSeparator);
  const std::size_t second =
      first == std::string::npos ? first : child.text.find(kSeparator, first + 3);
  if (second == std::string::npos) {
    result.finished = false;
    result.output = child.text;
    return result;
  }
  result.output = child.text.substr(0, first);
  result.rest = child.text.substr(first + 3, second - first - 3);
  result.book_name = child.text.substr(second + 3);
  return result;
}
#endif

}  // namespace dialogue_test
