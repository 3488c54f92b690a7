// The memory file system over glibc's fopencookie: every open file is a C
// stream whose reads, writes and seeks land in a std::string held by name.
#include "platform/memory_file_system.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unordered_map>

#include "platform/files.h"

namespace tarvosen {

namespace {

// Serves the program's file functions from an in-memory map of entries, so tests can bring about
// full disks, failing writes and refused permissions. Names are normalized first, then looked up
// in the memory that in_use points to, which must be set before the table's functions run. Opening
// checks kind and permission, then wraps the entry's string in a stdio stream; from there glibc
// calls the cookie functions, which move bytes and apply the simulated faults. A table of streams
// leads from a FILE pointer back to its state until the stream closes.
constexpr std::size_t kLongestLeaf = 255;

MemoryFileSystem* in_use = nullptr;

// One open stream: where its bytes live and what it may do.
struct OpenFile {
  // The memory the stream was opened in, which has to outlive the stream; later changes of in_use
  // do not affect it.
  MemoryFileSystem* memory = nullptr;
  // Normalized, and rewritten by rename_name when the entry moves.
  std::string name;
  // Shared with the entry, so the bytes survive for this stream after the name is deleted or
  // replaced.
  std::shared_ptr<std::string> content;  // null for a FIFO
  // Where the next cookie read or write lands. Stdio buffers in between, so this can differ from
  // what ftello reports.
  std::int64_t position = 0;
  bool readable = false;
  bool writable = false;
  std::FILE* stream = nullptr;
};

// Allocated once and never destroyed, so a stream closed while static objects are being torn down
// can still remove itself.
std::unordered_map<std::FILE*, OpenFile*>& open_files() {
  static auto* files = new std::unordered_map<std::FILE*, OpenFile*>();
  return *files;
}

OpenFile* open_file_of(std::FILE* file) {
  const auto found = open_files().find(file);
  return found == open_files().end() ? nullptr : found->second;
}

// Works on the text alone and follows no links: "./carpeta/../carpeta/a.bin" becomes
// "carpeta/a.bin", "carpeta/" becomes "carpeta", and "." becomes the empty name. Map keys must
// pass through here, or find misses them.
std::string normal_name(const std::string& name) {
  std::string normal =
      std::filesystem::path(name).lexically_normal().generic_string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  if (normal == ".") normal.clear();
  return normal;
}

// Expects a normalized name: "a.bin" gives "", "/a.bin" gives "/", and "x/y/a.bin" gives "x/y".
std::string parent_of(const std::string& normal) {
  const std::size_t slash = normal.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return normal.substr(0, slash);
}

std::string leaf_of(const std::string& normal) {
  const std::size_t slash = normal.rfind('/');
  return slash == std::string::npos ? normal : normal.substr(slash + 1);
}

// The empty name is the working folder and "/" the absolute root. Both exist without an entry, and
// names under one are not found under the other.
bool is_root(const std::string& normal) {
  return normal.empty() || normal == "/";
}

// The pointer leads into the map itself, so it must not be used after its entry is erased.
MemoryEntry* find(MemoryFileSystem& memory, const std::string& normal) {
  const auto found = memory.entries.find(normal);
  return found == memory.entries.end() ? nullptr : &found->second;
}

bool folder_exists(MemoryFileSystem& memory, const std::string& normal) {
  if (is_root(normal)) return true;
  const MemoryEntry* entry = find(memory, normal);
  return entry != nullptr && entry->kind == EntryKind::directory;
}

// May a name be made, deleted or renamed in the folder of this name? Sets
// errno when not.
bool may_change_folder_of(MemoryFileSystem& memory, const std::string& normal) {
  if (memory.read_only) {
    errno = EROFS;
    return false;
  }
  const std::string folder = parent_of(normal);
  if (!folder_exists(memory, folder)) {
    errno = ENOENT;
    return false;
  }
  // A root normally has no entry, and then counts as writable. Only the immediate parent's flag is
  // consulted, not those of folders further up.
  const MemoryEntry* entry = find(memory, folder);
  if (entry != nullptr && !entry->writable) {
    errno = EACCES;
    return false;
  }
  return true;
}

// May the existing entry be written? Sets errno when not.
bool may_write(const MemoryFileSystem& memory, const MemoryEntry& entry) {
  if (memory.read_only) {
    errno = EROFS;
    return false;
  }
  if (!entry.writable) {
    errno = EACCES;
    return false;
  }
  return true;
}

// One change applied to a content, as the file system applied it.
void apply(std::string& content, const UnsyncedChange& change) {
  if (change.length >= 0) {
    content.resize(static_cast<std::size_t>(change.length), '\0');
    return;
  }
  const auto at = static_cast<std::size_t>(change.offset);
  if (content.size() < at + change.bytes.size()) {
    content.resize(at + change.bytes.size(), '\0');
  }
  content.replace(at, change.bytes.size(), change.bytes);
}

// Does a crash keep this change not synced? The draw mixes the seed and
// the change's number (splitmix64), one bit of it deciding.
bool kept(const MemoryFileSystem& memory, const UnsyncedChange& change) {
  switch (memory.crash_keeps) {
    case UnsyncedKept::none:
      return false;
    case UnsyncedKept::all:
      return true;
    case UnsyncedKept::drawn:
      break;
  }
  std::uint64_t mix =
      memory.crash_draw +
      static_cast<std::uint64_t>(change.number) * 0x9E3779B97F4A7C15ull;
  mix = (mix ^ (mix >> 30)) * 0xBF58476D1CE4E5B9ull;
  mix = (mix ^ (mix >> 27)) * 0x94D049BB133111EBull;
  return ((mix ^ (mix >> 31)) & 1) != 0;
}

// What a crash leaves of one file: the content of its last sync, with the
// changes since that the crash keeps.
std::string durable_content_of(const MemoryFileSystem& memory,
                               const std::shared_ptr<std::string>& file) {
  const auto found = memory.device_contents.find(file);
  if (found == memory.device_contents.end()) return std::string();
  std::string content = found->second.durable;
  for (const UnsyncedChange& change : found->second.unsynced) {
    if (kept(memory, change)) apply(content, change);
  }
  return content;
}

// Forgets what reached the device of files that neither a name on the disk
// or on the device nor an open stream holds any more.
void forget_unreachable(MemoryFileSystem& memory) {
  std::erase_if(memory.device_contents,
                [](const auto& held) { return held.first.use_count() == 1; });
}

// A change of the file's content lands in the cache, not on the device.
void note_change(MemoryFileSystem& memory,
                 const std::shared_ptr<std::string>& file,
                 UnsyncedChange change) {
  change.number = ++memory.changes;
  memory.device_contents[file].unsynced.push_back(std::move(change));
}

// The file's content cut or extended to length, in the cache.
void note_length(MemoryFileSystem& memory,
                 const std::shared_ptr<std::string>& file,
                 std::int64_t length) {
  UnsyncedChange change;
  change.length = length;
  note_change(memory, file, std::move(change));
}

// The content as it is now reaches the device.
void reach_device(MemoryFileSystem& memory,
                  const std::shared_ptr<std::string>& file) {
  DeviceContent& device = memory.device_contents[file];
  device.durable = *file;
  device.unsynced.clear();
}

// A cut to length frees the blocks past it: what the device may hold
// there is kept in cut_away, the bytes of the last sync and those of every
// write not synced since (any may have been written back).
void note_cut(MemoryFileSystem& memory,
              const std::shared_ptr<std::string>& file, std::int64_t length) {
  const auto found = memory.device_contents.find(file);
  if (found == memory.device_contents.end()) return;
  const auto from = static_cast<std::size_t>(length);
  const DeviceContent& device = found->second;
  if (device.durable.size() > from)
    memory.cut_away.append(device.durable, from);
  for (const UnsyncedChange& change : device.unsynced) {
    const auto at = static_cast<std::size_t>(change.offset);
    const std::size_t end = at + change.bytes.size();
    if (change.length >= 0 || end <= from) continue;
    const std::size_t start = std::max(at, from);
    memory.cut_away.append(change.bytes, start - at, end - start);
  }
}

// One step of the disk done: the crash image is recorded after the chosen
// one.
void count_step(MemoryFileSystem& memory) {
  ++memory.steps;
  if (memory.steps == memory.crash_step) {
    memory.crash_image = durable_files(memory);
  }
}

// The names and contents on the device are those of the disk now, as after
// a test put them there.
void make_durable(MemoryFileSystem& memory, const std::string& normal) {
  const MemoryEntry* entry = find(memory, normal);
  if (entry == nullptr || entry->kind != EntryKind::regular) {
    memory.durable_names.erase(normal);
  } else {
    memory.durable_names[normal] = *entry;
    reach_device(memory, entry->content);
  }
  forget_unreachable(memory);
}

// How many of size bytes written at position still fit on the disk.
std::size_t fitting(const MemoryFileSystem& memory, const std::string& content,
                    std::int64_t position, std::size_t size) {
  if (memory.capacity < 0) return size;
  const std::int64_t free_bytes =
      std::max<std::int64_t>(0, memory.capacity - bytes_held(memory));
  const auto length = static_cast<std::int64_t>(content.size());
  const std::int64_t room = position >= length
                                ? free_bytes - (position - length)
                                : (length - position) + free_bytes;
  if (room <= 0) return 0;
  return static_cast<std::size_t>(
      std::min<std::int64_t>(room, static_cast<std::int64_t>(size)));
}

ssize_t read_cookie(void* cookie, char* buffer, std::size_t size) {
  auto* file = static_cast<OpenFile*>(cookie);
  if (!file->readable) {
    errno = EBADF;
    return -1;
  }
  if (!file->content) return 0;  // a FIFO without a writer
  const auto length = static_cast<std::int64_t>(file->content->size());
  // A seek may have gone past the end, or another stream may have emptied the string; both read as
  // end of file.
  if (file->position >= length) return 0;
  const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(
      length - file->position, static_cast<std::int64_t>(size)));
  std::memcpy(buffer, file->content->data() + file->position, count);
  file->position += static_cast<std::int64_t>(count);
  return static_cast<ssize_t>(count);
}

// One write of size bytes at offset into an open file, as the faults count
// them (failing, torn, a full disk): the bytes written, or -1 with errno
// set; stored tells how many it stored all the same (a torn write's half).
std::int64_t put_bytes(OpenFile& file, std::int64_t offset, const void* data,
                       std::size_t size, std::size_t& stored) {
  stored = 0;
  MemoryFileSystem& memory = *file.memory;
  ++memory.writes;
  if (memory.failing_write > 0 && memory.writes >= memory.failing_write &&
      (memory.failing_last == 0 || memory.writes <= memory.failing_last)) {
    errno = EIO;
    return -1;
  }
  if (!file.content) return static_cast<std::int64_t>(size);  // a FIFO's reader
  std::string& content = *file.content;
  std::size_t count = fitting(memory, content, offset, size);
  const bool torn = memory.writes == memory.torn_write;
  if (torn) count /= 2;
  if (count == 0 && size > 0) {
    errno = torn ? EIO : ENOSPC;
    return -1;
  }
  const auto at = static_cast<std::size_t>(offset);
  if (content.size() < at + count) content.resize(at + count, '\0');
  std::memcpy(content.data() + at, data, count);
  stored = count;
  if (count > 0) {
    UnsyncedChange change;
    change.offset = offset;
    change.bytes.assign(static_cast<const char*>(data), count);
    note_change(memory, file.content, std::move(change));
  }
  if (MemoryEntry* entry = find(memory, file.name);
      entry != nullptr && entry->content == file.content) {
    entry->modified = std::time(nullptr);
  }
  if (torn) {
    errno = EIO;
    return -1;
  }
  // A short write on a full disk: the system's next write of the rest
  // would fail with ENOSPC, which a stream over this file never makes; it
  // tells why now.
  if (count < size) errno = ENOSPC;
  return static_cast<std::int64_t>(count);
}

// A failed write returns 0 with errno set, never -1: glibc's stream adds
// the -1 of a large direct write to the bytes still to do and then copies
// past its buffer. A short count marks the stream's error all the same. A
// torn write moves the position past the half it stored and returns -1.
ssize_t write_bytes(void* cookie, const char* buffer, std::size_t size) {
  auto* file = static_cast<OpenFile*>(cookie);
  if (!file->writable) {
    errno = EBADF;
    return 0;
  }
  std::size_t stored = 0;
  const std::int64_t written =
      put_bytes(*file, file->position, buffer, size, stored);
  file->position += static_cast<std::int64_t>(stored);
  if (written < 0) return stored > 0 ? -1 : 0;
  return static_cast<ssize_t>(written);
}

// Every write the stream hands over is a step, whether it works or not.
ssize_t write_cookie(void* cookie, const char* buffer, std::size_t size) {
  const ssize_t written = write_bytes(cookie, buffer, size);
  const int error = errno;
  count_step(*static_cast<OpenFile*>(cookie)->memory);
  errno = error;
  return written;
}

// A positioned write of the file behind an open stream, past the stream:
// one write at offset, leaving the stream's position alone.
std::int64_t write_at_bytes(std::FILE* stream, std::int64_t offset,
                            const void* data, std::size_t size) {
  OpenFile* file = open_file_of(stream);
  if (file == nullptr || !file->writable || offset < 0) {
    errno = EBADF;
    return -1;
  }
  std::size_t stored = 0;
  return put_bytes(*file, offset, data, size, stored);
}

// A positioned write is a step too, whether it works or not.
std::int64_t write_at(std::FILE* stream, std::int64_t offset, const void* data,
                      std::size_t size) {
  const std::int64_t written = write_at_bytes(stream, offset, data, size);
  const int error = errno;
  if (const OpenFile* file = open_file_of(stream)) count_step(*file->memory);
  errno = error;
  return written;
}

// Whether the file open in file is one whose length cannot be measured.
bool unmeasurable(const OpenFile& file) {
  const MemoryEntry* entry = find(*file.memory, file.name);
  return entry != nullptr && entry->seek_fails &&
         entry->content == file.content;
}

// A positioned read past the stream, leaving its position alone.
std::int64_t read_at(std::FILE* stream, std::int64_t offset, void* data,
                     std::size_t size) {
  const OpenFile* file = open_file_of(stream);
  if (file == nullptr || !file->readable || offset < 0) {
    errno = EBADF;
    return -1;
  }
  if (!file->content) return 0;  // a FIFO without a writer
  const auto length = static_cast<std::int64_t>(file->content->size());
  if (offset >= length) return 0;
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::int64_t>(length - offset, static_cast<std::int64_t>(size)));
  std::memcpy(data, file->content->data() + offset, count);
  return static_cast<std::int64_t>(count);
}

