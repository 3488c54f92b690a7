// The kinds the Windows file layer gives entries, from the attribute words,
// reparse tags and handle types the system reports. GoogleTest is not built
// for mingw: a plain table, run under Wine, that ends nonzero on any wrong
// kind.
#include <windows.h>

#include <cstdio>

#include "platform/file_system.h"
#include "platform/files_windows.h"

namespace tarvosen {

namespace {

// One row of the table: the three words handed to windows_entry_kind and the kind it has to give.
// The first field only names the row in the failure line.
struct KindCase {
  const char* what;
  DWORD attributes;
  DWORD reparse_tag;
  DWORD file_type;
  EntryKind expected;
};

constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kDisk = FILE_TYPE_DISK;
// A tag Windows has not given out: no tag may be taken for a plain file.
constexpr DWORD kUnknownTag = 0x00001234;
// The symbolic links of the Linux subsystem (not named by mingw's headers).
constexpr DWORD kLinuxSymlinkTag = 0xA000001D;

// The rows fix which word decides. With the reparse attribute set the kind is link whatever the
// tag, even 0, and even beside the folder attribute; without it a tag counts for nothing. A handle
// that is not a disk file gives other. INVALID_FILE_ATTRIBUTES has every bit set, the folder and
// reparse bits too, so it must be told apart before single bits are tested.
constexpr KindCase kCases[] = {
    {"no such entry", INVALID_FILE_ATTRIBUTES, 0, kDisk, EntryKind::none},
    {"plain file", FILE_ATTRIBUTE_NORMAL, 0, kDisk, EntryKind::regular},
    {"archived, read-only, hidden file",
     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
     0, kDisk, EntryKind::regular},
    {"sparse compressed file",
     FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_COMPRESSED, 0, kDisk,
     EntryKind::regular},
    {"file with a stale tag but no reparse point", FILE_ATTRIBUTE_ARCHIVE,
     IO_REPARSE_TAG_SYMLINK, kDisk, EntryKind::regular},
    {"folder", kFolder, 0, kDisk, EntryKind::directory},
    {"device attribute", FILE_ATTRIBUTE_DEVICE, 0, kDisk, EntryKind::other},
    {"character device handle (NUL, CON)", 0, 0, FILE_TYPE_CHAR,
     EntryKind::other},
    {"pipe handle", 0, 0, FILE_TYPE_PIPE, EntryKind::other},
    {"handle of unknown type", FILE_ATTRIBUTE_NORMAL, 0, FILE_TYPE_UNKNOWN,
     EntryKind::other},
    {"symbolic link to a file", kReparse | FILE_ATTRIBUTE_ARCHIVE,
     IO_REPARSE_TAG_SYMLINK, kDisk, EntryKind::link},
    {"symbolic link to a folder", kReparse | kFolder, IO_REPARSE_TAG_SYMLINK,
     kDisk, EntryKind::link},
    {"junction", kReparse | kFolder, IO_REPARSE_TAG_MOUNT_POINT, kDisk,
     EntryKind::link},
    {"app execution link", kReparse, IO_REPARSE_TAG_APPEXECLINK, kDisk,
     EntryKind::link},
    {"cloud placeholder", kReparse | FILE_ATTRIBUTE_OFFLINE,
     IO_REPARSE_TAG_CLOUD, kDisk, EntryKind::link},
    {"deduplicated file", kReparse | FILE_ATTRIBUTE_SPARSE_FILE,
     IO_REPARSE_TAG_DEDUP, kDisk, EntryKind::link},
    {"WSL symbolic link", kReparse, kLinuxSymlinkTag, kDisk, EntryKind::link},
    {"unix socket", kReparse, IO_REPARSE_TAG_AF_UNIX, kDisk, EntryKind::link},
    {"unknown tag", kReparse, kUnknownTag, kDisk, EntryKind::link},
    {"reparse point whose tag was not read", kReparse, 0, kDisk,
     EntryKind::link},
};

// The names are for the failure line alone. A new EntryKind needs a case here, or it prints as
// "?".
const char* kind_name(EntryKind kind) {
  switch (kind) {
    case EntryKind::none:
      return "none";
    case EntryKind::regular:
      return "regular";
    case EntryKind::directory:
      return "directory";
    case EntryKind::link:
      return "link";
    case EntryKind::other:
      return "other";
  }
  return "?";
}

}  // namespace

}  // namespace tarvosen

using namespace tarvosen;

int main() {
  int failures = 0;
  // A wrong row is counted and printed but does not end the loop, so one run shows every row that
  // fails.
  for (const KindCase& c : kCases) {
    const EntryKind kind =
        windows_entry_kind(c.attributes, c.reparse_tag, c.file_type);
    if (kind != c.expected) {
      // DWORD is cast to unsigned long to fit the %lX and %lu conversions.
      std::printf(
          "FAIL %s: attributes 0x%08lX tag 0x%08lX type %lu gave %s, "
          "expected %s\n",
          c.what, static_cast<unsigned long>(c.attributes),
          static_cast<unsigned long>(c.reparse_tag),
          static_cast<unsigned long>(c.file_type), kind_name(kind),
          kind_name(c.expected));
      ++failures;
    }
  }
  // Taken from the array itself, so an added row is counted without a change here.
  const int total = static_cast<int>(sizeof kCases / sizeof kCases[0]);
  std::printf("entry kinds: %d of %d cases held\n", total - failures, total);
  // The status is 1 however many rows failed; the count stands only in the printed line.
  return failures == 0 ? 0 : 1;
}
