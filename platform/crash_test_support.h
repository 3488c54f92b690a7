// Crash tests over the memory file system: an operation is run once per step
// it takes on the disk (every creation, write, cut, sync, rename, deletion
// and folder sync), each time on a disk laid out afresh, and what a crash
// after that step would leave is handed to the test's check. Each step is
// crashed as many times as there are keepings: the changes not synced all
// dropped, all kept, or each kept or dropped by a draw of its own (a draw
// seeded by the step, so every step sees another mix). Used by tests only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include "platform/memory_file_system.h"

namespace tarvosen {

namespace crash_test {

// The regular files a crash leaves, by name, with their content.
using Files = std::map<std::string, std::string>;

// What a crash left of one name: nothing when the name is gone.
inline std::optional<std::string> left_of(const Files& files,
                                          const std::string& name) {
  const auto found = files.find(name);
  if (found == files.end()) return std::nullopt;
  return found->second;
}

// One crash of a sweep: after which step (counted from 1), and what it kept
// of the changes not synced.
struct CrashPoint {
  std::int64_t step = 0;
  UnsyncedKept keeps = UnsyncedKept::none;
};

// "after step 12, keeping each change not synced by a draw"
inline std::string describe(const CrashPoint& point) {
  const char* keeping = point.keeps == UnsyncedKept::none ? "dropping"
                        : point.keeps == UnsyncedKept::all
                            ? "keeping"
                            : "keeping by a draw";
  return "after step " + std::to_string(point.step) + ", " + keeping +
         " the changes not synced";
}

// Lays out the disk, runs the operation with a crash point at every step in
// turn, and calls check with each point and what a crash there would leave.
// Returns the steps the operation took.
inline std::int64_t crash_after_every_step(
    const std::function<void(MemoryFileSystem&)>& lay_out,
    const std::function<void(MemoryFileSystem&)>& operation,
    const std::function<void(const CrashPoint&, const Files&)>& check,
    std::initializer_list<UnsyncedKept> keepings = {UnsyncedKept::none,
                                                    UnsyncedKept::drawn}) {
  for (std::int64_t step = 1;; ++step) {
    for (const UnsyncedKept keeps : keepings) {
      MemoryFileSystem memory;
      const ScopedFileSystem in_place(memory);
      lay_out(memory);
      memory.crash_step = step;
      memory.crash_keeps = keeps;
      memory.crash_draw = static_cast<std::uint64_t>(step);
      operation(memory);
      if (!memory.crash_image) return step - 1;
      check({step, keeps}, *memory.crash_image);
    }
  }
}

}  // namespace crash_test

}  // namespace tarvosen
