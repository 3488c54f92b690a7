// The disorder stage: equal blocks of 2h bytes, each rotated left; the bytes
// after the last whole block stay where they are.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "keybook/ten_digit_form.h"
#include "platform/files.h"
#include "stages/block_engines.h"
#include "stages/stage_families.h"
#include "stages/stage_frame.h"
#include "stages/stages.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace {

std::uint64_t covered(const DisorderPlan& plan) {
  return plan.blocks * plan.block_length;
}

// Blocks that fit the buffer: the buffer holds whole blocks, so each chunk
// starts at a block; its whole blocks are rotated, the bytes after the last
// block pass as they are.
struct RotatingEngine {
  DisorderPlan plan;
  bool separate_output = false;
  std::size_t unit = 1;
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t offset,
                 bool at_end, unsigned char* out) const {
    const std::uint64_t end = covered(plan);
    // The input shrank within the blocks: what is left of them passes as
    // is.
    if (offset >= end || (at_end && offset + size < end)) {
      return {size, data, size};
    }
    const std::uint64_t count =
        (std::min<std::uint64_t>(offset + size, end) - offset) /
        plan.block_length;
    rotate_blocks(data, out, count, plan.block_length, plan.rotation);
    const std::size_t rotated =
        static_cast<std::size_t>(count * plan.block_length);
    std::memcpy(out + rotated, data + rotated, size - rotated);
    return {size, out, size};
  }
};

// Blocks longer than the buffer: the input is read in its rotated order,
// each block's two ranges with positioned reads, so no block is ever held
// in memory; the bytes after the last block follow as they are.
struct RotatedReadEngine {
  DisorderPlan plan;
  std::uint64_t length = 0;    // input length N
  std::uint64_t position = 0;  // bytes of the rotated order read so far
  std::uint64_t file_at = std::numeric_limits<std::uint64_t>::max();

  std::size_t read(std::FILE* input, unsigned char* data, std::size_t size) {
    const std::uint64_t block = plan.block_length;
    const std::uint64_t first_range = block - plan.rotation;
    std::size_t done = 0;
    while (done < size) {
      const std::uint64_t at = position;
      std::uint64_t from = at;
      std::uint64_t range_end = length;
      if (at < covered(plan)) {
        const std::uint64_t start = at / block * block;
        const std::uint64_t within = at - start;
        if (within < first_range) {
          from = start + plan.rotation + within;
          range_end = start + first_range;
        } else {
          from = start + (within - first_range);
          range_end = start + block;
        }
      }
      if (from != file_at) {
        if (!seek_file(input, static_cast<std::int64_t>(from))) break;
        file_at = from;
      }
      const std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(size - done, range_end - at));
      if (want == 0) break;
      const std::size_t got = read_fully(input, data + done, want);
      done += got;
      position += got;
      file_at += got;
      if (got < want) break;
    }
    return done;
  }
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t, bool,
                 unsigned char*) const {
    return {size, data, size};
  }
};

// The engine of the stage: blocks rotated in the buffer, or, for blocks
// longer than the buffer, read in their rotated order.
struct DisorderEngine {
  bool reads_rotated = false;
  RotatedReadEngine rotated_read;
  RotatingEngine rotating;
  bool separate_output = false;
  std::size_t unit = 1;
  std::uint64_t blocks = 0;
  static constexpr StageHooks hooks{.read = true, .note = true};
  std::size_t read(std::FILE* input, unsigned char* data, std::size_t size) {
    return reads_rotated ? rotated_read.read(input, data, size)
                         : read_fully(input, data, size);
  }
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t offset,
                 bool at_end, unsigned char* out) const {
    return reads_rotated ? rotated_read.step(data, size, offset, at_end, out)
                         : rotating.step(data, size, offset, at_end, out);
  }
  // The completion line tells how many blocks were rotated.
  std::uint64_t note() const { return blocks; }
};

