// The substitution stages 1 to 10. For the n-th byte (n from 1) the sum T is
// a sum of cyclic sequences (key texts from their start positions, the
// fattening digits E, the user keys, each with its own period) plus one
// linear progression in n (every counter of the stage and the constant digit
// terms together). Each cyclic sequence is built once per call, signed for
// the direction, and repeated far enough that a slice of the data adds a
// contiguous run of it.
#include "stages/substitution_stages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "keybook/ten_digit_form.h"
#include "stages/builtin_texts.h"
#include "stages/stage_texts.h"

namespace {

// Where a counter starts: a fattening digit E[k], a disorder digit S[k]
// (their character codes) or a fixed value.
enum class CounterStart { fattening_digit, disorder_digit, fixed };

struct CounterTerm {
  CounterStart from = CounterStart::fixed;
  int value = 0;       // digit index, or the fixed start
  int step = 0;        // added before each byte
  int multiplier = 1;  // how the counter enters T (+1, -1, -2)
};

struct TextTerm {
  int start = 0;  // start position in the text of this slot
  int sign = 1;
};

struct KeyTerm {
  int key = 0;  // user key 1 .. 10
  int sign = 1;
  bool coupled = false;  // cycles with key5's length instead of its own
};

// The constant digit term of a stage.
enum class DigitConstant { none, first_digits, last_difference };

struct StageRow {
  int text_count = 1;
  std::array<TextTerm, 3> texts{};
  int fattening_sign = 1;  // sign of e, the next fattening digit
  int key_count = 0;
  std::array<KeyTerm, 6> keys{};
  DigitConstant constant = DigitConstant::none;
  int counter_count = 0;
  std::array<CounterTerm, 3> counters{};
};

constexpr CounterTerm fd(int k, int step, int multiplier = 1) {
  return {CounterStart::fattening_digit, k, step, multiplier};
}
constexpr CounterTerm sd(int k, int step) {
  return {CounterStart::disorder_digit, k, step, 1};
}
constexpr CounterTerm fixed(int start, int step, int multiplier = 1) {
  return {CounterStart::fixed, start, step, multiplier};
}
constexpr KeyTerm plus(int k) { return {k, 1, false}; }
constexpr KeyTerm minus(int k) { return {k, -1, false}; }
constexpr KeyTerm coupled(int k) { return {k, 1, true}; }

// The stage table, rows 1 .. 10 (row 0 unused).
constexpr std::array<StageRow, 11> kStageRows = {{
    {},
    // 1: K + e + u1 + S[0] + E[0] + R
    {1,
     {{{0, 1}}},
     1,
     1,
     {{plus(1)}},
     DigitConstant::first_digits,
     1,
     {{fixed(0, 1)}}},
    // 2: K + e + u2 + P + Q + R
    {1,
     {{{0, 1}}},
     1,
     1,
     {{plus(2)}},
     DigitConstant::none,
     3,
     {{fd(1, 23), sd(1, 5), fixed(57, 7)}}},
    // 3: K + e + u3 - u2 + P + Q + R
    {1,
     {{{0, 1}}},
     1,
     2,
     {{plus(3), minus(2)}},
     DigitConstant::none,
     3,
     {{fd(2, 7), sd(2, 12), fixed(98, 21)}}},
    // 4: K + e + u4 + u1 + P + Q + R
    {1,
     {{{0, 1}}},
     1,
     2,
     {{plus(4), plus(1)}},
     DigitConstant::none,
     3,
     {{fd(3, 25), sd(3, 253), fixed(22, 49)}}},
    // 5: K + e + u5 + u4 + u3 + P + Q + R
    {1,
     {{{0, 1}}},
     1,
     3,
     {{plus(5), plus(4), plus(3)}},
     DigitConstant::none,
     3,
     {{fd(4, 27), sd(4, 112), fixed(198, 237)}}},
    // 6: K + e + u6 + u5 + u4 + u3 + P + Q + R
    {1,
     {{{0, 1}}},
     1,
     4,
     {{plus(6), plus(5), plus(4), plus(3)}},
     DigitConstant::none,
     3,
     {{fd(5, 45), sd(5, 20), fixed(7, 3)}}},
    // 7: K + e + u7 + u5 + u3 + u1 + P + Q + R, u3 and u1 with key5's period
    {1,
     {{{0, 1}}},
     1,
     4,
     {{plus(7), plus(5), coupled(3), coupled(1)}},
     DigitConstant::none,
     3,
     {{fd(6, 21), sd(6, 7), fixed(229, 13)}}},
    // 8: K + e + u8 + u7 - u9 - u10 + P + Q + R
    {1,
     {{{0, 1}}},
     1,
     4,
     {{plus(8), plus(7), minus(9), minus(10)}},
     DigitConstant::none,
     3,
     {{fd(7, 3), sd(7, 21), fixed(21, 1)}}},
    // 9: TA + TB + TC + e + u9 + u8 + u7 - u2 + P + Q + R
    {3,
     {{{3, 1}, {21, 1}, {56, 1}}},
     1,
     4,
     {{plus(9), plus(8), plus(7), minus(2)}},
     DigitConstant::none,
     3,
     {{fd(8, 18), sd(8, 253), fixed(17, 9)}}},
    // 10: u1 - u10 - u9 - e - TA - TB - TC - X - 2P - R
    {3,
     {{{0, -1}, {5, -1}, {32, -1}}},
     -1,
     3,
     {{plus(1), minus(10), minus(9)}},
     DigitConstant::last_difference,
     2,
     {{fd(9, 255, -2), fixed(10, 255, -1)}}},
}};

// A text as C would see it: up to its first zero byte.
std::string_view up_to_zero(std::string_view text) {
  const std::size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

// The signed sequence seq, repeated to period + slice bytes.
CyclicSource make_source(const std::vector<unsigned char>& sequence,
                         std::size_t start) {
  CyclicSource source;
  source.period = sequence.size();
  source.start = start % source.period;
  source.extended.resize(source.period + kSubstitutionSlice);
  for (std::size_t i = 0; i < source.extended.size(); ++i) {
    source.extended[i] = sequence[i % source.period];
  }
  return source;
}

unsigned char signed_byte(int sign, int value) {
  return static_cast<unsigned char>(sign * value);
}

void add_text_source(SubstitutionKeystream& keystream, std::string_view text,
                     std::size_t start, int sign) {
  if (text.empty()) return;
  std::vector<unsigned char> sequence(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    sequence[i] = signed_byte(sign, static_cast<unsigned char>(text[i]));
  }
  keystream.sources.push_back(make_source(sequence, start));
}

// Sources whose periods have a small common multiple are added together
// once, into one source of that period, so that fewer slices are added per
// byte.
constexpr std::size_t kMergedPeriodLimit = 65536;

CyclicSource merge_sources(const CyclicSource& a, const CyclicSource& b,
                           std::size_t period) {
  std::vector<unsigned char> sequence(period);
  for (std::size_t k = 0; k < period; ++k) {
    sequence[k] =
        static_cast<unsigned char>(a.extended[(a.start + k) % a.period] +
                                   b.extended[(b.start + k) % b.period]);
  }
  return make_source(sequence, 0);
}

void merge_small_periods(std::vector<CyclicSource>& sources) {
  bool merged = true;
  while (merged) {
    merged = false;
    std::size_t best_i = 0, best_j = 0, best_period = kMergedPeriodLimit + 1;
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
    if (best_period <= kMergedPeriodLimit) {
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
                                                  Direction direction) {
  SubstitutionKeystream keystream;
  if (stage < 1 || stage > 10) return keystream;
  const StageRow& row = kStageRows[static_cast<std::size_t>(stage)];
  const int way = direction == Direction::encoding ? 1 : -1;
  const std::string fattening = ten_digit_form(key.fattening).digits;
  const std::string disorder = ten_digit_form(key.disorder).digits;
  auto digit = [](const std::string& digits, int k) {
    return static_cast<int>(
        static_cast<unsigned char>(digits.size() > static_cast<std::size_t>(k)
                                       ? digits[static_cast<std::size_t>(k)]
                                       : '0'));
  };

  // Key texts: the given text of a slot, or the built-in one when absent
  // or empty.
  for (int slot = 0; slot < row.text_count; ++slot) {
    const TextTerm& term = row.texts[static_cast<std::size_t>(slot)];
    const std::optional<std::string>& given =
        texts[static_cast<std::size_t>(slot)];
    std::string_view text;
    if (given.has_value()) text = up_to_zero(*given);
    if (text.empty()) text = builtin_key_text(stage, slot);
    add_text_source(keystream, text, static_cast<std::size_t>(term.start),
                    way * term.sign);
  }

  // Fattening digits e, one per byte from E[0].
  add_text_source(keystream, fattening, 0, way * row.fattening_sign);

  // User keys, each with its own period (stage 7's coupled ones with key5's).
  const std::size_t coupled_period =
      std::max<std::size_t>(up_to_zero(key.key5).size(), 1);
  for (int k = 0; k < row.key_count; ++k) {
    const KeyTerm& term = row.keys[static_cast<std::size_t>(k)];
    const std::string_view text = up_to_zero(user_key(key, term.key));
    if (term.coupled) {
      std::vector<unsigned char> sequence(coupled_period, 0);
      for (std::size_t i = 0; i < coupled_period && i < text.size(); ++i) {
        sequence[i] =
            signed_byte(way * term.sign, static_cast<unsigned char>(text[i]));
      }
      keystream.sources.push_back(make_source(sequence, 0));
    } else {
      add_text_source(keystream, text, 0, way * term.sign);
    }
  }

  // The linear part: constant + n * step for the n-th byte.
  int constant = 0;
  if (row.constant == DigitConstant::first_digits) {
    constant = digit(disorder, 0) + digit(fattening, 0);
  } else if (row.constant == DigitConstant::last_difference) {
    constant = -(digit(disorder, 9) - digit(fattening, 9));
  }
  int step = 0;
  for (int c = 0; c < row.counter_count; ++c) {
    const CounterTerm& counter = row.counters[static_cast<std::size_t>(c)];
    int start = counter.value;
    if (counter.from == CounterStart::fattening_digit) {
      start = digit(fattening, counter.value);
    } else if (counter.from == CounterStart::disorder_digit) {
      start = digit(disorder, counter.value);
    }
    constant += counter.multiplier * start;
    step += counter.multiplier * counter.step;
  }
  std::vector<unsigned char> progression(256);
  for (int i = 0; i < 256; ++i) {
    progression[static_cast<std::size_t>(i)] =
        signed_byte(way, constant + (i + 1) * step);
  }
  keystream.sources.push_back(make_source(progression, 0));
  merge_small_periods(keystream.sources);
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
    const std::size_t slice = std::min(size - done, kSubstitutionSlice);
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

int run_substitution_stage(Console& console, CipherJob& job, int stage,
                           Direction direction, const StageTexts& texts,
                           const std::string& first,
                           const std::string& second) {
  if (stage < 1 || stage > 10) return 1;
  const bool encoding = direction == Direction::encoding;
  // The texts are taken into the keystream first; the caller's stay as they
  // are.
  const SubstitutionKeystream keystream =
      make_substitution_keystream(job.active_key.key, stage, texts, direction);

  StageFiles files = stage_files(job, stage, direction, first, second);
  const bool opened = open_stage_files(files);
  if (encoding && stage == 1) job.input_size = files.length;
  // The stage's own user key (key1 for stage 1, ...) empty: a plain copy.
  const bool plain_copy =
      up_to_zero(user_key(job.active_key.key, stage)).empty();
  if (stage_ends_early(console, job, files, opened, !encoding, plain_copy)) {
    return 1;
  }

  write_progress_line(console, job,
                      encoding ? stage_texts::kProgressEncoding
                               : stage_texts::kProgressDecoding);
  const std::uint64_t written =
      stream_stage(files, [&keystream](unsigned char* data, std::size_t size,
                                       std::uint64_t offset) {
        apply_substitution(keystream, data, size, offset);
      });
  close_stage_files(files);

  const bool checked = encoding ? stage == 2 : stage == 1;
  write_completion_and_check(
      console,
      encoding
          ? stage_texts::kEncodingCompletion[static_cast<std::size_t>(stage)]
          : stage_texts::kDecodingCompletion[static_cast<std::size_t>(stage)],
      files, written, checked, job.input_size);
  if (!encoding && stage == 1) {
    write_line_break(console);
    write_text(console, stage_texts::kWaitRemovingTemporaries);
    write_line_break(console);
  } else if (!encoding && stage == 2) {
    write_line_break(console);
    write_text(console, stage_texts::kRemovingTemporaries);
    write_line_break(console);
  }
  return 1;
}

void negate_bytes(unsigned char* data, std::size_t size) {
  std::size_t i = 0;
#if defined(__GNUC__)
  for (; i + 16 <= size; i += 16) store16(data + i, -load16(data + i));
#endif
  for (; i < size; ++i) data[i] = static_cast<unsigned char>(-data[i]);
}
