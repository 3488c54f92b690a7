// Whole encoding and decoding runs crashed after every step they take on the
// disk, in place and onto another file, over the memory file system: the
// destination a crash leaves is its earlier content or the whole new one,
// the new one once the run is done (encoding: its last line written), and
// the earlier one throughout a run that fails; the source of a run onto
// another file is never touched; and the plain text is on no file but
// those the run may leave it in (its source when encoding, its destination
// when decoding; none once encoding in place is done).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "console/console.h"
#include "pipeline/batch_mode.h"
#include "pipeline/run_test_support.h"
#include "pipeline/work_files.h"
#include "platform/crash_test_support.h"
#include "platform/memory_file_system.h"

namespace tarvosen {

namespace {

using crash_test::CrashPoint;
using crash_test::Files;
using crash_test::left_of;

// Small, so that every step of a run can be crashed quickly, yet more than
// a stream's buffer: a stage's output reaches the disk in two writes, and a
// crash may keep one of them without the other.
constexpr std::size_t kPlainSize = 10000;
constexpr std::size_t kChunk = 16;

// One batch run over the memory file system in place, the work files beside
// the destination; last_line_step: the steps taken when it wrote its last
// output.
void batch_run(MemoryFileSystem& memory, const std::string& direction,
               const std::string& source, const std::string& destination,
               std::int64_t& last_line_step) {
  WatchedOutput watched(
      [&](const std::string&) { last_line_step = memory.steps; });
  std::ostream out(&watched);
  std::istringstream in;
  Console console = make_console(in, out);
  ActiveKey active = sample_active_key("Choque");
  // Blocks of 11 bytes, each followed by 3 filler bytes: decoding cuts the
  // tails of its work files.
  active.key.fattening = 32111.11111;
  const WorkFiles work{"qvt01.qvt", "qvt02.qvt"};
  EXPECT_EQ(
      batch_mode(console, active,
                 {"libro.key", "1", direction, source, destination}, work),
      direction == "c" ? 4 : 3);
}

// Does text hold a piece of the plain text (any kChunk bytes of it that
// start at a multiple of kChunk)?
bool holds_plain_text(const std::unordered_set<std::string_view>& pieces,
                      std::string_view text) {
  for (std::size_t at = 0; at + kChunk <= text.size(); ++at) {
    if (pieces.count(text.substr(at, kChunk)) != 0) return true;
  }
  return false;
}

class WholeRunCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plain_ = pattern_bytes(kPlainSize, 11);
    for (std::size_t at = 0; at + kChunk <= plain_.size(); at += kChunk) {
      pieces_.insert(std::string_view(plain_).substr(at, kChunk));
    }
    MemoryFileSystem memory;
    const ScopedFileSystem in_place(memory);
    put_file(memory, "claro.bin", plain_);
    std::int64_t ignored = 0;
    batch_run(memory, "c", "claro.bin", "cifrado.bin", ignored);
    encoded_ = file_content(memory, "cifrado.bin").value_or("");
  }

  // One run of the sweep: its direction, its files, the destination before
  // it (none: no such file), and the write that fails (0: none).
  struct Sweep {
    const char* what;
    bool encoding;
    const char* source;
    const char* destination;
    std::optional<std::string> earlier;
    std::int64_t failing_write = 0;
  };