int seek_cookie(void* cookie, off64_t* offset, int whence) {
  auto* file = static_cast<OpenFile*>(cookie);
  if (!file->content) {
    errno = ESPIPE;
    return -1;
  }
  if (unmeasurable(*file)) {
    errno = EIO;
    return -1;
  }
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = file->position;
  if (whence == SEEK_END)
    base = static_cast<std::int64_t>(file->content->size());
  const std::int64_t target = base + static_cast<std::int64_t>(*offset);
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  file->position = target;
  *offset = static_cast<off64_t>(target);
  return 0;
}

// Runs from fclose, after stdio has flushed its buffer through write_cookie. This is where the
// OpenFile of a successfully opened stream is freed.
int close_cookie(void* cookie) {
  auto* file = static_cast<OpenFile*>(cookie);
  open_files().erase(file->stream);
  delete file;
  return 0;
}

std::FILE* stream_of(MemoryFileSystem& memory, const std::string& normal,
                     std::shared_ptr<std::string> content, bool readable,
                     bool writable) {
  auto* file = new OpenFile{&memory,  normal, std::move(content), 0, readable,
                            writable, nullptr};
  const char* mode = readable && writable ? "r+" : (writable ? "w" : "r");
  const cookie_io_functions_t functions = {read_cookie, write_cookie,
                                           seek_cookie, close_cookie};
  std::FILE* stream = ::fopencookie(file, mode, functions);
  if (stream == nullptr) {
    delete file;
    return nullptr;
  }
  file->stream = stream;
  open_files()[stream] = file;
  return stream;
}

