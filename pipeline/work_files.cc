// The two work files: their names, claiming them before a run, and
// discarding them after it.
#include "pipeline/work_files.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "pipeline/pipeline_texts.h"
#include "pipeline/secure_clearing.h"
#include "platform/files.h"
#include "platform/interrupt_cleanup.h"
#include "platform/random_generator.h"

namespace tarvosen {

namespace t = pipeline_texts;

namespace {

constexpr std::string_view kFirstSuffix = "qvt01.qvt";
constexpr std::string_view kSecondSuffix = "qvt02.qvt";
constexpr int kClaimTries = 100;

}  // namespace

WorkFiles choose_work_file_names(const std::vector<std::string>& parameters,
                                 std::int64_t now_seconds) {
  WorkFiles files{std::string(kFirstSuffix), std::string(kSecondSuffix)};
  if (parameters.size() < 6 || parameters[3] == "0") return files;

  RandomGenerator generator;
  seed_random(generator, static_cast<std::uint32_t>(now_seconds));
  const std::uint64_t n = std::uint64_t{draw_random(generator)} * 1000;
  const std::string stem = parameters[3] + std::to_string(n);

  const std::size_t length = stem.size();
  std::size_t take = kFirstSuffix.size();
  if (length >= 4 && length - 4 < kFirstSuffix.size()) take = length - 4;
  // The first five suffix characters are the first that tell the two
  // names apart; a shorter cut would give both work files one name.
  if (take < 5) take = kFirstSuffix.size();
  files.first = stem + std::string(kFirstSuffix.substr(0, take));
  files.second = stem + std::string(kSecondSuffix.substr(0, take));
  return files;
}

bool claim_work_file(Console& console, std::string& name,
                     const std::string& other, ClaimFailure failure,
                     FileIdentity* made, FailureReason* why_not) {
  // Why the last name tried could not be made (every name taken: EEXIST).
  FailureReason why = system_reason(EEXIST);
  for (int attempt = 0; attempt < kClaimTries; ++attempt) {
    const std::string candidate =
        attempt == 0 ? name : name + "_" + std::to_string(attempt);
    if (candidate == other || file_exists(candidate)) continue;
    // The file is the run's own only once created: an interrupt before
    // that leaves whatever has that name alone. Creating and guarding are
    // one step for an interrupt: one that arrives meanwhile waits until the
    // guard holds the new file, and then removes it.
    FileHandle file = [&] {
      const InterruptHold hold;
      FileHandle made(create_exclusive(candidate));
      // The guard holds every name the system can make and more files than
      // a run has at once; one it could not hold would only be left behind
      // by an interrupt, which is no reason to refuse the run.
      if (made) (void)guard_file(disk_name(candidate));
      return made;
    }();
    if (!file) {
      why = last_system_reason();
      // Taken in the meantime: try the next name. Anything else (a folder
      // that cannot be written, a missing folder) will not improve.
      if (file_exists(candidate)) continue;
      break;
    }
    const FileIdentity identity = file_identity(file.get());
    if (!close_handle(file)) {
      why = last_system_reason();
      delete_and_unguard(candidate);
      break;
    }
    if (made != nullptr) *made = identity;
    name = candidate;
    return true;
  }
  write_line_break(console);
  write_text(console, t::kClaimFailedHead);
  write_text(console, name);
  if (failure == ClaimFailure::cancels_run) {
    write_text(console, t::kClaimFailedTail);
  }
  write_line_break(console);
  write_reason_line(console, why);
  if (why_not != nullptr) *why_not = why;
  return false;
}

bool claim_work_files(Console& console, WorkFiles& files, ClaimFailure failure,
                      FileIdentity* first_made, FileIdentity* second_made,
                      FailureReason* why_not) {
  FileIdentity first;
  if (!claim_work_file(console, files.first, files.second, failure, &first,
                       why_not)) {
    return false;
  }
  if (first_made != nullptr) *first_made = first;
  if (!claim_work_file(console, files.second, files.first, failure, second_made,
                       why_not)) {
    secure_clear(console, files.first, &first);
    delete_and_unguard(files.first);
    return false;
  }
  return true;
}

bool discard_work_file(Console& console, const std::string& name, int which,
                       const FileIdentity* own) {
  if (name.empty()) return true;
  if (secure_clear(console, name, own)) {
    delete_and_unguard(name);
    return true;
  }
  write_own_line(console,
                 which == 1 ? t::kDiscardFirstFailed : t::kDiscardSecondFailed);
  // A work file that could not be overwritten (a full disk, a file system
  // that refuses the write) must still not stay readable: cut it to nothing
  // and delete it. Only a regular file the run can open is cut (with own:
  // only the file the run made); the deletion never reaches a folder.
  if (!is_regular_file(name)) return false;
  if (leave_empty(name, own) && delete_and_unguard(name)) {
    write_own_line(console, t::kDiscardEmptiedAndDeleted);
  }
  return false;
}

}  // namespace tarvosen