  // Crashes the run after every step and checks each image.
  void crash_sweep(const Sweep& c) {
    SCOPED_TRACE(c.what);
    const bool in_place = std::string(c.source) == c.destination;
    const bool fails = c.failing_write > 0;
    const std::string& input = c.encoding ? plain_ : encoded_;
    // The filler bytes come from the clock: each encoding run's result is
    // its own, as long as any other.
    std::string result = c.encoding ? encoded_ : plain_;
    const std::optional<std::string> old_content =
        in_place ? std::optional<std::string>(input) : c.earlier;
    const auto lay_out = [&](MemoryFileSystem& memory) {
      put_file(memory, c.source, input);
      if (!in_place && c.earlier) put_file(memory, c.destination, *c.earlier);
      memory.failing_write = c.failing_write;
      memory.failing_last = c.failing_write;
    };
    // What one run left: the whole new destination, or the earlier one
    // when the run fails.
    const auto check_written = [&](const MemoryFileSystem& memory) {
      const std::optional<std::string> written =
          file_content(memory, c.destination);
      if (fails) {
        EXPECT_TRUE(written == old_content);
      } else if (c.encoding) {
        ASSERT_EQ(written.value_or("").size(), encoded_.size());
        result = *written;
      } else {
        EXPECT_EQ(written, plain_);
      }
    };
    // The run without a crash: when it said it was done. Encoding writes
    // its last line once the destination is in place, a run that fails its
    // verdict after its last step; decoding writes its last line in stage
    // 1, before the destination is put in place, and says nothing of its
    // own after: its return is when it is done.
    std::int64_t done_line_step = 0;
    std::int64_t done_step = 0;
    {
      MemoryFileSystem memory;
      const ScopedFileSystem scope(memory);
      lay_out(memory);
      batch_run(memory, c.encoding ? "c" : "d", c.source, c.destination,
                done_line_step);
      check_written(memory);
      done_step = c.encoding || fails ? done_line_step : memory.steps;
    }
    std::int64_t last_line_step = 0;
    bool saw_old = false;
    bool saw_new = false;
    const std::int64_t steps = crash_test::crash_after_every_step(
        lay_out,
        [&](MemoryFileSystem& memory) {
          batch_run(memory, c.encoding ? "c" : "d", c.source, c.destination,
                    last_line_step);
          check_written(memory);
        },
        [&](const CrashPoint& point, const Files& image) {
          const std::string when = crash_test::describe(point);
          ASSERT_EQ(last_line_step, done_line_step) << when;
          const std::optional<std::string> left = left_of(image, c.destination);
          const bool old = left == old_content;
          const bool whole_new = !fails && left == result;
          saw_old = saw_old || old;
          saw_new = saw_new || whole_new;
          if (fails) {
            EXPECT_TRUE(old) << "a crash in a failing run, " << when;
          } else if (point.step >= done_step) {
            EXPECT_TRUE(whole_new) << "a crash once the run was done, " << when;
          } else {
            EXPECT_TRUE(old || whole_new)
                << "a crash " << when << ": "
                << (left ? std::to_string(left->size()) + " bytes" : "no file");
          }
          if (!in_place) {
            EXPECT_EQ(left_of(image, c.source), input) << when;
          }
          // The plain text stays only where the run may leave it.
          const bool plain_allowed_in_place =
              !c.encoding || fails || point.step < done_step;
          for (const auto& [name, content] : image) {
            const bool allowed =
                in_place ? name == c.source && plain_allowed_in_place
                         : name == (c.encoding ? c.source : c.destination);
            EXPECT_TRUE(allowed || !holds_plain_text(pieces_, content))
                << name << " holds plain text, crash " << when;
          }
        });
    // Every step was crashed: claiming the work files, 23 stages, the
    // destination put in place (or given up), both work files cleared and
    // deleted; a whole encoding's last line came before the clearing.
    if (c.encoding && !fails) {
      EXPECT_GT(steps, done_step);
    } else {
      EXPECT_EQ(steps, done_step);
    }
    EXPECT_GT(steps, 50);
    EXPECT_TRUE(saw_old);
    EXPECT_EQ(saw_new, !fails);
  }

  std::string plain_;
  std::string encoded_;
  std::unordered_set<std::string_view> pieces_;
};

TEST_F(WholeRunCrashTest, ADestinationIsTheOldOrTheWholeNewFile) {
  ASSERT_GT(encoded_.size(), plain_.size());
  const std::string earlier = "contenido anterior del destino";
  const Sweep sweeps[] = {
      {"encoding onto another file", true, "entrada.bin", "salida.bin",
       earlier},
      {"encoding onto a new file", true, "entrada.bin", "salida.bin",
       std::nullopt},
      {"encoding in place", true, "datos.bin", "datos.bin", std::nullopt},
      {"decoding onto another file", false, "entrada.bin", "salida.bin",
       earlier},
      {"decoding in place", false, "datos.bin", "datos.bin", std::nullopt},
  };
  for (const Sweep& sweep : sweeps) crash_sweep(sweep);
}

// A run in which one write fails (the 25th: a stage's in the middle of the
// run) keeps the earlier destination whatever step a crash comes after.
TEST_F(WholeRunCrashTest, AFailedRunLeavesTheOldFileThroughAnyCrash) {
  const std::string earlier = "contenido anterior del destino";
  const Sweep sweeps[] = {
      {"encoding, a write failing", true, "entrada.bin", "salida.bin", earlier,
       25},
      {"encoding in place, a write failing", true, "datos.bin", "datos.bin",
       std::nullopt, 25},
      {"decoding, a write failing", false, "entrada.bin", "salida.bin", earlier,
       25},
  };
  for (const Sweep& sweep : sweeps) crash_sweep(sweep);
}

}  // namespace

}  // namespace tarvosen
