#include "stages/stage_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/terminal.h"
#include "platform/test_support.h"
#include "stages/stage_frame.h"

namespace tarvosen {

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The meter line as a terminal gets it.
std::string line(const std::string& text) { return "\r" + text; }

std::string erase(std::size_t width) {
  return "\r" + std::string(width, ' ') + "\r";
}

TEST(StageProgress, LabelTexts) {
  struct Case {
    int stage;
    int percent;
    const char* text;
  };
  const Case cases[] = {
      {7, 42, "  clave 7: 42%"},     {1, 0, "  clave 1: 0%"},
      {22, 100, "  clave 22: 100%"}, {23, 5, "  clave de confirmacion: 5%"},
      {0, 13, "  clave: 13%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stage_progress_text(c.stage, c.percent), c.text) << c.stage;
  }
}

TEST(StageProgress, NothingWhenNotATerminal) {
  std::ostringstream err;
  StageProgress progress = make_stage_progress(err, false, 7, 64 * kMiB);
  for (std::uint64_t done = 0; done <= 64 * kMiB; done += kMiB) {
    advance_stage_progress(progress, done);
  }
  end_stage_progress(progress);
  EXPECT_EQ(err.str(), "");
}

TEST(StageProgress, NothingBelowTheThreshold) {
  std::ostringstream err;
  StageProgress progress =
      make_stage_progress(err, true, 3, kProgressThreshold - 1);
  advance_stage_progress(progress, kProgressThreshold / 2);
  advance_stage_progress(progress, kProgressThreshold - 1);
  end_stage_progress(progress);
  EXPECT_EQ(err.str(), "");
}

TEST(StageProgress, ExactBytesOnATerminal) {
  // 16 MiB in buffers of 1 MiB: 0% at the start, then 6, 12, 18, ... 100.
  std::ostringstream err;
  const std::uint64_t total = 16 * kMiB;
  StageProgress progress = make_stage_progress(err, true, 7, total);
  std::string expected = line("  clave 7: 0%");
  for (std::uint64_t done = kMiB; done <= total; done += kMiB) {
    advance_stage_progress(progress, done);
    expected += line("  clave 7: " + std::to_string(done * 100 / total) + "%");
  }
  EXPECT_EQ(err.str(), expected);
  end_stage_progress(progress);
  expected += erase(std::string("  clave 7: 100%").size());
  EXPECT_EQ(err.str(), expected);
  // Ended: silent from now on.
  advance_stage_progress(progress, total);
  end_stage_progress(progress);
  EXPECT_EQ(err.str(), expected);
}

TEST(StageProgress, WritesOnlyWhenThePercentChanges) {
  std::ostringstream err;
  const std::uint64_t total = 1000 * kMiB;
  StageProgress progress = make_stage_progress(err, true, 12, total);
  const std::string after_start = err.str();
  EXPECT_EQ(after_start, "\r  clave 12: 0%");
  // Nine buffers of 1 MiB stay below 1% of 1000 MiB.
  for (std::uint64_t done = kMiB; done < 10 * kMiB; done += kMiB) {
    advance_stage_progress(progress, done);
  }
  EXPECT_EQ(err.str(), after_start);
  advance_stage_progress(progress, 10 * kMiB);
  EXPECT_EQ(err.str(), after_start + "\r  clave 12: 1%");
  advance_stage_progress(progress, 10 * kMiB + 1);
  EXPECT_EQ(err.str(), after_start + "\r  clave 12: 1%");
}

TEST(StageProgress, JumpStraightToTheEndErasesTheWidestText) {
  // From 0% straight to 100%: the line grows by two digits, and the erase
  // covers the widest text shown.
  std::ostringstream err;
  StageProgress progress = make_stage_progress(err, true, 23, 100 * kMiB);
  advance_stage_progress(progress, 100 * kMiB);
  end_stage_progress(progress);
  EXPECT_EQ(err.str(),
            "\r  clave de confirmacion: 0%"
            "\r  clave de confirmacion: 100%" +
                erase(std::string("  clave de confirmacion: 100%").size()));
}

TEST(StageProgress, ShorterTextLeavesNoDigitsBehind) {
  // Past 2^64 / 100 bytes done the percentage is estimated without the
  // exact product. Over this total the estimate just after that point falls
  // from 10% to 9%: the shorter text is padded over the digit of the wider
  // one, and the erase at the end covers the widest text shown.
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 100;
  const std::uint64_t total = 1844674407370955160ull;
  std::ostringstream err;
  StageProgress progress = make_stage_progress(err, true, 7, total);
  advance_stage_progress(progress, limit);
  advance_stage_progress(progress, limit + 1);
  advance_stage_progress(progress, limit + 2);  // still 9%: nothing new
  EXPECT_EQ(err.str(), "\r  clave 7: 0%\r  clave 7: 10%\r  clave 7: 9% ");
  advance_stage_progress(progress, total / 2);
  advance_stage_progress(progress, total);
  end_stage_progress(progress);
  EXPECT_EQ(err.str(),
            "\r  clave 7: 0%\r  clave 7: 10%\r  clave 7: 9% "
            "\r  clave 7: 49%\r  clave 7: 100%" +
                erase(std::string("  clave 7: 100%").size()));
}

using TempDir = test_support::TempFolder;

// The frame's streaming loop over a large file with standard error not a
// terminal (as under CTest): not a byte reaches standard error, and the
// stream itself is unchanged.
TEST(StageProgress, FrameLoopSilentWhenStandardErrorIsNotATerminal) {
  if (stderr_is_terminal()) GTEST_SKIP() << "standard error is a terminal";
  TempDir dir;
  const std::string in_name = (dir.path / "in").string();
  const std::string out_name = (dir.path / "out").string();
  const std::size_t size = static_cast<std::size_t>(9 * kMiB + 17);
  {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
      bytes[i] = static_cast<char>(i * 31 + 7);
    }
    std::ofstream out(in_name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::ostringstream captured;
  std::streambuf* saved = std::cerr.rdbuf(captured.rdbuf());
  StageFileSpec file_spec;
  file_spec.input_name = in_name;
  file_spec.output_name = out_name;
  file_spec.stage = 5;
  CipherJob own_job;  // a stage outside a run
  OpenStage files(own_job, file_spec);
  ASSERT_TRUE(open_stage_files(files));
  const std::uint64_t written = stream_stage(
      files, [](unsigned char* data, std::size_t n, std::uint64_t) {
        for (std::size_t i = 0; i < n; ++i) data[i] ^= 0x5A;
      });
  close_stage_files(files);
  std::cerr.rdbuf(saved);
  EXPECT_EQ(written, size);
  EXPECT_EQ(captured.str(), "");
  std::ifstream check(out_name, std::ios::binary);
  std::vector<char> got((std::istreambuf_iterator<char>(check)),
                        std::istreambuf_iterator<char>());
  ASSERT_EQ(got.size(), size);
  bool same = true;
  for (std::size_t i = 0; i < size && same; ++i) {
    same = got[i] == static_cast<char>(static_cast<char>(i * 31 + 7) ^ 0x5A);
  }
  EXPECT_TRUE(same);
}

}  // namespace

}  // namespace tarvosen
