// A file system held in memory, for tests and fuzz targets: put in place of
// the platform's with a ScopedFileSystem (or use_memory_file_system), every
// function of platform/files.h works on it. Its open files are real C streams
// (glibc's fopencookie), so the program reads and writes them as any other. It
// can be told to fail: a disk that holds only so many bytes, a write that fails
// from the Nth on, a write torn half-way, a file system that refuses every
// change, files and folders that may not be written, a file whose seeks fail,
// and a FIFO. Each file has an identity (its content, shared by hard links). It
// can also crash: it drops what did not reach the device, as a machine that
// loses its power does.
//
// What reaches the device, as on a POSIX disk that keeps nothing it was not
// told to: a write or a cut lands in the cache; a regular file's content
// reaches the device when the file is synced (the content it then has,
// every change before it, in place or appended, included); a name made,
// deleted or renamed when its folder is synced. Until then a crash leaves
// the content of the last sync (none: empty) and the names of the last
// folder sync; told so, it may also keep some or all of the changes not
// synced, each on its own, as the system may have written any of them
// back before the power went. Files and folders a test puts are there at
// once; folders and FIFOs are only ever made by a test, so they always
// stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tarvosen {

struct MemoryEntry {
  EntryKind kind = EntryKind::regular;   // regular, directory or other (FIFO)
  std::shared_ptr<std::string> content;  // of a regular file
  // (Entries that share one content are names of one file: hard links.)
  // A file that may be written; a folder where names may be made, deleted
  // and renamed.
  bool writable = true;
  std::time_t modified = 0;
  // Every seek on a stream of this file, and every question for its size,
  // fails (EIO): its length cannot be measured.
  bool seek_fails = false;
};

// A change of a regular file's content that has not reached the device
// (no sync since): bytes written at offset, or, with length 0 or more, the
// file cut or extended to length.
struct UnsyncedChange {
  std::int64_t number = 0;  // counted over the file system, from 1
  std::int64_t offset = 0;
  std::string bytes;
  std::int64_t length = -1;
};

// What the device holds of one file: the content its last sync left (none
// yet: empty), and the changes since, in order.
struct DeviceContent {
  std::string durable;
  std::vector<UnsyncedChange> unsynced;
};

// Which changes not synced a crash keeps.
enum class UnsyncedKept { none, all, drawn };

struct MemoryFileSystem {
  // By name, as lexically normalized. The current folder ("") and the root
  // ("/") are always there; any other folder must be put.
  std::map<std::string, MemoryEntry> entries;
  // Bytes all regular files together may hold (-1: no limit). A write that
  // does not fit writes what fits and then fails with ENOSPC, as on a full
  // disk.
  std::int64_t capacity = -1;
  // The write (counted from 1, as writes reach the file system from the
  // streams or as positioned writes) from which every write fails with EIO;
  // 0: none fails.
  std::int64_t failing_write = 0;
  // The last failing write when not 0: the writes from failing_write to
  // failing_last fail, the later ones work again (a passing fault).
  std::int64_t failing_last = 0;
  std::int64_t writes = 0;  // writes so far
  // The write (counted as failing_write) that stores only the first half of
  // its bytes and then fails with EIO, as a device that gives out half-way;
  // later writes work again. 0: none.
  std::int64_t torn_write = 0;
  // Refuses every open for writing, creation, deletion and rename (EROFS).
  bool read_only = false;
  // What the blocks cuts freed at the ends of files would still hold on a
  // disk, in order: for each cut, the bytes of the range it frees as the
  // file's last sync left them, then those of every write not synced
  // since that fell in the range (the system may have written any of them
  // back). A range overwritten and synced before its cut gives only what
  // it was overwritten with.
  std::string cut_away;
  // A test's own step between two calls, run once an open, a rename, a
  // deletion or a sync is done (whether it worked or not), with the call
  // ("open", "rename", "remove", "sync") and its name (a rename's new name,
  // the synced stream's name): a co-user who swaps a name in that instant,
  // a signal at an exact step. errno stays as the call left it.
  std::function<void(MemoryFileSystem&, std::string_view call,
                     const std::string& name)>
      after_call;

