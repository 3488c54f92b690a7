// Every stage encoded and then decoded with the same job must give its input
// back: the input chooses the stage (1 .. 23), every field of the key (any
// bytes, any numbers, any bit patterns of the doubles), the key texts of
// stages 1 to 10, the confirmation file of stage 23, the fattening clock and
// the data.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "console/console.h"
#include "fuzz/fuzz_support.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "stages/stages.h"

namespace tarvosen {

namespace {

// Runs one chosen stage forwards and backwards over files in memory and aborts the process when
// the bytes differ. The input is written under the name that stage reads, encoded into a second
// file, decoded again and compared. Stage 23 runs through its own function, the others through
// encode_stage and decode_stage. Key, texts and clock stay the same for both directions, since
// decoding depends on them.
constexpr const char* kFirst = "qvt01.qvt";
constexpr const char* kSecond = "qvt02.qvt";
constexpr const char* kSource = "fuente.bin";
constexpr const char* kDestination = "destino.bin";
constexpr const char* kConfirmation = "confirma.bin";

// Held outside the function because the clock takes no arguments. It is set once per execution, so
// encoding and decoding see the same time.
std::int64_t fixed_now = 0;
std::int64_t fixed_clock() { return fixed_now; }

std::string text_up_to(FuzzedDataProvider& input, std::size_t limit) {
  std::string text = input.ConsumeRandomLengthString(limit);
  if (text.size() > limit) text.resize(limit);
  return text;
}

// Any double: raw bit patterns (NaN, infinities, denormals, huge) or
// ordinary numbers of the size a user types.
double any_number(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
      const auto bits = input.ConsumeIntegral<std::uint64_t>();
      double value = 0;
      // Copying the bytes is the defined way to reinterpret them; a cast of the pointer would
      // break the aliasing rules.
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 1:
      return input.ConsumeFloatingPoint<double>();
    case 2:
      return input.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
    default:
      // The divisor starts at 1, so there is no division by zero. For example, 311117 over 100000
      // gives 3.11117.
      return static_cast<double>(input.ConsumeIntegral<std::int32_t>()) /
             static_cast<double>(
                 input.ConsumeIntegralInRange<std::int32_t>(1, 100000));
  }
}

// The console text goes out before the abort, because it is lost with the process.
[[noreturn]] void fail(const char* what, const std::string& messages) {
  std::fprintf(stderr, "round trip failed: %s\n--- console ---\n%s\n", what,
               messages.c_str());
  std::abort();
}

}  // namespace

}  // namespace tarvosen

using namespace tarvosen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // Must stay a named variable: its destructor empties the file system at the return, and a
  // temporary would do so at once.
  const auto emptied = fuzz_support::start_empty();
  FuzzedDataProvider input(data, size);

  // The order of the Consume calls fixes what each input byte means, so reordering them changes
  // what saved inputs test. An exhausted input yields the lowest value, here stage 1.
  const int stage = input.ConsumeIntegralInRange<int>(1, 23);
  CipherJob job;
  // A reference into the job, so filling the key fills the job.
  MasterKey& key = job.active_key.key;
  key.name = text_up_to(input, kNameLength);
  for (int k = 1; k <= 10; ++k)
    user_key(key, k) = text_up_to(input, kUserKeyLength);
  key.fattening = any_number(input);
  key.disorder = any_number(input);
  key.disorder_sign = input.ConsumeIntegral<std::int32_t>();
  key.disorder_point = input.ConsumeIntegral<std::int32_t>();
  fixed_now = input.ConsumeIntegral<std::int64_t>();
  job.clock = fixed_clock;

  StageTexts texts;
  if (stage <= 10) {
    for (auto& text : texts) {
      if (input.ConsumeBool()) text = input.ConsumeRandomLengthString(300);
    }
  }
  std::optional<std::string> confirmation;
  if (stage == 23) {
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
      case 0:
        break;  // none given
      case 1:
        // No file of this name is written, so the stage is given a name with nothing behind it.
        confirmation = "no_existe.bin";
        break;
      default: {
        const std::string bytes = input.ConsumeRandomLengthString(4096);
        fuzz_support::write_bytes(kConfirmation, bytes.data(), bytes.size());
        confirmation = kConfirmation;
      }
    }
  }
  // Has to be the last read, since it takes everything left.
  const std::string plain = input.ConsumeRemainingBytesAsString();

  job.source_name = kSource;
  job.source_path = kSource;
  job.destination_name = kDestination;
  job.destination_path = kDestination;
  job.input_size = plain.size();

  // Where the stage reads on the way there, and where decoding writes back.
  std::string start;
  std::string other;
  // Stages alternate between the two files: 2 reads kFirst and writes kSecond, 3 goes the other
  // way, and 22 ends in kSecond, where 23 begins. Only the two ends use the source and destination
  // names.
  if (stage == 1) {
    start = kSource;
    other = kFirst;
  } else if (stage == 23) {
    start = kSecond;
    other = kDestination;
  } else if (stage % 2 == 0) {
    start = kFirst;
    other = kSecond;
  } else {
    start = kSecond;
    other = kFirst;
  }
  fuzz_support::write_bytes(start, plain.data(), plain.size());
  fuzz_support::write_bytes(other, "", 0);

  std::ostringstream out;
  std::istringstream no_input;
  Console console = make_console(no_input, out);
  std::string back_name;
  if (stage == 23) {
    // The stage is an argument of the call, so it has finished before commit_destination starts.
    // Each direction gets its own copy of the confirmation name, leaving the original for the
    // second call.
    commit_destination(console, job.outcome,
                       run_confirmation_stage(
                           console, job, Direction::encoding,
                           std::optional<std::string>(confirmation), kSecond));
    // Decoding reads the encoded file as its source.
    job.source_name = kDestination;
    job.source_path = kDestination;
    job.destination_name = kSource;
    job.destination_path = kSource;
    commit_destination(console, job.outcome,
                       run_confirmation_stage(
                           console, job, Direction::decoding,
                           std::optional<std::string>(confirmation), kSecond));
    back_name = kSecond;
  } else {
    encode_stage(console, job, stage, texts, kFirst, kSecond);
    commit_destination(
        console, job.outcome,
        decode_stage(console, job, stage, texts, kFirst, kSecond));
    // Decoding stage 1 writes to the destination, not over the source it started from. The other
    // stages here restore the file they read.
    back_name = stage == 1 ? kDestination : start;
  }

  const std::string messages = out.str();
  // A missing file reads as empty, so it counts as a difference whenever the input had bytes.
  if (fuzz_support::read_bytes(back_name) != plain)
    fail("data differ", messages);
  // Checked even when the data match; the stream holds the messages of both directions.
  if (messages.find("SE HAN PERDIDO") != std::string::npos) {
    fail("lost bytes reported", messages);
  }
  return 0;
}

// libFuzzer calls this once before the first execution, so the file system is in place by then.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::set_up();
  return 0;
}
