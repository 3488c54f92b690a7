// A build check of the engines' stated hooks, compiled by the tests (never
// linked) in three forms: as written it builds; with TARVOSEN_MISSPELT_HOOK
// its engine states a note hook but spells it notes(), and with
// TARVOSEN_UNSTATED_HOOK it has note() without stating it: both must fail
// to build on the frame's check of the stated hooks.
#include <cstddef>
#include <cstdint>

#include "stages/stage_frame.h"

namespace tarvosen {

struct NotingEngine {
  static constexpr bool separate_output = false;
  static constexpr std::size_t unit = 1;
#if defined(TARVOSEN_UNSTATED_HOOK)
  static constexpr StageHooks hooks{};
#else
  static constexpr StageHooks hooks{.note = true};
#endif
  StageStep step(unsigned char* data, std::size_t size, std::uint64_t, bool,
                 unsigned char*) {
    return {size, data, size};
  }
#if defined(TARVOSEN_MISSPELT_HOOK)
  std::uint64_t notes() const { return 1; }
#else
  std::uint64_t note() const { return 1; }
#endif
};

template void complete_stage<NotingEngine>(Console&, OpenStage&,
                                           const StagePlan&, NotingEngine&,
                                           std::uint64_t);

}  // namespace tarvosen
