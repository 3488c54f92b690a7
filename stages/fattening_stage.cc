// The fattening stage: whole blocks of the input, each followed by a group
// of random filler bytes; its decoding drops the groups again.
#include <algorithm>
#include <cstring>
#include <vector>

#include "keybook/master_key.h"
#include "keybook/ten_digit_form.h"
#include "platform/files.h"
#include "stages/block_engines.h"
#include "stages/stage_families.h"
#include "stages/stage_frame.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace {

// One filler group after block k: 3 * d0 draws discarded, G, d0 filler
// bytes, then the reseed from the current time and the bytes consumed.
// Writes the d0 bytes at out and returns the position after them.
std::uint8_t* write_filler(FatteningEncoder& encoder, std::uint8_t* out) {
  const std::uint32_t d0 = encoder.plan.filler_count;
  RandomGenerator& generator = encoder.generator;
  // Takes the 3 * d0 discarded draws in one step, with the multiplier and increment that
  // start_fattening composed. Unsigned wrap-around serves as the modulus, so the state ends where
  // single steps would leave it.
  generator.state =
      generator.state * encoder.skip_multiplier + encoder.skip_increment;
  const std::uint32_t g_value = draw_random(generator);
  for (std::uint32_t i = 0; i < d0; ++i) {
    // Only the low byte of the sum is kept: with d0 = 1, r = 2 and G = 10 it is 1 + 2842 + 10 =
    // 2853, stored as 37.
    const std::uint32_t r = draw_random(generator);
    *out++ = static_cast<std::uint8_t>(d0 + 1421u * r + g_value);
  }
  encoder.filler_total += d0;
  // blocks_done is raised only after the reseed, so this counts the blocks before the current one.
  // G comes from the old sequence and so carries it into the new seed, which is cut to 32 bits.
  const std::uint64_t consumed =
      encoder.blocks_done * static_cast<std::uint64_t>(encoder.plan.block_size);
  seed_random(generator, static_cast<std::uint32_t>(
                             static_cast<std::uint64_t>(encoder.now) +
                             consumed + g_value));
  ++encoder.blocks_done;
  return out;
}

// A clock set in the job takes precedence over the system's; a fixed one makes the filler
// repeatable.
std::int64_t read_clock(const CipherJob& job) {
  return job.clock != nullptr ? job.clock() : clock_seconds();
}

// The encoding engine: the fattened form of each chunk in a buffer of its
// own (it grows by the filler groups).
struct FatteningEngine {
  FatteningEncoder encoder;
  const CipherJob* job = nullptr;
  std::vector<std::uint8_t> out;
  static constexpr bool separate_output = false;
  static constexpr std::size_t unit = 1;
  static constexpr StageHooks hooks{.before_completion = true, .note = true};
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t offset,
                 bool, unsigned char*) {
    // The reseeds take the clock once per buffer, not once per block.
    if (offset > 0) encoder.now = read_clock(*job);
    out.clear();
    fatten(encoder, data, size, out);
    return {size, out.data(), out.size()};
  }
  // The length the output must have, for the failed-write report here and
  // the size check of the next stage.
  void before_completion(const OpenStage& files, std::uint64_t) const {
    files.job.input_size = files.length + encoder.filler_total;
  }
  std::uint64_t note() const { return encoder.filler_total; }
};

// The decoding engine: the data of each chunk without the filler groups.
struct ThinningEngine {
  FatteningDecoder decoder;
  static constexpr bool separate_output = true;
  static constexpr std::size_t unit = 1;
  static constexpr StageHooks hooks{
      .accounted = true, .note = true, .after_completion = true};
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t, bool,
                 unsigned char* out) {
    return {size, out, thin(decoder, data, size, out)};
  }
  // The data and the dropped filler together make up the expected size.
  std::uint64_t accounted(std::uint64_t written) const {
    return written + decoder.dropped;
  }
  std::uint64_t note() const { return decoder.dropped; }
  // The next stage expects the data without the filler.
  static void after_completion(CipherJob& job, std::uint64_t written) {
    job.input_size = written;
  }
};

// The plan of either direction; both fail to open in the encoding words.
StagePlan fattening_stage_plan(CipherJob& job, Direction direction,
                               const std::string& first,
                               const std::string& second) {
  StagePlan plan;
  plan.files = stage_file_spec(job, 11, direction, first, second);
  plan.wording = Wording::encoding;
  // The key book's condition, which the engine's plan agrees with.
  plan.path = stage_is_plain_copy(job.active_key.key, 11)
                  ? StagePath::plain_copy
                  : StagePath::transform;
  plan.input_size =
      direction == Direction::encoding ? InputSize::set : InputSize::kept;
  plan.progress = direction == Direction::encoding
                      ? stages_texts::kProgressEncoding
                      : stages_texts::kProgressDecodingUpper;
  // The completion line counts the output and tells the filler added or
  // dropped. Encoding checks no size: a short output shows as lost bytes at
  // the next stage.
  if (direction == Direction::encoding) {
    plan.completion = {stages_texts::kEncodingCompletion[11],
                       CountedQuantity::output, ExpectedSize::none,
                       stages_texts::kFatteningIncreased,
                       stages_texts::kFatteningIncreasedBytes};
    plan.closing_line = stages_texts::kRemovingTemporaries;
  } else {
    plan.completion = {stages_texts::kDecodingCompletion[11],
                       CountedQuantity::output, ExpectedSize::run,
                       stages_texts::kFatteningDroppedAnd,
                       stages_texts::kFatteningDroppedBytes};
  }
  return plan;
}

FatteningPlan key_fattening_plan(const MasterKey& key) {
  return fattening_plan(ten_digit_form(key.fattening).digits, key.disorder_sign,
                        key.disorder_point);
}

}  // namespace