DisorderEngine disorder_engine(const DisorderPlan& plan,
                               const OpenStage& files) {
  DisorderEngine engine;
  engine.blocks = plan.blocks;
  engine.reads_rotated =
      plan.blocks > 0 && plan.block_length > files.buffer_size;
  if (engine.reads_rotated) {
    engine.rotated_read = RotatedReadEngine{plan, files.length};
    return engine;
  }
  engine.rotating = RotatingEngine{plan};
  engine.separate_output = plan.blocks > 0;
  if (plan.blocks > 0) {
    engine.unit = static_cast<std::size_t>(plan.block_length);
  }
  engine.rotating.separate_output = engine.separate_output;
  engine.rotating.unit = engine.unit;
  return engine;
}

}  // namespace

namespace {

StagePlan disorder_stage_plan(const CipherJob& job, const StageCall& call) {
  const bool encoding = call.direction == Direction::encoding;
  StagePlan plan;
  plan.files =
      stage_file_spec(job, 12, call.direction, call.first, call.second);
  // Both directions fail to open, and show their progress, in the encoding
  // words.
  plan.wording = Wording::encoding;
  plan.path = stage_is_plain_copy(job.active_key.key, 12)
                  ? StagePath::plain_copy
                  : StagePath::transform;
  plan.input_size = encoding ? InputSize::kept : InputSize::set;
  plan.progress = stages_texts::kProgressEncoding;
  // The completion line counts the output and tells the blocks rotated; the
  // output is checked against the run's size.
  plan.completion = {encoding ? stages_texts::kEncodingCompletion[12]
                              : stages_texts::kDecodingCompletion[12],
                     CountedQuantity::output, ExpectedSize::run,
                     stages_texts::kDisorderTimesLead,
                     stages_texts::kDisorderTimesTail};
  if (encoding) plan.closing_line = stages_texts::kRemovingTemporaries;
  return plan;
}

}  // namespace

PendingDestination disorder_stage(Console& console, CipherJob& job,
                                  const StageCall& call) {
  if (call.stage != 12) return {};
  const MasterKey& key = job.active_key.key;
  const auto make_engine = [&](const OpenStage& files) {
    return disorder_engine(
        disorder_plan(ten_digit_form(key.disorder).digits, key.disorder_sign,
                      key.disorder_point, files.length, call.direction),
        files);
  };
  return run_stage(console, job, disorder_stage_plan(job, call), make_engine)
      .destination;
}

DisorderPlan disorder_plan(std::string_view digits, std::int32_t disorder_sign,
                           std::int32_t disorder_point, std::uint64_t size,
                           Direction direction) {
  const DigitNumbers numbers =
      digit_numbers(digits, disorder_sign, disorder_point);
  DisorderPlan plan;
  plan.plain_copy = numbers.product == 0;
  if (plan.plain_copy) return plan;
  plan.half = static_cast<std::int32_t>(numbers.length);
  // A half length of 0 or below gives no blocks: the file passes unchanged.
  if (leaves_every_input(plan)) return plan;
  const std::uint64_t h = static_cast<std::uint64_t>(plan.half);
  plan.block_length = 2 * h;
  plan.blocks = size / h / 2;
  const std::uint64_t d0 = digit_value(digits, 0);
  if (d0 < h) {
    plan.rotation = direction == Direction::encoding ? h + d0 : h - d0;
  } else {
    plan.rotation = h;
  }
  return plan;
}

bool leaves_every_input(const DisorderPlan& plan) {
  return plan.plain_copy || plan.half <= 0;
}

void rotate_blocks(const std::uint8_t* in, std::uint8_t* out,
                   std::uint64_t count, std::uint64_t length,
                   std::uint64_t rotation) {
  const std::size_t len = static_cast<std::size_t>(length);
  const std::size_t r = static_cast<std::size_t>(rotation);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::memcpy(out, in + r, len - r);
    std::memcpy(out + (len - r), in, r);
    in += len;
    out += len;
  }
}

void disorder_transform(const std::uint8_t* in, std::uint8_t* out,
                        std::uint64_t size, const DisorderPlan& plan) {
  std::uint64_t covered = 0;
  if (!plan.plain_copy && plan.blocks > 0) {
    rotate_blocks(in, out, plan.blocks, plan.block_length, plan.rotation);
    covered = plan.blocks * plan.block_length;
  }
  if (size > covered) {
    std::memcpy(out + covered, in + covered,
                static_cast<std::size_t>(size - covered));
  }
}

}  // namespace tarvosen
