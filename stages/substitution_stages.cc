// The substitution stages 1 to 10. For the n-th byte (n from 1) the sum T is
// a sum of cyclic sequences (key texts from their start positions, the
// fattening digits E, the user keys, each with its own period) plus one
// linear progression in n (every counter of the stage and the constant digit
// terms together). Each cyclic sequence is built once per call, signed for
// the direction, and repeated far enough that a slice of the data adds a
// contiguous run of it; how far, and how many sequences are merged first,
// follows the length of the file. What each stage adds is its row of the
// substitution table (stages/stage_tables.h).
#include "stages/substitution_stages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "keybook/ten_digit_form.h"
#include "stages/builtin_texts.h"
#include "stages/stage_families.h"
#include "stages/stage_frame.h"
#include "stages/stage_tables.h"
#include "stages/stages.h"
#include "stages/stages_texts.h"

namespace tarvosen {

namespace {

namespace table = stage_table;

unsigned char signed_byte(int sign, int value) {
  return static_cast<unsigned char>(sign * value);
}

// A source of one period (not yet extended): the signed characters of text.
CyclicSource text_source(std::string_view text, std::size_t start, int sign) {
  CyclicSource source;
  source.period = text.size();
  source.start = start % source.period;
  source.extended.resize(source.period);
  for (std::size_t i = 0; i < text.size(); ++i) {
    source.extended[i] = signed_byte(sign, static_cast<unsigned char>(text[i]));
  }
  return source;
}

// Repeats the first period of a source to period + slice bytes, so that any
// run of slice bytes starting inside the first period is contiguous.
void extend_source(CyclicSource& source, std::size_t slice) {
  WipedVector<unsigned char>& bytes = source.extended;
  bytes.resize(source.period + slice);
  // Whole copies of what is already periodic: the filled length stays a
  // multiple of the period until the last, partial copy.
  std::size_t filled = source.period;
  while (filled < bytes.size()) {
    const std::size_t n = std::min(filled, bytes.size() - filled);
    std::memcpy(bytes.data() + filled, bytes.data(), n);
    filled += n;
  }
}

// Sources whose periods have a small common multiple are added together
// once, into one source of that period, so that fewer slices are added per
// byte. Merging pays only when the data is much longer than the merged
// period: at most kMergedPeriodLimit, and at most 1/kMergeGain of the data.
constexpr std::size_t kMergedPeriodLimit = 65536;
constexpr std::uint64_t kMergeGain = 16;

// Both sources hold one period each (not extended yet).
CyclicSource merge_sources(const CyclicSource& a, const CyclicSource& b,
                           std::size_t period) {
  CyclicSource merged;
  merged.period = period;
  merged.extended.resize(period);
  std::size_t i = a.start;
  std::size_t j = b.start;
  for (std::size_t k = 0; k < period; ++k) {
    merged.extended[k] =
        static_cast<unsigned char>(a.extended[i] + b.extended[j]);
    if (++i == a.period) i = 0;
    if (++j == b.period) j = 0;
  }
  return merged;
}

void merge_small_periods(std::vector<CyclicSource>& sources,
                         std::size_t limit) {
  bool merged = true;
  while (merged) {
    merged = false;
    std::size_t best_i = 0, best_j = 0, best_period = limit + 1;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      for (std::size_t j = i + 1; j < sources.size(); ++j) {
        const std::size_t period =
            std::lcm(sources[i].period, sources[j].period);
        if (period < best_period) {
          best_period = period;
          best_i = i;
          best_j = j;
        }
      }
    }
    if (best_period <= limit) {
      sources[best_i] =
          merge_sources(sources[best_i], sources[best_j], best_period);
      sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(best_j));
      merged = true;
    }
  }
}

#if defined(__GNUC__)
// Sixteen bytes added lane by lane (wrapping), in the compiler's vector
// registers.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

inline Bytes16 load16(const unsigned char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store16(unsigned char* p, Bytes16 v) {
  std::memcpy(p, &v, sizeof v);
}
#endif

// data[i] += the sum of the slices at i, for size bytes: up to four sources
// in one pass over the data, sixteen bytes at a time.
template <int kCount>
void add_slices(unsigned char* data, const unsigned char* const* slices,
                std::size_t size) {
  std::size_t i = 0;
#if defined(__GNUC__)
  for (; i + 32 <= size; i += 32) {
    Bytes16 low = load16(data + i);
    Bytes16 high = load16(data + i + 16);
    for (int k = 0; k < kCount; ++k) {
      low += load16(slices[k] + i);
      high += load16(slices[k] + i + 16);
    }
    store16(data + i, low);
    store16(data + i + 16, high);
  }
#endif
  for (; i < size; ++i) {
    unsigned sum = data[i];
    for (int k = 0; k < kCount; ++k) sum += slices[k][i];
    data[i] = static_cast<unsigned char>(sum);
  }
}

}  // namespace

