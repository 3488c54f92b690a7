// The two work files: their names, claiming them before a run, secure
// clearing, deletion and discarding.
#include "pipeline/work_files.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "pipeline/pipeline_texts.h"
#include "platform/file_extents.h"
#include "platform/files.h"
#include "platform/interrupt_cleanup.h"
#include "platform/random_generator.h"

namespace {

constexpr std::string_view kFirstSuffix = "qvt01.qvt";
constexpr std::string_view kSecondSuffix = "qvt02.qvt";
constexpr std::size_t kChunkSize = std::size_t{1} << 20;
constexpr int kClaimTries = 100;

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Closes the file and tells whether everything written reached it.
bool close_file(FileHandle& file) {
  std::FILE* raw = file.release();
  return raw != nullptr && std::fclose(raw) == 0;
}

void report_write_failure(Console& console, const std::string& name) {
  write_text(console, kClearWriteHead);
  write_text(console, name);
  write_text(console, kClearWriteTail);
  write_line_break(console);
}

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
                     const std::string& other) {
  for (int attempt = 0; attempt < kClaimTries; ++attempt) {
    const std::string candidate =
        attempt == 0 ? name : name + "_" + std::to_string(attempt);
    if (candidate == other || file_exists(candidate)) continue;
    FileHandle file(create_exclusive(candidate));
    if (!file) {
      // Taken in the meantime: try the next name. Anything else (a folder
      // that cannot be written, a missing folder) will not improve.
      if (file_exists(candidate)) continue;
      break;
    }
    // The file is the run's own only from here: an interrupt before this
    // point leaves whatever has that name alone.
    guard_file(disk_name(candidate));
    if (!close_file(file)) {
      delete_work_file(candidate);
      break;
    }
    name = candidate;
    return true;
  }
  write_line_break(console);
  write_text(console, kClaimFailedHead);
  write_text(console, name);
  write_text(console, kClaimFailedTail);
  write_line_break(console);
  return false;
}

bool claim_work_files(Console& console, WorkFiles& files) {
  if (!claim_work_file(console, files.first, files.second)) return false;
  if (!claim_work_file(console, files.second, files.first)) {
    secure_clear(console, files.first);
    delete_work_file(files.first);
    return false;
  }
  return true;
}

namespace {

// " el Archivo " + name + what is wrong, a line end, then the not-opened
// line: the file is left untouched and the clearing fails.
bool refuse_clearing(Console& console, const std::string& name,
                     std::string_view tail) {
  write_text(console, kClearFileWord);
  write_text(console, name);
  write_text(console, tail);
  write_line_break(console);
  write_text(console, kClearNotOpened);
  return false;
}

// Writes '0' over every data range of the open file of the given size.
bool overwrite_data(std::FILE* file, std::int64_t size) {
  if (size == 0) return true;
  const std::vector<char> zeros(
      static_cast<std::size_t>(std::min<std::int64_t>(size, kChunkSize)), '0');
  FileExtent extent;
  std::int64_t from = 0;
  while (next_data_extent(file, from, size, extent)) {
    if (!seek_file(file, extent.offset)) return false;
    std::int64_t remaining = extent.length;
    while (remaining > 0) {
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(
          remaining, static_cast<std::int64_t>(zeros.size())));
      if (!write_fully(file, zeros.data(), chunk)) return false;
      remaining -= static_cast<std::int64_t>(chunk);
    }
    from = extent.offset + extent.length;
  }
  return true;
}

// Reopens the file and cuts it to nothing; true when it is left empty.
bool leave_empty(const std::string& name) {
  FileHandle file(open_regular_for_update(name));
  const bool emptied = file && truncate_open_file(file.get()) &&
                       sync_to_device(file.get());
  return close_file(file) && emptied;
}

}  // namespace

bool secure_clear(Console& console, const std::string& name) {
  if (!file_exists(name)) {
    return refuse_clearing(console, name, kClearMissingTail);
  }
  // A folder, device, FIFO or symbolic link is never overwritten or cut,
  // and a link's target is never followed. The caller has already asked
  // every question of its dialogue: the refusal comes here, where the
  // overwrite would start, so a script of answers stays in step.
  if (is_symbolic_link(name)) {
    return refuse_clearing(console, name, kClearLinkTail);
  }
  if (!is_regular_file(name)) {
    return refuse_clearing(console, name, kClearNotRegularTail);
  }
  FileHandle file(open_regular_for_update(name));
  if (!file) {
    return refuse_clearing(console, name, kClearMissingTail);
  }

  // Overwrite every byte of data with '0' and make it reach the device
  // before the file is cut, so the old content cannot survive in freed
  // blocks. Only the data ranges are written: a sparse file's holes hold
  // nothing, and writing them would only fill the disk.
  const std::int64_t size = file_length(file.get());
  bool written = size >= 0 && overwrite_data(file.get(), size);
  written = written && sync_to_device(file.get());
  written = close_file(file) && written;
  if (!written) {
    report_write_failure(console, name);
    return false;
  }

  // Second opening: cut to nothing, then leave the single byte '0'.
  file.reset(open_regular_for_update(name));
  if (!file || !truncate_open_file(file.get())) {
    file.reset();
    write_text(console, kClearReopenHead);
    write_text(console, name);
    write_text(console, kClearReopenTail);
    write_line_break(console);
    return false;
  }
  const char zero = '0';
  written = write_fully(file.get(), &zero, 1) && sync_to_device(file.get());
  written = close_file(file) && written;
  // No room for that one byte (a full disk) leaves nothing of the old
  // content either: the file stays cut to nothing and the clearing holds.
  if (!written && !leave_empty(name)) {
    report_write_failure(console, name);
    return false;
  }
  return true;
}

bool delete_work_file(const std::string& name) {
  // Out of the interrupt guard in the same step: once the name is free,
  // another run may create a file of that name, which this run's interrupt
  // cleanup must never touch.
  return delete_guarded_file(disk_name(name));
}

void discard_work_file(Console& console, const std::string& name, int which) {
  if (secure_clear(console, name)) {
    delete_work_file(name);
    return;
  }
  write_own_line(console, which == 1 ? kDiscardFirstFailed
                                     : kDiscardSecondFailed);
  // A work file that could not be overwritten (a full disk, a file system
  // that refuses the write) must still not stay readable: cut it to nothing
  // and delete it. Only a regular file the run can open is cut; the
  // deletion never reaches a folder.
  if (!is_regular_file(name)) return;
  FileHandle file(open_regular_for_update(name));
  const bool emptied = file && truncate_open_file(file.get()) &&
                       sync_to_device(file.get());
  const bool closed = close_file(file);
  if (emptied && closed && delete_work_file(name)) {
    write_own_line(console, kDiscardEmptiedAndDeleted);
  }
}
