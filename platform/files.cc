// Files by name over C FILE handles in binary mode: the part that is the
// same on every system, over the current file system's record. The
// platform's record is in files_posix.cc and files_windows.cc.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/file_extents.h"
#include "platform/file_system.h"
#include "platform/files_os.h"

namespace tarvosen {

namespace {

// Turns names and open streams into calls on the file system record in force. A name goes through
// disk_name and then to the record's open, probe, status or remove; an open stream goes to its
// seek, truncate or sync, or straight to the C stream. Openings that must reach one known file
// compare identities after the open, in keep_if_same. Erasing is layered: clear_open_file calls
// cut_open_file, which writes over the dropped range before it truncates. The record and the name
// translation are plain globals without a lock, so they must not be changed while another thread
// works here.
constexpr std::size_t kZeroChunk = std::size_t{1} << 20;

NameTranslation name_translation = nullptr;
// Borrowed, never freed here. Null stands for the platform's record, so the functions work before
// anything is installed.
const FileSystem* installed_file_system = nullptr;

// Looked up anew on each call: after use_file_system, streams opened through the earlier record
// are handled by the new one too.
const FileSystem& disk() { return current_file_system(); }

// An empty name gets the default status, kind none, without asking the translation or the record,
// so the checks built on this find nothing there.
EntryStatus entry_status(const std::string& name, bool follow_links) {
  if (name.empty()) return EntryStatus{};
  return disk().status(disk_name(name), follow_links);
}

std::FILE* open_as(const std::string& name, FileOpen how) {
  return disk().open(disk_name(name), how);
}

}  // namespace

const FileSystem& current_file_system() {
  return installed_file_system != nullptr ? *installed_file_system
                                          : platform_file_system();
}

void use_file_system(const FileSystem* file_system) {
  installed_file_system = file_system;
}

NameTranslation set_name_translation(NameTranslation translation) {
  const NameTranslation earlier = name_translation;
  name_translation = translation;
  return earlier;
}

// Callers here apply this once per name on its way to the record. A name already spelled for the
// disk must not pass through again, which is why open_own_disk_name goes round open_as.
std::string disk_name(const std::string& name) {
  return name_translation != nullptr ? name_translation(name) : name;
}

// The handle gives up the stream before fclose, so its deleter cannot close it a second time.
// fclose writes out what is still buffered, so a late write error shows up here. An empty handle
// gives false.
bool close_handle(FileHandle& file) {
  std::FILE* raw = file.release();
  return raw != nullptr && std::fclose(raw) == 0;
}

std::FILE* open_for_reading(const std::string& name) {
  return open_as(name, FileOpen::reading);
}

// touch_file opens for appending, so a file that exists but could not be read keeps its content;
// the second open then decides the result.
std::FILE* open_for_reading_creating(const std::string& name) {
  std::FILE* file = open_for_reading(name);
  if (file != nullptr) return file;
  if (!touch_file(name)) return nullptr;
  return open_for_reading(name);
}

std::FILE* open_for_writing(const std::string& name) {
  return open_as(name, FileOpen::writing);
}

// Opened for update and then truncated, because FileOpen::writing would create a missing file. If
// truncating fails, the handle closes the stream on return.
std::FILE* open_existing_for_writing(const std::string& name) {
  FileHandle file(open_existing_for_update(name));
  if (file == nullptr || !truncate_open_file(file.get())) return nullptr;
  return file.release();
}

std::FILE* open_existing_for_update(const std::string& name) {
  return open_as(name, FileOpen::update);
}

std::FILE* open_existing_for_appending(const std::string& name) {
  return open_as(name, FileOpen::appending);
}

std::FILE* create_exclusive(const std::string& name) {
  return open_as(name, FileOpen::exclusive);
}

std::FILE* create_own(const std::string& name) {
  return open_as(name, FileOpen::own_creation);
}

std::FILE* open_regular_for_update(const std::string& name) {
  return open_as(name, FileOpen::regular_update);
}

std::FILE* open_existing_regular_for_update(const std::string& name) {
  return open_as(name, FileOpen::regular_target_update);
}

FailureReason open_failure_reason(const std::string& name, bool reading) {
  // Taken before entry_status, whose own system calls may replace the error of the failed open.
  const FailureReason system = last_system_reason();
  switch (entry_status(name, true).kind) {
    case EntryKind::directory:
      return FailureReason{ReasonKind::folder, 0};
    case EntryKind::other:
#ifdef ELOOP
      // A loop of symbolic links is no FIFO or device: the system's words.
      if (system.error == ELOOP) return system;
#endif
      return FailureReason{ReasonKind::not_regular, 0};
    case EntryKind::regular:
      // With reading set, EACCES on an existing regular file becomes unreadable; with reading
      // false the same error is returned as the system gave it.
      if (reading && (system.error == EACCES || system.error == EPERM)) {
        return FailureReason{ReasonKind::unreadable, 0};
      }
      break;
    case EntryKind::none:
    case EntryKind::link:
      break;
  }
  return system;
}

// On failure a fresh record is returned instead of whatever the call may have filled in, so known
// is false.
FileIdentity file_identity(std::FILE* file) {
  FileIdentity identity;
  if (file == nullptr || !disk().identity(file, identity))
    return FileIdentity{};
  return identity;
}

// Two unknown identities never match, even though their numbers are equal. The size is left out,
// since a file stays the same one as it grows.
bool same_identity(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.file == b.file;
}

namespace {

// Keeps an opened file only when it is the one of that identity; its
// stored size, told with the identity, goes to size when given.
std::FILE* keep_if_same(std::FILE* opened, const FileIdentity& identity,
                        std::int64_t* size = nullptr) {
  // Owned from the start, so the early return for another file cannot leak the stream.
  FileHandle file(opened);
  if (file == nullptr) return nullptr;
  const FileIdentity found = file_identity(file.get());
  if (!same_identity(found, identity)) {
    // Closed before errno is set, because fclose may change errno. On this path the caller's size
    // is not touched.
    file.reset();
    errno = ENOENT;  // the file made is not under that name
    return nullptr;
  }
  if (size != nullptr) *size = found.size;
  return file.release();
}

}  // namespace

std::FILE* open_own_for_reading(const std::string& name,
                                const FileIdentity& identity,
                                std::int64_t* size) {
  return keep_if_same(open_as(name, FileOpen::own_reading), identity, size);
}

std::FILE* open_own_for_update(const std::string& name,
                               const FileIdentity& identity,
                               std::int64_t* size) {
  return keep_if_same(open_as(name, FileOpen::own_update), identity, size);
}

// An unknown identity is refused before the disk is asked. Where the status does not identify the
// file, keep_if_same makes the comparison on a stream that is closed again on return.
bool names_own_file(const std::string& name, const FileIdentity& identity) {
  if (!identity.known) return false;
  const EntryStatus status = entry_status(name, false);
  if (status.kind != EntryKind::regular) return false;
  if (status.identified) {
    return status.device == identity.device && status.file == identity.file;
  }
  FileHandle again(open_own_for_reading(name, identity));
  return again != nullptr;
}

bool leads_to_any(const std::string& name,
                  const std::vector<FileIdentity>& files) {
  const EntryStatus status = entry_status(name, true);
  if (status.kind == EntryKind::none) return false;
  FileIdentity found;
  if (status.identified) {
    found = FileIdentity{true, status.device, status.file};
  } else {
    // If this open fails, the handle is null and found stays unknown, which matches none of the
    // files.
    FileHandle opened(open_for_reading(name));
    found = file_identity(opened.get());
  }
  return std::any_of(files.begin(), files.end(), [&](const FileIdentity& f) {
    return same_identity(found, f);
  });
}

std::FILE* open_own_disk_name(const std::string& spelled, FileOpen how,
                              const FileIdentity& identity) {
  return keep_if_same(disk().open(spelled, how), identity);
}

bool exists_writable(const std::string& name) {
  return disk().probe(disk_name(name), FileProbe::appending);
}

bool touch_file(const std::string& name) {
  return disk().probe(disk_name(name), FileProbe::appending_creating);
}

// A link whose target is missing counts as existing here, but not in target_exists, which follows
// links.
bool file_exists(const std::string& name) {
  return entry_status(name, false).kind != EntryKind::none;
}

EntryKind entry_kind(const std::string& name) {
  return entry_status(name, false).kind;
}

bool is_regular_file(const std::string& name) {
  return entry_status(name, false).kind == EntryKind::regular;
}

bool is_symbolic_link(const std::string& name) {
  return entry_status(name, false).kind == EntryKind::link;
}

bool target_exists(const std::string& name) {
  return entry_status(name, true).kind != EntryKind::none;
}

std::int64_t named_file_size(const std::string& name) {
  const EntryStatus status = entry_status(name, true);
  return status.kind == EntryKind::regular ? status.size : -1;
}

// The earlier position is not kept: a successful call leaves the stream at 0, so measure before
// reading or writing in sequence.
std::int64_t file_length(std::FILE* file) {
  if (file == nullptr || !disk().seek(file, 0, SEEK_END)) return -1;
  const std::int64_t length = disk().tell(file);
  if (!disk().seek(file, 0, SEEK_SET)) return -1;
  return length;
}

bool seek_file(std::FILE* file, std::int64_t offset) {
  return file != nullptr && offset >= 0 && disk().seek(file, offset, SEEK_SET);
}

bool sync_to_device(std::FILE* file) {
  return file != nullptr && disk().sync(file);
}

// Counted in the name as given, not its disk_name, so the result is an index into the caller's own
// string: "dir/ab" has 6 characters and a leaf of 2, giving 4.
std::size_t leaf_start_of(const std::string& name) {
  return name.size() - files_os::leaf_of(name).size();
}

bool leaf_too_long(const std::string& name) {
  // Every part is measured in the folder it lies in; a folder part too long
  // counts too, since no leaf in it could be made either.
  return files_os::name_fault(disk_name(name)) ==
         files_os::NameFault::part_too_long;
}

void sync_folder_of(const std::string& name) {
  disk().sync_folder(files_os::folder_of(disk_name(name)));
}

// A short write and a failure (-1) both differ from size and give false; after a short write some
// of the bytes are already in the file.
bool write_whole_at(std::FILE* file, std::int64_t offset, const void* data,
                    std::size_t size) {
  if (file == nullptr || offset < 0) return false;
  return disk().write_at(file, offset, data, size) ==
         static_cast<std::int64_t>(size);
}

std::size_t read_fully_at(std::FILE* file, std::int64_t offset, void* data,
                          std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  // One read may give less than asked: for 10 bytes at offset 100, a first read of 6 is followed
  // by one for 4 at offset 106. End of file and failure both stop the loop, so the count alone
  // does not tell them apart.
  while (file != nullptr && offset >= 0 && done < size) {
    const std::int64_t got =
        disk().read_at(file, offset + static_cast<std::int64_t>(done),
                       bytes + done, size - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool ends_at(std::FILE* file, std::int64_t length) {
  if (file == nullptr || length < 0) return false;
  unsigned char byte = 0;
  // The read gives 0 at or past the end, so a file shorter than length also answers true. A
  // failure gives -1 and so false.
  return disk().read_at(file, length, &byte, 1) == 0;
}

bool truncate_open_file(std::FILE* file, std::int64_t length) {
  return set_open_file_length(file, length) && disk().seek(file, 0, SEEK_SET);
}

bool set_open_file_length(std::FILE* file, std::int64_t length) {
  // Flushed first, since bytes still in the stream's buffer would otherwise be written after the
  // cut and could lengthen the file again.
  if (file == nullptr || length < 0 || std::fflush(file) != 0) return false;
  return disk().truncate(file, length);
}

// The flush comes before the size is asked, because the file system does not count bytes still in
// the stream's buffer. Cutting 10000 bytes to 4000 overwrites offsets 4000 to 9999 and then
// truncates; a length of 12000 skips the overwriting and only extends. A known_size must include
// the caller's own writes, or the end of the file is not overwritten.
bool cut_open_file(std::FILE* file, std::int64_t length,
                   std::int64_t known_size) {
  if (file == nullptr || length < 0 || std::fflush(file) != 0) return false;
  const std::int64_t size =
      known_size >= 0 ? known_size : disk().stored_size(file);
  if (size > length) {
    // A dropped range that never reached the device (asked once its '0's
    // are written, so that no write of the old bytes can start after the
    // answer) leaves nothing in the blocks it frees: no sync is needed.
    const std::int64_t position = disk().tell(file);
    // The order matters: the '0's must leave the stream's buffer before the device is asked about
    // or synced, and the position, moved by the overwriting, is put back last. A failure at any
    // step returns before the truncate, so the length stays, though part of the range may already
    // hold '0's.
    if (position < 0 || !overwrite_range_with_zeros(file, length, size) ||
        std::fflush(file) != 0 ||
        (!never_reached_device(file, length, size) && !sync_to_device(file)) ||
        !disk().seek(file, position, SEEK_SET)) {
      return false;
    }
  }
  // A file already of that length has nothing to cut: the call would only
  // cost the file system a change of its record.
  if (size == length) return true;
  return disk().truncate(file, length);
}

bool clear_open_file(std::FILE* file) {
  // The first call syncs the overwritten content where needed; the second sync is for the cut
  // itself and is not reached when the cut fails.
  return cut_open_file(file, 0) && sync_to_device(file);
}

bool delete_file(const std::string& name) {
  if (name.empty()) return false;
  return disk().remove(disk_name(name));
}

// A short count means end of file or a read error; the stream's own flags tell which. Unlike
// read_fully_at, this needs a non-null file.
std::size_t read_fully(std::FILE* file, void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t got = std::fread(bytes + done, 1, size - done, file);
    if (got == 0) break;
    done += got;
  }
  return done;
}

// True means the stream took the bytes, which may still be buffered; a later flush or close can
// fail. The error flag stays set until cleared, so an earlier error on the stream also makes this
// false.
bool write_fully(std::FILE* file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t put = std::fwrite(bytes + done, 1, size - done, file);
    // A write that failed part of the way may still count bytes the stream
    // then dropped: the error flag tells.
    if (put == 0 || std::ferror(file) != 0) return false;
    done += put;
  }
  return true;
}

bool overwrite_with_zeros(std::FILE* file, std::int64_t size) {
  return overwrite_range_with_zeros(file, 0, size);
}

// Here size is the end offset, not a count: from 4000 with size 10000 covers 6000 bytes.
bool overwrite_range_with_zeros(std::FILE* file, std::int64_t from,
                                std::int64_t size) {
  if (size <= from) return true;
  // Filled with the digit '0', not zero bytes. The buffer is no larger than the range and never
  // empty, so the inner loop moves on. A single extent of 3 MiB and 5 bytes takes three writes of
  // 1 MiB and one of 5 bytes.
  const std::vector<char> zeros(
      static_cast<std::size_t>(std::min<std::int64_t>(
          size - from, static_cast<std::int64_t>(kZeroChunk))),
      '0');
  FileExtent extent;
  while (next_data_extent(file, from, size, extent)) {
    // Extents need not adjoin, so each one needs its own seek; writing straight on would fill the
    // holes between them.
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

bool describe_entry(const std::string& name, EntryInfo& info) {
  const EntryStatus status = entry_status(name, false);
  if (status.kind == EntryKind::none) return false;

  // Reset only once the entry is found: a false result leaves the caller's info as it was.
  info = EntryInfo{};
  info.name = name;
  info.regular = status.kind == EntryKind::regular;
  info.directory = status.kind == EntryKind::directory;
  if (info.regular) {
    info.size = status.size;
    // The name just looked up is itself one link, so a count of 0 is raised to 1.
    info.links = status.links == 0 ? 1 : status.links;
  }

  std::tm local{};
  if (status.has_modified && files_os::local_time(status.modified, local)) {
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01. Where the time is
    // unknown or cannot be converted, modified stays empty.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min);
    info.modified = text;
  }
  return true;
}

bool list_folder(const std::string& folder, std::vector<std::string>& names) {
  // Emptied first, so names from an earlier listing do not remain when the folder cannot be read.
  names.clear();
  return disk().list(disk_name(folder), names);
}

bool is_regular_target(const std::string& name) {
  return entry_status(name, true).kind == EntryKind::regular;
}

bool is_null_device(const std::string& name) {
  if (name.empty()) return false;
  return disk().is_null_device(disk_name(name));
}

// Both statuses follow links, so a link and its target come out as one file.
bool same_file(const std::string& a, const std::string& b) {
  const EntryStatus first = entry_status(a, true);
  const EntryStatus second = entry_status(b, true);
  const bool a_exists = first.kind != EntryKind::none;
  const bool b_exists = second.kind != EntryKind::none;
  if (a_exists && b_exists) {
    // Where the status told which files they are, that is the answer: no
    // second look-up of both names.
    if (first.identified && second.identified) {
      return first.device == second.device && first.file == second.file;
    }
    // Reached when at least one status did not identify its file; the record then has to look at
    // both names itself.
    return disk().equivalent(disk_name(a), disk_name(b));
  }
  // A name that exists and one that does not cannot be one file. Only when both are missing is the
  // spelling compared, after translation, which lets two spellings of a file not yet made match.
  if (a_exists != b_exists) return false;
  return files_os::comparable_name(disk_name(a)) ==
         files_os::comparable_name(disk_name(b));
}

}  // namespace tarvosen
