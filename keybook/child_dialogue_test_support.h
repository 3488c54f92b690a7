// Key-book dialogues run in a child process, as an unprivileged user where
// wanted: for the tests of read-only books and of names that must never be
// waited on. POSIX only: included by *_posix_test.cc files alone.
#pragma once

#include <functional>
#include <string>

#include "keybook/dialogue_test_fixture.h"
#include "keybook/master_key.h"
#include "platform/unprivileged_test_support.h"

namespace tarvosen {

namespace dialogue_test {

// A child that runs longer is killed, and its test fails instead of hanging.
inline constexpr unsigned kChildSeconds = 20;

// A dialogue run in a child process (see test_support::run_in_child),
// killed after kChildSeconds; the output, the unread input and the book
// name afterwards come back.
struct ChildDialogue {
  bool finished = false;
  std::string output, rest, book_name;
};

inline ChildDialogue child_dialogue(
    const std::string& input, ActiveKey& active,
    const std::function<void(Console&, ActiveKey&)>& dialogue,
    bool unprivileged) {
  static const std::string kSeparator = "\x01\x02\x03";
  const test_support::ChildRun child = test_support::run_in_child(
      [&] {
        const DialogueRun run =
            run_dialogue(input, [&](Console& c) { dialogue(c, active); });
        return run.output + kSeparator + run.rest + kSeparator +
               active.book_name;
      },
      unprivileged, kChildSeconds);
  ChildDialogue result;
  result.finished = child.finished;
  const std::size_t first = child.text.find(kSeparator);
  const std::size_t second = first == std::string::npos
                                 ? first
                                 : child.text.find(kSeparator, first + 3);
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

}  // namespace dialogue_test

}  // namespace tarvosen