// A new regular file of that name (the caller has checked it is free).
std::FILE* create(MemoryFileSystem& memory, const std::string& normal,
                  bool readable) {
  if (leaf_of(normal).size() > kLongestLeaf) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  if (!may_change_folder_of(memory, normal)) return nullptr;
  MemoryEntry entry;
  entry.content = std::make_shared<std::string>();
  entry.modified = std::time(nullptr);
  memory.entries[normal] = entry;
  count_step(memory);
  return stream_of(memory, normal, entry.content, readable, true);
}

std::FILE* open_name(const std::string& name, FileOpen how) {
  MemoryFileSystem& memory = *in_use;
  const std::string normal = normal_name(name);
  if (leaf_of(normal).size() > kLongestLeaf) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  MemoryEntry* entry = find(memory, normal);
  const bool folder = is_root(normal) ||
                      (entry != nullptr && entry->kind == EntryKind::directory);
  const bool exists = folder || entry != nullptr;
  switch (how) {
    case FileOpen::exclusive:
    case FileOpen::temporary:
    case FileOpen::own_creation:
      if (exists) {
        errno = EEXIST;
        return nullptr;
      }
      // A file made to be held is read and written through its stream.
      return create(memory, normal, how == FileOpen::own_creation);
    case FileOpen::writing:
      if (!exists) return create(memory, normal, false);
      break;
    default:
      if (!exists) {
        errno = ENOENT;
        return nullptr;
      }
  }
  const bool reading = how == FileOpen::reading || how == FileOpen::own_reading;
  const bool regular_only = reading || how == FileOpen::regular_update ||
                            how == FileOpen::own_update ||
                            how == FileOpen::regular_target_update;
  if (folder) {
    errno = regular_only && reading ? EINVAL : EISDIR;
    return nullptr;
  }
  if (entry->kind != EntryKind::regular && regular_only) {
    errno = EINVAL;
    return nullptr;
  }
  if (reading) {
    return stream_of(memory, normal, entry->content, true, false);
  }
  if (how == FileOpen::appending) {
    // A regular file, written at its end, or a FIFO with its reader.
    if (!may_write(memory, *entry)) return nullptr;
    std::FILE* file = stream_of(memory, normal, entry->content, false, true);
    if (file != nullptr && entry->content) {
      open_file_of(file)->position =
          static_cast<std::int64_t>(entry->content->size());
    }
    return file;
  }
  if (!may_write(memory, *entry)) return nullptr;
  if (how == FileOpen::writing && entry->content) {
    note_cut(memory, entry->content, 0);
    entry->content->clear();
    note_length(memory, entry->content, 0);
    entry->modified = std::time(nullptr);
    count_step(memory);
  }
  return stream_of(memory, normal, entry->content, how != FileOpen::writing,
                   true);
}

