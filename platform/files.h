// Files by name: the thin layer over the disk. Every function opens and
// closes what it needs; streams are C FILE handles in binary mode. All of
// them work on the current file system (platform/file_system.h). Every
// bool and stream result is to be looked at ([[nodiscard]]); a call that
// goes on whatever came of it says so with a (void) cast and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure_reason.h"
#include "platform/file_system.h"

namespace tarvosen {

// Names typed on a console that hands typed text over as Windows-1252 bytes
// (a translated UTF-8 terminal) do not match the UTF-8 names on disk. The
// start-up installs a translation for such names; every file operation here
// opens disk_name(name). Without one installed a name is used as it is.
using NameTranslation = std::string (*)(const std::string& name);
// Installs the translation (nullptr: none); returns the earlier one.
NameTranslation set_name_translation(NameTranslation translation);
std::string disk_name(const std::string& name);

// A translation installed for as long as the scope lives (tests): the
// earlier one is back on every exit (a failed assertion, an early return).
struct ScopedNameTranslation {
  explicit ScopedNameTranslation(NameTranslation translation)
      : earlier(set_name_translation(translation)) {}
  ~ScopedNameTranslation() { set_name_translation(earlier); }
  ScopedNameTranslation(const ScopedNameTranslation&) = delete;
  ScopedNameTranslation& operator=(const ScopedNameTranslation&) = delete;
  const NameTranslation earlier;
};

// An open stream that is closed when it goes out of scope.
struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;
// Closes the stream now and tells whether everything written reached it.
[[nodiscard]] bool close_handle(FileHandle& file);

// Opens a regular file for reading; nullptr when missing or when the name
// is a folder, FIFO or device (POSIX; a FIFO is never waited on).
[[nodiscard]] std::FILE* open_for_reading(const std::string& name);
// Opens for reading, first creating the file empty when it is missing.
[[nodiscard]] std::FILE* open_for_reading_creating(const std::string& name);
// Opens for writing, creating or emptying it.
[[nodiscard]] std::FILE* open_for_writing(const std::string& name);
// Opens an existing file for writing and empties it; nullptr when missing.
[[nodiscard]] std::FILE* open_existing_for_writing(const std::string& name);
// Opens an existing file for writing without emptying it (positioned at 0).
[[nodiscard]] std::FILE* open_existing_for_update(const std::string& name);
// Opens an existing regular file (links followed), character device or FIFO
// with a reader for appending; nullptr for anything else (a folder, a block
// device, a FIFO without a reader, which is never waited on).
[[nodiscard]] std::FILE* open_existing_for_appending(const std::string& name);
// Creates a new file that must not exist yet; nullptr when the name is taken.
[[nodiscard]] std::FILE* create_exclusive(const std::string& name);
// The same, for reading and writing, for a file the program makes for
// itself and holds open: read and written through this stream only
// (unbuffered), and closed before its name is deleted.
[[nodiscard]] std::FILE* create_own(const std::string& name);
// Why an open of the name just failed, called right after it: the system's
// error, told more exactly by what the name is (a folder, no regular file,
// with reading, an existing file this user may not read).
FailureReason open_failure_reason(const std::string& name, bool reading = true);

// Which file an open stream stands for; unknown (known false) when the
// file system cannot tell.
FileIdentity file_identity(std::FILE* file);
// Do two identities, both known, name one file?
[[nodiscard]] bool same_identity(const FileIdentity& a, const FileIdentity& b);
// A file the program made for itself, opened again by its name: only when
// the name is no link (a final link is never followed) and still stands for
// the file of that identity; nullptr otherwise (for another
// file: ENOENT), touching nothing. For reading, or for update positioned at 0
// without emptying it. When size is given, it is set to the file's stored
// size at the opening, told by the identity's own call (-1 when unknown).
[[nodiscard]] std::FILE* open_own_for_reading(const std::string& name,
                                              const FileIdentity& identity,
                                              std::int64_t* size = nullptr);
[[nodiscard]] std::FILE* open_own_for_update(const std::string& name,
                                             const FileIdentity& identity,
                                             std::int64_t* size = nullptr);
// Does the name itself (a final link not followed) still stand for the
// file of that identity? Asked by the name's status where that tells which
// file it is, else by opening it again for reading.
[[nodiscard]] bool names_own_file(const std::string& name,
                                  const FileIdentity& identity);
// Does the name (links followed) lead to one of these files? Asked by one
// status call where that tells which file it is, else by opening it.
[[nodiscard]] bool leads_to_any(const std::string& name,
                                const std::vector<FileIdentity>& files);
// The same for a name as the file system spells it (disk_name applied
// already: the names the interrupt guard and a replacement hold), opened
// as how says.
[[nodiscard]] std::FILE* open_own_disk_name(const std::string& spelled,
                                            FileOpen how,
                                            const FileIdentity& identity);

// The longest name the system takes, in characters: PATH_MAX less its
// terminating zero on POSIX, the 32767 characters of the wide calls on
// Windows. A typed name is kept whole up to this length.
std::size_t longest_file_name();

// Can the file be opened for appending without creating it?
[[nodiscard]] bool exists_writable(const std::string& name);
// Creates the file empty when it is missing (open for appending, creating).
[[nodiscard]] bool touch_file(const std::string& name);
[[nodiscard]] bool file_exists(const std::string& name);
// The kind of the entry of that name itself (a final link not followed),
// asked once; none when there is none.
EntryKind entry_kind(const std::string& name);
[[nodiscard]] bool is_regular_file(const std::string& name);
// Is the name itself a symbolic link (whatever it points to, if anything)?
[[nodiscard]] bool is_symbolic_link(const std::string& name);
// Is there something of that name, symbolic links followed?
[[nodiscard]] bool target_exists(const std::string& name);
// Length of the named regular file, links followed; -1 for anything else.
std::int64_t named_file_size(const std::string& name);

// Length of an open file (seek to end, read the position, seek back to 0).
std::int64_t file_length(std::FILE* file);
// Moves an open file's position to offset bytes from its start (any 64-bit
// offset; false for a negative one).
[[nodiscard]] bool seek_file(std::FILE* file, std::int64_t offset);
// Flushes the stream and makes its content reach the storage device.
[[nodiscard]] bool sync_to_device(std::FILE* file);
// Where the leaf of name begins: after its last separator (and on Windows
// its drive), 0 for a bare leaf.
std::size_t leaf_start_of(const std::string& name);
// Is the leaf of name longer than the folder it would be made in takes
// (NAME_MAX, or the folder's own limit; 255 characters on Windows), counted
// as the file system counts it (disk_name applied)? A part of its folder
// that is too long counts too.
[[nodiscard]] bool leaf_too_long(const std::string& name);
// While one lives, the checks of name lengths (leaf_too_long, and those of
// a destination) ask the system for each folder's longest name once: for
// the few names one step makes in one folder, a moment apart. Scopes nest.
struct FolderLimitsRemembered {
  FolderLimitsRemembered();
  ~FolderLimitsRemembered();
  FolderLimitsRemembered(const FolderLimitsRemembered&) = delete;
  FolderLimitsRemembered& operator=(const FolderLimitsRemembered&) = delete;
};
// Makes the names of the folder that holds name reach the device, so that
// a file just made there is still there after a power cut.
void sync_folder_of(const std::string& name);
// Empties an open file, or cuts it to length bytes (extended with zero
// bytes when shorter) without overwriting what it drops; positioned at 0.
[[nodiscard]] bool truncate_open_file(std::FILE* file, std::int64_t length = 0);
// The same, the position left where it was.
[[nodiscard]] bool set_open_file_length(std::FILE* file, std::int64_t length);
// Cuts (or extends) an open file to length bytes, its written bytes flushed
// first; the position is left where it was. What a cut drops is first
// overwritten with '0' and made to reach the device (unless none of it ever
// did: never_reached_device), so the blocks it frees do not keep it; when
// that fails, nothing is cut (false). A file of that length already is left
// as it is. The file's size is asked, unless the caller knows it (size, as
// it held at its opening grown by the caller's own writes; -1: unknown).
[[nodiscard]] bool cut_open_file(std::FILE* file, std::int64_t length,
                                 std::int64_t size = -1);
// Overwrites an open file with '0', makes that reach the device and empties
// it, so that nothing of what was written survives its deletion; true when
// every step held. The cut comes only once the zeros are on the device (a
// cut before would free blocks that may still hold the content, and the
// zeros with them), and is itself made to reach the device.
[[nodiscard]] bool clear_open_file(std::FILE* file);
[[nodiscard]] bool delete_file(const std::string& name);

// Reads up to size bytes, as many as the file still has; the count read.
std::size_t read_fully(std::FILE* file, void* data, std::size_t size);
// Writes all bytes; false on a failed write.
[[nodiscard]] bool write_fully(std::FILE* file, const void* data,
                               std::size_t size);
// Writes the bytes at offset in one call of the system, not through the
// stream; false when that call failed or wrote fewer of them.
[[nodiscard]] bool write_whole_at(std::FILE* file, std::int64_t offset,
                                  const void* data, std::size_t size);
// Reads up to size bytes from offset on, past the stream (whose position
// and buffer it leaves alone), as many as the file still has there; the
// count read.
std::size_t read_fully_at(std::FILE* file, std::int64_t offset, void* data,
                          std::size_t size);
// Does the open file end at length: no byte lies there? Asked in one call
// of the system, not through the stream, whose position it leaves alone;
// false when a byte lies there or the file could not be read.
[[nodiscard]] bool ends_at(std::FILE* file, std::int64_t length);
// Writes '0' over every data range of the open file of the given length
// (as file_length measured it); a sparse file's holes hold nothing and stay
// holes. False on a failed write; the position is then undefined.
[[nodiscard]] bool overwrite_with_zeros(std::FILE* file, std::int64_t size);
// The same for the bytes from offset from up to size.
[[nodiscard]] bool overwrite_range_with_zeros(std::FILE* file,
                                              std::int64_t from,
                                              std::int64_t size);

// A directory entry as the eraser lists it.
struct EntryInfo {
  std::string name;
  std::int64_t size = 0;
  std::string modified;  // local date and time, "YYYY-MM-DD HH:MM"
  bool regular = false;
  bool directory = false;
  // Names of a regular file (hard links), this one included; 1 otherwise.
  std::uint64_t links = 1;
};
// Describes the entry with exactly that name; false when there is none.
[[nodiscard]] bool describe_entry(const std::string& name, EntryInfo& info);
// The names in a folder; false when it cannot be read.
[[nodiscard]] bool list_folder(const std::string& folder,
                               std::vector<std::string>& names);

// Opens an existing regular file for update (positioned at 0) without
// following a final symbolic link; nullptr for anything else (missing,
// directory, device, FIFO, link).
[[nodiscard]] std::FILE* open_regular_for_update(const std::string& name);

// Opens an existing regular file for update (positioned at 0), following
// symbolic links; nullptr for anything else (missing, folder, device, FIFO;
// a FIFO is never waited on).
[[nodiscard]] std::FILE* open_existing_regular_for_update(
    const std::string& name);
// Is the name, symbolic links followed, a regular file?
[[nodiscard]] bool is_regular_target(const std::string& name);
// Is the name the system's null device (writes vanish, reads end at once)?
[[nodiscard]] bool is_null_device(const std::string& name);

// Do the two names name one file? Existing files are compared as files (a
// link and its target, two hard links); names of which neither exists are
// compared as normalized paths, as the system compares them (on Windows
// without regard to case).
[[nodiscard]] bool same_file(const std::string& a, const std::string& b);

// The line end of the platform's text files ("\r\n" on Windows, "\n"
// elsewhere).
std::string_view text_line_end();

}  // namespace tarvosen
