// The confirmation stage (23): keys the data with the bytes of a file the
// user chooses and with the digits of the fattening and disorder numbers, or
// makes a plain copy of the data when no confirmation is wanted.
//
// Byte i of the input (from 0), with A the confirmation file's length and N
// the input's: the digit term is FD[i mod 10] - SD[i mod 10] when A >= N (the
// long case), SD - FD otherwise; the confirmation byte is c[i] for i < A and
// 255 from A on. Encoding adds both, decoding subtracts them.
#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "keybook/master_key.h"
#include "keybook/ten_digit_form.h"
#include "platform/files.h"
#include "platform/wiping.h"
#include "stages/stage_families.h"
#include "stages/stage_frame.h"
#include "stages/stage_progress.h"
#include "stages/stages.h"
#include "stages/stages_texts.h"
#include "stages/substitution_stages.h"

namespace tarvosen {

namespace {

// The engine of the stage: the confirmation bytes and the digit terms added
// to each chunk in place.
struct ConfirmationEngine {
  std::FILE* confirmation = nullptr;
  std::uint64_t confirmation_length = 0;
  bool negate = false;
  // The key's digits and the confirmation file's bytes: cleared when
  // given back.
  WipedVector<unsigned char> digit_terms;
  WipedVector<unsigned char> keyed;
  static constexpr bool separate_output = false;
  static constexpr std::size_t unit = 1;
  static constexpr StageHooks hooks{};
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t offset,
                 bool, unsigned char*) {
    // Confirmation bytes of this chunk: the file's bytes while they last,
    // 255 after them (also for a file that shrank meanwhile).
    std::fill(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(size),
              static_cast<unsigned char>(0xFF));
    if (offset < confirmation_length) {
      const std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(size, confirmation_length - offset));
      read_fully(confirmation, keyed.data(), want);
    }
    if (negate) negate_bytes(keyed.data(), size);
    const unsigned char* slices[2] = {keyed.data(),
                                      digit_terms.data() + offset % 10};
    add_byte_slices(data, slices, 2, size);
    return {size, data, size};
  }
};

ConfirmationEngine confirmation_engine(const MasterKey& key,
                                       Direction direction,
                                       const OpenStage& files,
                                       std::FILE* confirmation,
                                       std::uint64_t confirmation_length) {
  const std::string fattening = ten_digit_form(key.fattening).digits;
  const std::string disorder = ten_digit_form(key.disorder).digits;
  const bool long_case = confirmation_length >= files.length;
  const int way = direction == Direction::encoding ? 1 : -1;
  ConfirmationEngine engine;
  engine.confirmation = confirmation;
  engine.confirmation_length = confirmation_length;
  engine.negate = way < 0;
  // Digit terms, signed for the direction, repeated to cover any chunk (a
  // chunk is never longer than the input nor than the stage buffer).
  const std::size_t span = static_cast<std::size_t>(
      std::min<std::uint64_t>(files.length, files.buffer_size));
  engine.digit_terms.resize(10 + span);
  for (std::size_t i = 0; i < engine.digit_terms.size(); ++i) {
    const std::size_t j = i % 10;
    const int fd = j < fattening.size() ? fattening[j] - '0' : 0;
    const int sd = j < disorder.size() ? disorder[j] - '0' : 0;
    engine.digit_terms[i] =
        static_cast<unsigned char>(way * (long_case ? fd - sd : sd - fd));
  }
  engine.keyed.resize(span);
  return engine;
}

PendingDestination decline(Console& console, CipherJob& job,
                           const StageFileSpec& file_spec) {
  write_text(console, stages_texts::kConfirmDeclined);
  return make_plain_copy(console, job, file_spec).destination;
}

// The keyed pass over the input with an open confirmation file (closed here).
PendingDestination confirm(Console& console, CipherJob& job,
                           Direction direction, const StageFileSpec& file_spec,
                           FileHandle confirmation) {
  const std::int64_t measured = file_length(confirmation.get());
  if (measured < 0) {
    // A confirmation file of unknown length would key the data with
    // bytes it does not have: the stage fails and writes nothing.
    note_failure(job.outcome, RunFailure::open_failed);
    write_open_failure(console, job,
                       direction == Direction::decoding ? Wording::decoding
                                                        : Wording::encoding);
    return {};
  }
  const std::uint64_t confirmation_length =
      static_cast<std::uint64_t>(measured);

  StagePlan plan;
  plan.files = file_spec;
  plan.wording =
      direction == Direction::decoding ? Wording::decoding : Wording::encoding;
  plan.input_size = InputSize::set;
  // No progress line: the stage is silent on success.
  // No progress line and no completion line: the stage is silent on
  // success; a short output (failed write, shrinking input) is reported
  // with the frame's lost-byte warning.
  StageEnd end = run_stage(console, job, plan, [&](const OpenStage& files) {
    if (files.length >= kProgressThreshold) flush_console(console);
    return confirmation_engine(job.active_key.key, direction, files,
                               confirmation.get(), confirmation_length);
  });
  return std::move(end.destination);
}

}  // namespace

PendingDestination confirmation_stage(Console& console, CipherJob& job,
                                      const StageCall& call) {
  if (call.stage != kConfirmationStage) return {};
  const Direction direction = call.direction;
  const std::optional<std::string>& confirmation = call.confirmation;
  // Encoding writes the run's destination; decoding reads the run's source.
  const StageFileSpec file_spec = stage_file_spec(
      job, kConfirmationStage, direction, call.first, call.second);
  FileHandle file(confirmation.has_value() && !confirmation->empty()
                      ? open_for_reading(*confirmation)
                      : nullptr);
  if (!file) return decline(console, job, file_spec);
  return confirm(console, job, direction, file_spec, std::move(file));
}

}  // namespace tarvosen
