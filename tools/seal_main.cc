// tarvosen_seal FILE: writes the digest of the executable FILE into its
// seal slot. Run after every link; sealing twice gives the same file.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/platform_texts.h"
#include "platform/seal.h"

namespace tarvosen {

namespace {

namespace t = platform_texts;

// Writes by length, so a view without a closing zero is fine. The result is ignored: a message
// that can't be written doesn't change the exit code.
void say(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

}  // namespace tarvosen

using namespace tarvosen;

int main(int argc, char** argv) {
  // The program's own name counts, so 2 means exactly one FILE. Exit code 2 is kept for wrong
  // usage, 1 for a failed seal.
  if (argc != 2) {
    say(stderr, t::kSealUsage);
    return 2;
  }
  const std::string path = argv[1];
  // Stays empty only when sealing succeeded; a new SealResult needs its own case, or it would pass
  // for success here.
  std::string_view failure;
  switch (seal_file(path)) {
    case SealResult::sealed:
      break;
    case SealResult::unreadable:
      failure = t::kSealUnreadable;
      break;
    case SealResult::no_marker:
      failure = t::kSealNoMarker;
      break;
    case SealResult::several_markers:
      failure = t::kSealSeveralMarkers;
      break;
    case SealResult::truncated_slot:
      failure = t::kSealTruncated;
      break;
    case SealResult::write_failed:
      failure = t::kSealWriteFailed;
      break;
  }
  if (!failure.empty()) {
    say(stderr, failure);
    say(stderr, path);
    say(stderr, "\n");
    return 1;
  }
  // Success is reported only after the file at the path checks as intact; any other status ends
  // like a failed write.
  if (verify_seal(path) != SealStatus::intact) {
    say(stderr, t::kSealWriteFailed);
    say(stderr, path);
    say(stderr, "\n");
    return 1;
  }
  say(stdout, t::kSealDone);
  say(stdout, path);
  say(stdout, "\n");
  return 0;
}
