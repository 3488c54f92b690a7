// The two work files: their names, claiming them before a run, and
// discarding them after it.
#include "pipeline/work_files.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp1252_translation.h"
#include "console/visible_text.h"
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

// The two names derived from the source name and the digits.
WorkFiles derived_names(std::string_view source, const std::string& digits) {
  const std::string stem = std::string(source) + digits;
  const std::size_t length = stem.size();
  std::size_t take = kFirstSuffix.size();
  if (length >= 4 && length - 4 < kFirstSuffix.size()) take = length - 4;
  // The first five suffix characters are the first that tell the two
  // names apart; a shorter cut would give both work files one name.
  if (take < 5) take = kFirstSuffix.size();
  return {stem + std::string(kFirstSuffix.substr(0, take)),
          stem + std::string(kSecondSuffix.substr(0, take))};
}

// Do both names fit their folder, with room for the longest counter a claim
// may append?
bool names_fit(const WorkFiles& files) {
  std::string room(1, '_');
  room += std::to_string(kClaimTries - 1);
  return !leaf_too_long(files.first + room) &&
         !leaf_too_long(files.second + room);
}

}  // namespace

WorkFiles shortened_work_file_names(const std::string& source,
                                    const std::string& digits) {
  const FolderLimitsRemembered remembered;  // every name tried, one folder
  WorkFiles files = derived_names(source, digits);
  if (names_fit(files)) return files;
  // The source's leaf is cut from its end, whole characters at a time (a
  // character the console holds marked is never split), to the longest
  // that fits; the folder, the digits and the suffixes stay, so the two
  // names still differ, and their exclusive creation keeps them apart from
  // every other file.
  const std::size_t leaf = leaf_start_of(source);
  std::vector<std::size_t> ends = {leaf};
  for (std::size_t i = leaf; i < source.size();) {
    i += console_character_at(source, i).length;
    ends.push_back(i);
  }
  // ends[kept] fits for kept = 0 when anything does; the longest that fits
  // is searched, the fit shrinking as the leaf grows.
  std::size_t low = 0;
  std::size_t high = ends.size() - 1;  // does not fit
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    if (names_fit(derived_names(
            std::string_view(source).substr(0, ends[middle]), digits))) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return derived_names(std::string_view(source).substr(0, ends[low]), digits);
}

WorkFiles choose_work_file_names(const std::vector<std::string>& parameters,
                                 std::int64_t now_seconds) {
  WorkFiles files{std::string(kFirstSuffix), std::string(kSecondSuffix)};
  if (parameters.size() < 6 || parameters[3] == "0") return files;

  RandomGenerator generator;
  seed_random(generator, static_cast<std::uint32_t>(now_seconds));
  const std::uint64_t n = std::uint64_t{draw_random(generator)} * 1000;
  return shortened_work_file_names(parameters[3], std::to_string(n));
}

void close_held(FileHandle& held, const std::string& name) {
  if (!held) return;
  release_held_stream(disk_name(name));
  held.reset();
}

bool claim_work_file(Console& console, std::string& name,
                     const std::string& other, ClaimFailure failure,
                     FileIdentity* made, FailureReason* why_not,
                     FileHandle* held) {
  // Why the last name tried could not be made (every name taken: EEXIST).
  FailureReason why = system_reason(EEXIST);
  for (int attempt = 0; attempt < kClaimTries; ++attempt) {
    const std::string candidate =
        attempt == 0 ? name : name + "_" + std::to_string(attempt);
    // A name taken is not asked first: the exclusive creation refuses it
    // (whatever is there, a link too), and the next name is tried.
    if (candidate == other) continue;
    // The file is the run's own only once created: an interrupt before
    // that leaves whatever has that name alone. Creating and guarding are
    // one step for an interrupt: one that arrives meanwhile waits until the
    // guard holds the new file, and then removes it. The guard knows the
    // file by the stream that made it: a name swapped meanwhile is not it.
    FileIdentity identity;
    FileHandle file = [&] {
      const InterruptHold hold;
      FileHandle created(held != nullptr ? create_own(candidate)
                                         : create_exclusive(candidate));
      // The guard holds every name the system can make and more files than
      // a run has at once; one it could not hold would only be left behind
      // by an interrupt, which is no reason to refuse the run.
      if (created) {
        identity = file_identity(created.get());
        (void)guard_file(disk_name(candidate), identity,
                         held != nullptr ? created.get() : nullptr);
      }
      return created;
    }();
    if (!file) {
      why = last_system_reason();
      // Taken in the meantime: try the next name. Anything else (a folder
      // that cannot be written, a missing folder) will not improve.
      if (file_exists(candidate)) continue;
      break;
    }
    if (held != nullptr) {
      *held = std::move(file);
    } else if (!close_handle(file)) {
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
  write_visible(console, name);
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
                      FailureReason* why_not, FileHandle* first_held,
                      FileHandle* second_held) {
  FileIdentity first;
  if (!claim_work_file(console, files.first, files.second, failure, &first,
                       why_not, first_held)) {
    return false;
  }
  if (first_made != nullptr) *first_made = first;
  if (!claim_work_file(console, files.second, files.first, failure, second_made,
                       why_not, second_held)) {
    // Closed before its name goes; it was never written.
    if (first_held != nullptr) close_held(*first_held, files.first);
    secure_clear(console, files.first, &first);
    delete_and_unguard(files.first);
    return false;
  }
  return true;
}

namespace {

// A held work file, cleared and closed: its name goes only while it still
// stands for that file; a name swapped meanwhile is left alone (and out
// of the interrupt guard).
bool delete_if_own(const std::string& name, const FileIdentity& own) {
  if (names_own_file(name, own)) return delete_and_unguard(name);
  unguard_file(disk_name(name));
  return false;
}

// The same clearing and deletion through the stream the run holds.
bool discard_held_work_file(Console& console, const std::string& name,
                            int which, const FileIdentity& own,
                            FileHandle& held) {
  // The stream is closed by the clearing: an interrupt from now on reaches
  // the file by its name.
  release_held_stream(disk_name(name));
  if (secure_clear_held(console, name, held)) {
    (void)delete_if_own(name, own);
    return true;
  }
  write_own_line(console,
                 which == 1 ? t::kDiscardFirstFailed : t::kDiscardSecondFailed);
  // As below: what could not be overwritten is cut to nothing at least.
  if (held && leave_held_empty(held) && delete_if_own(name, own)) {
    write_own_line(console, t::kDiscardEmptiedAndDeleted);
  }
  held.reset();
  return false;
}

}  // namespace

bool discard_work_file(Console& console, const std::string& name, int which,
                       const FileIdentity* own, FileHandle* held) {
  if (name.empty()) return true;
  if (held != nullptr && *held && own != nullptr) {
    return discard_held_work_file(console, name, which, *own, *held);
  }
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