bool probe_name(const std::string& name, FileProbe how) {
  MemoryFileSystem& memory = *in_use;
  const std::string normal = normal_name(name);
  MemoryEntry* entry = find(memory, normal);
  if (is_root(normal) ||
      (entry != nullptr && entry->kind == EntryKind::directory)) {
    errno = EISDIR;
    return false;
  }
  if (entry != nullptr) return may_write(memory, *entry);
  if (how != FileProbe::appending_creating) {
    errno = ENOENT;
    return false;
  }
  FileHandle file(create(memory, normal, false));
  return close_handle(file);
}

// Goes through stdio rather than setting position directly, so buffered writes reach the string
// before the move.
bool seek(std::FILE* file, std::int64_t offset, int whence) {
  return ::fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

std::int64_t tell(std::FILE* file) {
  return static_cast<std::int64_t>(::ftello(file));
}

bool truncate(std::FILE* file, std::int64_t length) {
  OpenFile* open = open_file_of(file);
  if (open == nullptr || !open->writable || !open->content || length < 0) {
    errno = EINVAL;
    return false;
  }
  std::string& content = *open->content;
  const auto size = static_cast<std::int64_t>(content.size());
  if (length > size && fitting(*open->memory, content, size,
                               static_cast<std::size_t>(length - size)) <
                           static_cast<std::size_t>(length - size)) {
    errno = ENOSPC;
    return false;
  }
  if (length < size) note_cut(*open->memory, open->content, length);
  content.resize(static_cast<std::size_t>(length), '\0');
  note_length(*open->memory, open->content, length);
  count_step(*open->memory);
  return true;
}

// The content as it is now reaches the device, when the stream's buffer
// reached the file.
bool sync(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  OpenFile* open = open_file_of(file);
  if (open == nullptr) return true;
  if (open->content) reach_device(*open->memory, open->content);
  count_step(*open->memory);
  return true;
}

// A file's content is its inode: a rename keeps it, a new file has its own,
// and hard links share it.
bool identity(std::FILE* file, FileIdentity& identity) {
  const OpenFile* open = open_file_of(file);
  if (open == nullptr || !open->content) return false;
  identity.known = true;
  identity.device = 1;
  identity.file = static_cast<std::uint64_t>(
      reinterpret_cast<std::uintptr_t>(open->content.get()));
  // A file that cannot be measured tells no size here either.
  identity.size = unmeasurable(*open)
                      ? -1
                      : static_cast<std::int64_t>(open->content->size());
  return true;
}

std::int64_t stored_size(std::FILE* file) {
  const OpenFile* open = open_file_of(file);
  if (open == nullptr) return -1;
  if (open->content && unmeasurable(*open)) {
    errno = EIO;
    return -1;
  }
  return open->content ? static_cast<std::int64_t>(open->content->size()) : 0;
}

TakenOver take_over_attributes(std::FILE* file, const std::string& target) {
  MemoryFileSystem& memory = *in_use;
  const MemoryEntry* from = find(memory, normal_name(target));
  if (from == nullptr) return TakenOver::all;
  const OpenFile* open = open_file_of(file);
  if (open == nullptr) return TakenOver::not_all;
  if (MemoryEntry* own = find(memory, open->name))
    own->writable = from->writable;
  count_step(memory);
  return TakenOver::all;
}

// Entries that share one content are names of one file (hard links).
std::int64_t names_of(std::FILE* file) {
  const OpenFile* open = open_file_of(file);
  if (open == nullptr || !open->content) return -1;
  std::int64_t names = 0;
  for (const auto& [name, entry] : open->memory->entries) {
    if (entry.content == open->content) ++names;
  }
  return names;
}

bool remove_name(const std::string& name) {
  MemoryFileSystem& memory = *in_use;
  const std::string normal = normal_name(name);
  const MemoryEntry* entry = find(memory, normal);
  if (is_root(normal) ||
      (entry != nullptr && entry->kind == EntryKind::directory)) {
    errno = EISDIR;
    return false;
  }
  if (entry == nullptr) {
    errno = ENOENT;
    return false;
  }
  if (!may_change_folder_of(memory, normal)) return false;
  memory.entries.erase(normal);
  count_step(memory);
  return true;
}

bool rename_name(const std::string& from, const std::string& to) {
  MemoryFileSystem& memory = *in_use;
  const std::string source = normal_name(from);
  const std::string target = normal_name(to);
  const MemoryEntry* moving = find(memory, source);
  if (moving == nullptr || moving->kind == EntryKind::directory) {
    errno = moving == nullptr ? ENOENT : EISDIR;
    return false;
  }
  const MemoryEntry* replaced = find(memory, target);
  if (is_root(target) ||
      (replaced != nullptr && replaced->kind == EntryKind::directory)) {
    errno = EISDIR;
    return false;
  }
  if (!may_change_folder_of(memory, source) ||
      !may_change_folder_of(memory, target)) {
    return false;
  }
  if (source == target) return true;
  MemoryEntry entry = *moving;
  memory.entries.erase(source);
  memory.entries[target] = entry;
  for (auto& [stream, open] : open_files()) {
    if (open->memory == &memory && open->name == source) open->name = target;
  }
  count_step(memory);
  return true;
}

// The folder's names, as they are now, reach the device.
void sync_folder(const std::string& folder) {
  MemoryFileSystem& memory = *in_use;
  const std::string normal = normal_name(folder.empty() ? "." : folder);
  std::erase_if(memory.durable_names, [&](const auto& named) {
    return !is_root(named.first) && parent_of(named.first) == normal;
  });
  for (const auto& [name, entry] : memory.entries) {
    if (entry.kind == EntryKind::regular && !is_root(name) &&
        parent_of(name) == normal) {
      memory.durable_names[name] = entry;
    }
  }
  forget_unreachable(memory);
  count_step(memory);
}

// A missing name returns the default status with no error. Roots report only their kind, having no
// entry to take a time from.
EntryStatus status(const std::string& name, bool) {
  MemoryFileSystem& memory = *in_use;
  const std::string normal = normal_name(name);
  EntryStatus status;
  if (is_root(normal)) {
    status.kind = EntryKind::directory;
    return status;
  }
  const MemoryEntry* entry = find(memory, normal);
  if (entry == nullptr) return status;
  status.kind = entry->kind;
  if (entry->kind == EntryKind::regular && entry->content) {
    status.size = static_cast<std::int64_t>(entry->content->size());
  }
  status.has_modified = true;
  status.modified = entry->modified;
  return status;
}

// There are no links here, so two names mean the same file exactly when their normalized forms
// match. A name that does not exist is not even equivalent to itself.
bool equivalent(const std::string& a, const std::string& b) {
  const std::string first = normal_name(a);
  return first == normal_name(b) &&
         (is_root(first) || find(*in_use, first) != nullptr);
}

bool is_null_device(const std::string&) { return false; }

// Asks the same questions as may_change_folder_of, but takes the folder itself and leaves errno
// alone.
bool may_create_in(const std::string& folder) {
  MemoryFileSystem& memory = *in_use;
  const std::string normal = normal_name(folder.empty() ? "." : folder);
  if (memory.read_only || !folder_exists(memory, normal)) return false;
  const MemoryEntry* entry = find(memory, normal);
  return entry == nullptr || entry->writable;
}

bool list(const std::string& folder, std::vector<std::string>& names) {
  MemoryFileSystem& memory = *in_use;
  const std::string normal = normal_name(folder);
  if (!folder_exists(memory, normal)) {
    errno = ENOTDIR;
    return false;
  }
  for (const auto& [name, entry] : memory.entries) {
    // Direct children only: listing "carpeta" gives "a.bin" for "carpeta/a.bin" but nothing for
    // "carpeta/x/b.bin". Names are appended to whatever the vector already holds.
    if (!is_root(name) && parent_of(name) == normal) {
      names.push_back(leaf_of(name));
    }
  }
  return true;
}

// The test's step after a call (MemoryFileSystem::after_call).
void after(std::string_view call, const std::string& name) {
  MemoryFileSystem& memory = *in_use;
  if (!memory.after_call) return;
  const int error = errno;
  memory.after_call(memory, call, name);
  errno = error;
}

std::FILE* open_then_step(const std::string& name, FileOpen how) {
  std::FILE* file = open_name(name, how);
  after("open", name);
  return file;
}

bool rename_then_step(const std::string& from, const std::string& to) {
  const bool renamed = rename_name(from, to);
  after("rename", to);
  return renamed;
}

bool remove_then_step(const std::string& name) {
  const bool removed = remove_name(name);
  after("remove", name);
  return removed;
}

bool sync_then_step(std::FILE* file) {
  const bool synced = sync(file);
  const OpenFile* open = open_file_of(file);
  after("sync", open != nullptr ? open->name : std::string());
  return synced;
}

constexpr FileSystem kMemoryFileSystem = {
    .open = open_then_step,
    .probe = probe_name,
    .seek = seek,
    .tell = tell,
    .write_at = write_at,
    .read_at = read_at,
    .truncate = truncate,
    .sync = sync_then_step,
    .identity = identity,
    .stored_size = stored_size,
    .take_over_attributes = take_over_attributes,
    .names_of = names_of,
    .remove = remove_then_step,
    .rename = rename_then_step,
    .sync_folder = sync_folder,
    .status = status,
    .equivalent = equivalent,
    .is_null_device = is_null_device,
    .may_create_in = may_create_in,
    .list = list,
};

}  // namespace