void add_byte_slices(unsigned char* data, const unsigned char* const* slices,
                     std::size_t count, std::size_t size) {
  while (count > 0) {
    const std::size_t now = std::min<std::size_t>(count, 4);
    switch (now) {
      case 1:
        add_slices<1>(data, slices, size);
        break;
      case 2:
        add_slices<2>(data, slices, size);
        break;
      case 3:
        add_slices<3>(data, slices, size);
        break;
      default:
        add_slices<4>(data, slices, size);
        break;
    }
    slices += now;
    count -= now;
  }
}

SubstitutionKeystream make_substitution_keystream(const MasterKey& key,
                                                  int stage,
                                                  const StageTexts& texts,
                                                  Direction direction,
                                                  std::uint64_t length) {
  SubstitutionKeystream keystream;
  if (stage < 1 || stage > 10) return keystream;
  const table::SubstitutionRow& row =
      table::kSubstitutionRows[static_cast<std::size_t>(stage)];
  const int way = direction == Direction::encoding ? 1 : -1;
  const std::string fattening = ten_digit_form(key.fattening).digits;
  const std::string disorder = ten_digit_form(key.disorder).digits;
  auto digit = [](const std::string& digits, int k) {
    return static_cast<int>(
        static_cast<unsigned char>(digits.size() > static_cast<std::size_t>(k)
                                       ? digits[static_cast<std::size_t>(k)]
                                       : '0'));
  };
  std::vector<CyclicSource>& sources = keystream.sources;

  // Key texts: the given text of a slot, or the built-in one when absent
  // or empty.
  for (std::size_t slot = 0; slot < table::text_count(row); ++slot) {
    const table::TextSlot& term = row.texts[slot];
    const std::optional<std::string>& given = texts[slot];
    std::string_view text;
    if (given.has_value()) text = up_to_zero(*given);
    if (text.empty()) text = builtin_key_text(stage, static_cast<int>(slot));
    sources.push_back(text_source(text, term.start, way * term.sign));
  }

  // Fattening digits e, one per byte from E[0].
  if (!fattening.empty()) {
    sources.push_back(text_source(fattening, 0, way * row.e));
  }

  // User keys, each with its own period (stage 7's coupled ones with key5's).
  const std::size_t coupled_period =
      std::max<std::size_t>(up_to_zero(key.key5).size(), 1);
  for (std::size_t k = 0; k < table::key_count(row); ++k) {
    const table::UserKeyTerm& term = row.keys[k];
    const std::string_view text = up_to_zero(user_key(key, term.key));
    if (term.coupled) {
      CyclicSource source;
      source.period = coupled_period;
      source.extended.assign(coupled_period, 0);
      for (std::size_t i = 0; i < coupled_period && i < text.size(); ++i) {
        source.extended[i] =
            signed_byte(way * term.sign, static_cast<unsigned char>(text[i]));
      }
      sources.push_back(std::move(source));
    } else if (!text.empty()) {
      sources.push_back(text_source(text, 0, way * term.sign));
    }
  }

  // The linear part: constant + n * step for the n-th byte.
  int constant = 0;
  if (row.constant == table::DigitConstant::s0_plus_e0) {
    constant = digit(disorder, 0) + digit(fattening, 0);
  } else if (row.constant == table::DigitConstant::minus_x) {
    constant = -(digit(disorder, 9) - digit(fattening, 9));
  }
  int step = 0;
  for (const table::Counter* counter : {&row.p, &row.q, &row.r}) {
    using From = table::CounterStart::From;
    int start = counter->start.value;
    switch (counter->start.from) {
      case From::none:
        continue;
      case From::fattening_digit:
        start = digit(fattening, counter->start.value);
        break;
      case From::disorder_digit:
        start = digit(disorder, counter->start.value);
        break;
      case From::fixed:
        break;
    }
    constant += counter->weight * start;
    step += counter->weight * counter->step;
  }
  CyclicSource progression;
  progression.period = 256;
  progression.extended.resize(256);
  for (int i = 0; i < 256; ++i) {
    progression.extended[static_cast<std::size_t>(i)] =
        signed_byte(way, constant + (i + 1) * step);
  }
  sources.push_back(std::move(progression));

  merge_small_periods(sources, static_cast<std::size_t>(std::min<std::uint64_t>(
                                   kMergedPeriodLimit, length / kMergeGain)));
  keystream.slice = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(length, 1, kSubstitutionSlice));
  for (CyclicSource& source : sources) extend_source(source, keystream.slice);
  return keystream;
}