// The block size can be 0 or negative without plain_copy being set, so fatten and start_thinning
// test for both. Digits 1234567890 with sign 0 and point 1 give blocks of 150 bytes, each followed
// by 1 filler byte.
FatteningPlan fattening_plan(std::string_view digits,
                             std::int32_t disorder_sign,
                             std::int32_t disorder_point) {
  const DigitNumbers numbers =
      digit_numbers(digits, disorder_sign, disorder_point);
  FatteningPlan plan;
  plan.plain_copy = numbers.product == 0;
  plan.block_size = static_cast<std::int32_t>(numbers.length);
  plan.filler_count = digit_value(digits, 0);
  return plan;
}

bool leaves_every_input(const FatteningPlan& plan) {
  return plan.plain_copy || plan.block_size <= 0;
}

void start_fattening(FatteningEncoder& encoder, const FatteningPlan& plan,
                     std::int64_t now) {
  // The reset has to come first, as it would wipe a plan or a seed set earlier.
  encoder = FatteningEncoder{};
  encoder.plan = plan;
  encoder.now = now;
  seed_random(encoder.generator, static_cast<std::uint32_t>(now));
  // Composes the generator steps x * 214013 + 2531011 into one: a further step on m * x + c gives
  // the multiplier m * 214013 and the increment c * 214013 + 2531011.
  for (std::uint32_t i = 0; i < 3 * plan.filler_count; ++i) {
    encoder.skip_multiplier *= 214013u;
    encoder.skip_increment = encoder.skip_increment * 214013u + 2531011u;
  }
}

void fatten(FatteningEncoder& encoder, const std::uint8_t* data,
            std::size_t size, std::vector<std::uint8_t>& out) {
  const std::int64_t g = encoder.plan.block_size;
  if (leaves_every_input(encoder.plan)) {
    out.insert(out.end(), data, data + size);
    return;
  }
  const std::uint64_t block = static_cast<std::uint64_t>(g);
  // Room for the data and every filler group this chunk can complete.
  const std::uint64_t groups = (encoder.in_block + size) / block;
  const std::size_t start = out.size();
  out.resize(start + size + groups * encoder.plan.filler_count);
  std::uint8_t* at = out.data() + start;
  while (size > 0) {
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>(size, block - encoder.in_block));
    std::memcpy(at, data, take);
    at += take;
    data += take;
    size -= take;
    encoder.in_block += take;
    if (encoder.in_block == block) {
      at = write_filler(encoder, at);
      encoder.in_block = 0;
    }
  }
}

void start_thinning(FatteningDecoder& decoder, const FatteningPlan& plan,
                    std::uint64_t input_length) {
  decoder = FatteningDecoder{};
  decoder.plan = plan;
  if (!leaves_every_input(plan)) {
    const std::uint64_t period =
        static_cast<std::uint64_t>(plan.block_size) + plan.filler_count;
    decoder.covered = input_length / period * period;
  }
}

std::size_t thin(FatteningDecoder& decoder, const std::uint8_t* data,
                 std::size_t size, std::uint8_t* out) {
  std::size_t written = 0;
  const std::uint64_t g =
      decoder.plan.block_size > 0
          ? static_cast<std::uint64_t>(decoder.plan.block_size)
          : 0;
  const std::uint64_t period = g + decoder.plan.filler_count;
  while (size > 0) {
    // The tail has no filler and is copied in one go. This also shields the modulo below: covered
    // is computed only for a block size above 0, so the period cannot be 0 there.
    if (decoder.position >= decoder.covered) {
      std::memcpy(out + written, data, size);
      written += size;
      decoder.position += size;
      break;
    }
    // Stops a step at the end of the covered part, where the tail begins.
    const std::uint64_t limit =
        std::min<std::uint64_t>(size, decoder.covered - decoder.position);
    const std::uint64_t in_period = decoder.position % period;
    std::size_t take;
    if (in_period < g) {
      take = static_cast<std::size_t>(std::min(limit, g - in_period));
      std::memcpy(out + written, data, take);
      written += take;
    } else {
      // Filler is skipped by position and only counted; its values are never read, so decoding
      // needs neither clock nor generator.
      take = static_cast<std::size_t>(std::min(limit, period - in_period));
      decoder.dropped += take;
    }
    data += take;
    size -= take;
    decoder.position += take;
  }
  return written;
}

namespace {

StageEnd fatten_stage(Console& console, CipherJob& job, const StagePlan& plan,
                      const FatteningPlan& fattening) {
  return run_stage(console, job, plan, [&](const OpenStage& files) {
    FatteningEngine engine;
    start_fattening(engine.encoder, fattening, read_clock(job));
    engine.job = &job;
    engine.out.reserve(2 * static_cast<std::size_t>(std::min<std::uint64_t>(
                               files.length, files.buffer_size)));
    return engine;
  });
}

StageEnd thin_stage(Console& console, CipherJob& job, const StagePlan& plan,
                    const FatteningPlan& fattening) {
  return run_stage(console, job, plan, [&](const OpenStage& files) {
    ThinningEngine engine;
    start_thinning(engine.decoder, fattening, files.length);
    return engine;
  });
}

}  // namespace

PendingDestination fattening_stage(Console& console, CipherJob& job,
                                   const StageCall& call) {
  if (call.stage != 11) return {};
  const FatteningPlan fattening = key_fattening_plan(job.active_key.key);
  const StagePlan plan =
      fattening_stage_plan(job, call.direction, call.first, call.second);
  return call.direction == Direction::encoding
             ? fatten_stage(console, job, plan, fattening).destination
             : thin_stage(console, job, plan, fattening).destination;
}

}  // namespace tarvosen