// The memory is borrowed, not owned: it must live until another, or null, takes its place.
void use_memory_file_system(MemoryFileSystem* memory) {
  in_use = memory;
  use_file_system(memory != nullptr ? &kMemoryFileSystem : nullptr);
}

const FileSystem& memory_file_system_record() { return kMemoryFileSystem; }

void put_file(MemoryFileSystem& memory, const std::string& name,
              const std::string& content, bool writable) {
  MemoryEntry entry;
  entry.content = std::make_shared<std::string>(content);
  entry.writable = writable;
  entry.modified = std::time(nullptr);
  memory.entries[normal_name(name)] = entry;
  make_durable(memory, normal_name(name));
}

bool put_hard_link(MemoryFileSystem& memory, const std::string& name,
                   const std::string& existing) {
  const auto found = memory.entries.find(normal_name(existing));
  if (found == memory.entries.end() || !found->second.content) return false;
  MemoryEntry entry = found->second;
  entry.seek_fails = false;
  memory.entries[normal_name(name)] = entry;
  return true;
}

void set_seek_fails(MemoryFileSystem& memory, const std::string& name) {
  const auto found = memory.entries.find(normal_name(name));
  if (found != memory.entries.end()) found->second.seek_fails = true;
}

void put_folder(MemoryFileSystem& memory, const std::string& name,
                bool writable) {
  MemoryEntry entry;
  entry.kind = EntryKind::directory;
  entry.writable = writable;
  entry.modified = std::time(nullptr);
  memory.entries[normal_name(name)] = entry;
  make_durable(memory, normal_name(name));
}

