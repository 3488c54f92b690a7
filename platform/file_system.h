// The file system under platform/files.h: one record of the operations the
// program needs from it. The platform's own is the default; tests and fuzz
// targets may put another in its place (see memory_file_system.h). Names
// here are as the file system spells them: disk_name has been applied.
// Reading and writing go through the std::FILE* an open gives, so the
// streaming path costs nothing more than the C stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace tarvosen {

// How a name is opened. Every open is binary; a file the program creates is
// readable and writable by its owner only.
enum class FileOpen {
  reading,                // a regular file only; a FIFO is never waited on
  writing,                // created or emptied
  update,                 // existing, not emptied, positioned at 0
  regular_update,         // existing regular file, a final link not followed
  regular_target_update,  // existing regular file, links followed
  exclusive,              // created new; the name must not be taken
  // Created new for reading and writing, the name not taken: a file the
  // program makes for itself and holds open, reading and writing it through
  // this stream only, for as long as it needs the file.
  own_creation,
  // A regular file only, for reading, a final link not followed (a file the
  // program made for itself, opened again by its name). The caller compares
  // the identity of what was opened with the one it made, which tells its
  // kind too (only a regular file has one): the opening need not ask.
  own_reading,
  // The same for updating, not emptied, positioned at 0.
  own_update,
  temporary,  // created new, a final link not followed
  // Existing, for appending, links followed: a regular file, a character
  // device, or a FIFO that has a reader (one without is refused at once,
  // never waited on); a folder or block device is refused.
  appending,
};

// How a name is opened and closed again at once, to learn whether it can be.
enum class FileProbe {
  appending,           // open for appending, not created
  appending_creating,  // open for appending, created empty when missing
  writing,             // open for writing, not created, not emptied
};

enum class EntryKind { none, regular, directory, link, other };

// Which file an open stream stands for, as the file system tells files
// apart (device and inode; volume serial and file index on Windows).
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  // The file's stored size when its identity was asked, told by the same
  // call of the system (-1 when it could not be told); no part of what
  // tells files apart.
  std::int64_t size = -1;
};

// What the file system tells about a name.
struct EntryStatus {
  EntryKind kind = EntryKind::none;
  std::int64_t size = 0;    // of a regular file
  std::uint64_t links = 1;  // names of a regular file (hard links)
  bool has_modified = false;
  std::time_t modified = 0;               // when last written, in seconds
  std::int64_t modified_nanoseconds = 0;  // and nanoseconds, where known
  std::string link_target;  // where a link points (links not followed)
  // Which file the name stands for (device and inode), where the status
  // call tells it (POSIX); not told otherwise.
  bool identified = false;
  std::uint64_t device = 0;
  std::uint64_t file = 0;
};

// How much of a replaced file's identity a replacement took over.
enum class TakenOver {
  all,        // everything (or the target does not exist: a new file)
  not_owner,  // its owner or group could not be given to the replacement
  not_all,    // its mode or extended attributes could not be kept, or it
              // cannot be looked at (a loop of symbolic links)
};

struct FileSystem {
  // nullptr on failure, with errno telling why (EEXIST: the name is taken,
  // ENAMETOOLONG: the name is too long for the file system).
  std::FILE* (*open)(const std::string& name, FileOpen how);
  bool (*probe)(const std::string& name, FileProbe how);
  // 64-bit positions of an open file (whence as for fseek).
  bool (*seek)(std::FILE* file, std::int64_t offset, int whence);
  std::int64_t (*tell)(std::FILE* file);
  // Writes size bytes at offset of the open file in one call of the system,
  // not through the stream (whose position and buffer it leaves alone): the
  // count written, fewer on a short write, -1 on failure (errno tells why).
  std::int64_t (*write_at)(std::FILE* file, std::int64_t offset,
                           const void* data, std::size_t size);
  // Reads up to size bytes at offset of the open file in one call of the
  // system, past the stream as write_at writes: the count read (0 at or
  // past the end), -1 on failure (errno tells why).
  std::int64_t (*read_at)(std::FILE* file, std::int64_t offset, void* data,
                          std::size_t size);
  // Cuts or extends the open file to length bytes (the caller has flushed).
  bool (*truncate)(std::FILE* file, std::int64_t length);
  // Flushes the stream and makes its content reach the storage device.
  bool (*sync)(std::FILE* file);
  // Which regular file the open stream stands for, and its stored size then;
  // false for any other kind of file, and when it cannot be told.
  bool (*identity)(std::FILE* file, FileIdentity& identity);
  // Size of the open file as the file system holds it; -1 when unknown.
  std::int64_t (*stored_size)(std::FILE* file);
  // Gives the open file the owner and group, the permission bits and the
  // extended attributes (an access list among them) of target, and tells
  // what could not be given; all when target does not exist.
  TakenOver (*take_over_attributes)(std::FILE* file, const std::string& target);
  // The names the open file has now (hard links): 0 once its last name is
  // gone (where the system counts names taken while the file is open, see
  // files_os::counts_taken_names, those too), -1 when it cannot be told.
  std::int64_t (*names_of)(std::FILE* file);
  // Deletes a name that is not a folder.
  bool (*remove)(const std::string& name);
  // Renames from over to in one step, replacing to when it exists.
  bool (*rename)(const std::string& from, const std::string& to);
  // Makes a rename in the folder reach the device, where the system can.
  void (*sync_folder)(const std::string& folder);
  // The entry of that name; kind none when there is none (a loop of
  // symbolic links, followed, is other).
  EntryStatus (*status)(const std::string& name, bool follow_links);
  // Do two existing names name one file?
  bool (*equivalent)(const std::string& a, const std::string& b);
  // Is the name the system's null device?
  bool (*is_null_device)(const std::string& name);
  // Is the name an existing folder in which this process may make a new
  // file? Asked before a run, which then touches nothing when it may not.
  bool (*may_create_in)(const std::string& folder);
  // The names in a folder ("." and ".." left out); false when unreadable.
  bool (*list)(const std::string& folder, std::vector<std::string>& names);
};

// The platform's own file system.
const FileSystem& platform_file_system();
// The file system every function of platform/files.h works on.
const FileSystem& current_file_system();
// Puts another file system in place (nullptr: the platform's again). The
// record must outlive its use.
void use_file_system(const FileSystem* file_system);

}  // namespace tarvosen