void apply_substitution(const SubstitutionKeystream& keystream,
                        unsigned char* data, std::size_t size,
                        std::uint64_t offset) {
  // A stage has at most eleven sources (three texts, E, six keys, the
  // counters), fewer after merging.
  constexpr std::size_t kMaxSources = 16;
  const unsigned char* slices[kMaxSources];
  const std::size_t count = std::min(keystream.sources.size(), kMaxSources);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t slice = std::min(size - done, keystream.slice);
    const std::uint64_t at = offset + done;
    for (std::size_t k = 0; k < count; ++k) {
      const CyclicSource& source = keystream.sources[k];
      const std::size_t index = static_cast<std::size_t>(
          (source.start + at % source.period) % source.period);
      slices[k] = source.extended.data() + index;
    }
    add_byte_slices(data + done, slices, count, slice);
    done += slice;
  }
}

bool substitution_leaves_every_input(const MasterKey& key, int stage,
                                     const StageTexts& texts) {
  if (stage < 1 || stage > 10 || stage_is_plain_copy(key, stage)) return true;
  // Built for no length: its sources keep their own periods, unmerged.
  const SubstitutionKeystream keystream =
      make_substitution_keystream(key, stage, texts, Direction::encoding, 0);
  std::size_t order = 0;
  for (const CyclicSource& source : keystream.sources) order += source.period;
  // What the stage makes of zeros is T itself: made of the key, cleared
  // when given back.
  WipedVector<unsigned char> sums(order, 0);
  apply_substitution(keystream, sums.data(), sums.size(), 0);
  return std::all_of(sums.begin(), sums.end(),
                     [](unsigned char sum) { return sum == 0; });
}

namespace {

// The engine of the stages: the keystream added to each chunk in place.
struct SubstitutionEngine {
  SubstitutionKeystream keystream;
  static constexpr bool separate_output = false;
  static constexpr std::size_t unit = 1;
  static constexpr StageHooks hooks{};
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t offset,
                 bool, unsigned char*) const {
    apply_substitution(keystream, data, size, offset);
    return {size, data, size};
  }
};

// The completion line counts the input; the size is checked against what
// the run expects at encoding stage 2 and decoding stage 1, every other
// stage against its input length. Decoding ends stages 2 and 1 with a line
// on the temporary files.
void plan_completion(StagePlan& plan, int stage, bool encoding) {
  const std::size_t index = static_cast<std::size_t>(stage);
  plan.completion.text = encoding ? stages_texts::kEncodingCompletion[index]
                                  : stages_texts::kDecodingCompletion[index];
  const bool checks_run_size = encoding ? stage == 2 : stage == 1;
  plan.completion.expected =
      checks_run_size ? ExpectedSize::run : ExpectedSize::input;
  if (!encoding && stage == 1) {
    plan.closing_line = stages_texts::kWaitRemovingTemporaries;
  } else if (!encoding && stage == 2) {
    plan.closing_line = stages_texts::kRemovingTemporaries;
  }
}

}  // namespace

PendingDestination substitution_stage(Console& console, CipherJob& job,
                                      const StageCall& call) {
  const int stage = call.stage;
  const Direction direction = call.direction;
  if (stage < 1 || stage > 10) return {};
  const bool encoding = direction == Direction::encoding;
  StagePlan plan;
  plan.files = stage_file_spec(job, stage, direction, call.first, call.second);
  plan.wording = encoding ? Wording::encoding : Wording::decoding;
  // The stage's own user key (key1 for stage 1, ...) empty: a plain copy.
  plan.path = stage_is_plain_copy(job.active_key.key, stage)
                  ? StagePath::plain_copy
                  : StagePath::transform;
  if (encoding && stage == 1) plan.input_size = InputSize::set;
  plan.progress = encoding ? stages_texts::kProgressEncoding
                           : stages_texts::kProgressDecoding;
  plan_completion(plan, stage, encoding);
  return run_stage(console, job, plan,
                   [&](const OpenStage& files) {
                     // The keystream holds copies of the texts: the caller's
                     // stay as they are.
                     return SubstitutionEngine{make_substitution_keystream(
                         job.active_key.key, stage, call.texts, direction,
                         files.length)};
                   })
      .destination;
}

void negate_bytes(unsigned char* data, std::size_t size) {
  std::size_t i = 0;
#if defined(__GNUC__)
  for (; i + 16 <= size; i += 16) store16(data + i, -load16(data + i));
#endif
  for (; i < size; ++i) data[i] = static_cast<unsigned char>(-data[i]);
}

}  // namespace tarvosen