void put_fifo(MemoryFileSystem& memory, const std::string& name) {
  MemoryEntry entry;
  entry.kind = EntryKind::other;
  entry.modified = std::time(nullptr);
  memory.entries[normal_name(name)] = entry;
  make_durable(memory, normal_name(name));
}

// Returns a copy. An empty file gives "", while a missing name, a folder or a FIFO gives nullopt.
std::optional<std::string> file_content(const MemoryFileSystem& memory,
                                        const std::string& name) {
  const auto found = memory.entries.find(normal_name(name));
  if (found == memory.entries.end() || !found->second.content) {
    return std::nullopt;
  }
  return *found->second.content;
}

std::int64_t bytes_held(const MemoryFileSystem& memory) {
  std::int64_t total = 0;
  for (const auto& [name, entry] : memory.entries) {
    if (entry.content)
      total += static_cast<std::int64_t>(entry.content->size());
  }
  return total;
}

std::size_t open_stream_count(const MemoryFileSystem& memory) {
  std::size_t count = 0;
  for (const auto& [stream, open] : open_files()) {
    if (open->memory == &memory) ++count;
  }
  return count;
}

std::map<std::string, std::string> durable_files(
    const MemoryFileSystem& memory) {
  std::map<std::string, std::string> files;
  for (const auto& [name, entry] : memory.durable_names) {
    files[name] = durable_content_of(memory, entry.content);
  }
  return files;
}

void crash(MemoryFileSystem& memory) {
  std::map<std::string, MemoryEntry> after;
  for (const auto& [name, entry] : memory.entries) {
    if (entry.kind != EntryKind::regular) after[name] = entry;
  }
  // A file under two names on the device stays one file.
  std::map<std::shared_ptr<std::string>, std::shared_ptr<std::string>> kept;
  for (const auto& [name, entry] : memory.durable_names) {
    std::shared_ptr<std::string>& content = kept[entry.content];
    if (!content) {
      content = std::make_shared<std::string>(
          durable_content_of(memory, entry.content));
    }
    MemoryEntry survivor = entry;
    survivor.content = content;
    after[name] = survivor;
  }
  memory.entries = std::move(after);
  memory.durable_names.clear();
  memory.device_contents.clear();
  for (const auto& [name, entry] : memory.entries) {
    if (entry.kind != EntryKind::regular) continue;
    memory.durable_names[name] = entry;
    reach_device(memory, entry.content);
  }
}

void clear_memory_file_system(MemoryFileSystem& memory) {
  // Every field to its first value: a field added later is reset too.
  memory = MemoryFileSystem{};
}

}  // namespace tarvosen