  // What a crash would leave. The regular files by name as their folder's
  // last sync saw them (content: which file the name held), and what the
  // device holds of each file's content, by file.
  std::map<std::string, MemoryEntry> durable_names;
  std::map<std::shared_ptr<std::string>, DeviceContent> device_contents;
  // Which changes not synced a crash keeps: none (the default), all, or
  // each by a draw of its own from crash_draw (another seed, another mix).
  UnsyncedKept crash_keeps = UnsyncedKept::none;
  std::uint64_t crash_draw = 0;
  std::int64_t changes = 0;  // changes of file contents so far
  // Crash points. Every operation that changes the disk or what reached the
  // device is a step: a creation, an open that empties a file, each write
  // the streams hand to the file system, a truncation, a sync, the taking
  // over of attributes, a deletion, a rename, a folder sync. After step
  // crash_step (counted from 1) the regular files a crash would leave are
  // recorded in crash_image (with the changes not synced that crash_keeps
  // keeps), and the program goes on as before: a test runs
  // an operation once per step and looks at each image. 0: none recorded.
  std::int64_t crash_step = 0;
  std::int64_t steps = 0;  // steps so far
  std::optional<std::map<std::string, std::string>> crash_image;
};

// Puts the memory file system in place of the current one (nullptr: the
// platform's again). It must outlive its use.
void use_memory_file_system(MemoryFileSystem* memory);

// The memory file system in place for as long as the scope lives: the
// platform's is put back on every exit (a failed assertion, an early
// return). A fixture holds one as a member declared after its memory.
struct ScopedFileSystem {
  explicit ScopedFileSystem(MemoryFileSystem& memory) {
    use_memory_file_system(&memory);
  }
  ~ScopedFileSystem() { use_memory_file_system(nullptr); }
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;
};

// The record that works on the memory file system in use.
const FileSystem& memory_file_system_record();

// A regular file with that content (replacing any entry of that name).
void put_file(MemoryFileSystem& memory, const std::string& name,
              const std::string& content, bool writable = true);
void put_folder(MemoryFileSystem& memory, const std::string& name,
                bool writable = true);
// A second name of the existing regular file (a hard link: one content, one
// identity), replacing any entry of that name; false when there is none.
[[nodiscard]] bool put_hard_link(MemoryFileSystem& memory,
                                 const std::string& name,
                                 const std::string& existing);
// Makes every seek on the named file fail from now on.
void set_seek_fails(MemoryFileSystem& memory, const std::string& name);
// A FIFO with a reader: it takes every byte written and reads as empty.
void put_fifo(MemoryFileSystem& memory, const std::string& name);
// The content of a regular file; nothing when there is none of that name.
std::optional<std::string> file_content(const MemoryFileSystem& memory,
                                        const std::string& name);
// Bytes all regular files hold together.
std::int64_t bytes_held(const MemoryFileSystem& memory);
// Streams on this file system that are still open: none once a function
// that opens and closes its own files has returned, whichever way out.
std::size_t open_stream_count(const MemoryFileSystem& memory);
// The regular files, by name, with their content, that a crash now would
// leave (keeping of the changes not synced what crash_keeps tells).
std::map<std::string, std::string> durable_files(
    const MemoryFileSystem& memory);
// Crashes: every regular file not yet named on the device is gone, every
// name deleted or renamed since its folder's last sync is back, and each
// file holds what its last sync left in it (with the changes not synced
// that crash_keeps keeps). Streams open at the crash
// belonged to the program that crashed: close them, and use them no more.
void crash(MemoryFileSystem& memory);
// Removes every entry, fault and count: an empty file system.
void clear_memory_file_system(MemoryFileSystem& memory);

}  // namespace tarvosen
