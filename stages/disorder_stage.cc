// The disorder stage: equal blocks of 2h bytes, each rotated left; the bytes
// after the last whole block stay where they are.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "keybook/ten_digit_form.h"
#include "platform/files.h"
#include "stages/block_engines.h"
#include "stages/block_stages.h"
#include "stages/stage_frame.h"
#include "stages/stage_progress.h"
#include "stages/stage_texts.h"

namespace {

std::uint32_t digit_value(std::string_view digits, std::size_t i) {
  if (i >= digits.size() || digits[i] < '0' || digits[i] > '9') return 0;
  return static_cast<std::uint32_t>(digits[i] - '0');
}

bool seek_to(std::FILE* file, std::uint64_t offset) {
  return seek_file(file, static_cast<std::int64_t>(offset));
}

// Streams count bytes from the input's current position to the output.
// Counts the bytes that reached the output in written; false once reading
// or writing fails.
bool copy_bytes(StageFiles& files, std::uint64_t count,
                std::vector<std::uint8_t>& buffer, std::uint64_t& written,
                StageProgress& progress) {
  while (count > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
    const std::size_t got = read_fully(files.input, buffer.data(), want);
    if (got > 0) {
      if (!write_fully(files.output, buffer.data(), got)) return false;
      written += got;
      advance_stage_progress(progress, written);
    }
    if (got < want) return false;
    count -= got;
  }
  return true;
}

// Blocks that fit the buffer: read a run of whole blocks, rotate them in
// memory, write them.
bool rotate_small_blocks(StageFiles& files, const DisorderPlan& plan,
                         std::uint64_t& written, StageProgress& progress) {
  const std::uint64_t per_buffer =
      std::max<std::uint64_t>(1, kStageBufferSize / plan.block_length);
  std::vector<std::uint8_t> in(
      static_cast<std::size_t>(per_buffer * plan.block_length));
  std::vector<std::uint8_t> out(in.size());
  std::uint64_t remaining = plan.blocks;
  while (remaining > 0) {
    const std::uint64_t count = std::min(remaining, per_buffer);
    const std::size_t want =
        static_cast<std::size_t>(count * plan.block_length);
    const std::size_t got = read_fully(files.input, in.data(), want);
    if (got < want) {
      // The input shrank after it was measured: what is left passes as is.
      if (got > 0 && write_fully(files.output, in.data(), got)) written += got;
      return false;
    }
    rotate_blocks(in.data(), out.data(), count, plan.block_length,
                  plan.rotation);
    if (!write_fully(files.output, out.data(), want)) return false;
    written += want;
    advance_stage_progress(progress, written);
    remaining -= count;
  }
  return true;
}

// Blocks longer than the buffer: each block's two ranges are copied with
// positioned reads, so no block is ever held in memory.
bool rotate_large_blocks(StageFiles& files, const DisorderPlan& plan,
                         std::uint64_t& written, StageProgress& progress) {
  std::vector<std::uint8_t> buffer(kStageBufferSize);
  for (std::uint64_t i = 0; i < plan.blocks; ++i) {
    const std::uint64_t start = i * plan.block_length;
    if (!seek_to(files.input, start + plan.rotation) ||
        !copy_bytes(files, plan.block_length - plan.rotation, buffer,
                    written, progress) ||
        !seek_to(files.input, start) ||
        !copy_bytes(files, plan.rotation, buffer, written, progress)) {
      return false;
    }
  }
  return seek_to(files.input, plan.blocks * plan.block_length);
}

int disorder_stage(Console& console, CipherJob& job, Direction direction,
                   const std::string& first, const std::string& second) {
  StageFiles files = stage_files(job, 12, direction, first, second);
  const bool opened = open_stage_files(files);
  if (direction == Direction::decoding && files.input != nullptr) {
    job.input_size = files.length;
  }
  const MasterKey& key = job.active_key.key;
  const DisorderPlan plan =
      disorder_plan(ten_digit_form(key.disorder).digits, key.disorder_sign,
                    key.disorder_point, files.length, direction);
  if (stage_ends_early(console, job, files, opened, false, plan.plain_copy)) {
    return 1;
  }
  // Both directions show the encoding words here.
  write_progress_line(console, job, stage_texts::kProgressEncoding);

  std::uint64_t written = 0;
  bool sound = true;
  StageProgress progress = start_stage_progress(12, files.length);
  if (plan.blocks > 0) {
    sound = plan.block_length <= kStageBufferSize
                ? rotate_small_blocks(files, plan, written, progress)
                : rotate_large_blocks(files, plan, written, progress);
  }
  if (sound) {
    std::vector<std::uint8_t> buffer(kStageBufferSize);
    sound = copy_bytes(files, files.length - plan.blocks * plan.block_length,
                       buffer, written, progress);
  }
  end_stage_progress(progress);
  written = settle_output(files, written, !sound);

  write_line_break(console);
  write_text(console, direction == Direction::encoding
                          ? stage_texts::kEncodingCompletion[12]
                          : stage_texts::kDecodingCompletion[12]);
  write_text(console, stage_texts::kCompletionWith);
  write_unsigned(console, written);
  write_text(console, stage_texts::kCompletionBytes);
  write_text(console, stage_texts::kDisorderTimesLead);
  write_unsigned(console, plan.blocks);
  write_text(console, stage_texts::kDisorderTimesTail);
  write_line_break(console);
  if (written != job.input_size) {
    write_lost_bytes_warning(console, job.input_size, written);
  }
  if (direction == Direction::encoding) {
    write_own_line(console, stage_texts::kRemovingTemporaries);
  }
  close_stage_files(files);
  return 1;
}

}  // namespace

DisorderPlan disorder_plan(std::string_view digits, std::int32_t disorder_sign,
                           std::int32_t disorder_point, std::uint64_t size,
                           Direction direction) {
  // 32-bit two's-complement product and half length.
  std::uint32_t product = static_cast<std::uint32_t>(disorder_point);
  if (disorder_sign == 0) product *= digit_value(digits, 4);
  for (std::size_t i = 4; i-- > 0;) product *= digit_value(digits, i);
  DisorderPlan plan;
  plan.plain_copy = product == 0;
  if (plan.plain_copy) return plan;
  std::uint32_t half = product;
  for (std::size_t i = 5; i < 10; ++i) half += digit_value(digits, i);
  plan.half = static_cast<std::int32_t>(half);
  // A half length of 0 or below gives no blocks: the file passes unchanged.
  if (plan.half <= 0) return plan;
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

int encode_stage_12(Console& console, CipherJob& job, const std::string& first,
                    const std::string& second) {
  return disorder_stage(console, job, Direction::encoding, first, second);
}

int decode_stage_12(Console& console, CipherJob& job, const std::string& first,
                    const std::string& second) {
  return disorder_stage(console, job, Direction::decoding, first, second);
}
