// The integrity seal of the program's own executable file. The executable
// holds a seal slot: a 16-byte marker followed by 32 digest bytes, all zero
// until the build seals the file. The digest is taken over the whole file
// with the 32 digest bytes counted as zeros, in two levels: the file is cut
// into leaves of 16 KiB from its start (the last one shorter, or none for an
// empty file), and the digest is the SHA-256 of the top prefix, the SHA-256
// of each leaf in order, and the file's length in bytes as 8 bytes, most
// significant first. A collision of it is one of SHA-256; the leaves are
// what lets the processor hash several of them side by side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarvosen {

inline constexpr std::size_t kSealMarkerSize = 16;
inline constexpr std::size_t kSealDigestSize = 32;
inline constexpr std::size_t kSealLeafSize = std::size_t{16} << 10;
inline constexpr std::string_view kSealTopPrefix =
    "tarvosen seal: SHA-256 of its 16 KiB leaves";

enum class SealStatus {
  intact,      // the stored digest matches the file
  changed,     // the file differs from what was sealed, or has no one slot
  unsealed,    // the slot is there but was never sealed (digest all zero)
  unreadable,  // the file cannot be read
};

SealStatus verify_seal(const std::string& executable_path);
// The same for a file open for reading (read from its start); unreadable
// for none.
SealStatus verify_seal(std::FILE* file);

// The marker bytes, taken at run time from this program's own slot (so the
// marker occurs in an executable exactly once: in the slot).
std::string seal_marker();

// Where the marker occurs in a file.
struct SealSlotSearch {
  bool readable = false;
  std::int64_t occurrences = 0;
  std::int64_t marker_offset = -1;  // of the first occurrence
  std::int64_t file_size = 0;
};
SealSlotSearch find_seal_slot(const std::string& path);
SealSlotSearch find_seal_slot(std::FILE* file);

// The file's digest with the digest bytes at digest_offset counted as
// zeros; stored receives the bytes found there. False on a read failure or
// when the file ends inside the digest.
[[nodiscard]] bool seal_digest(
    const std::string& path, std::int64_t digest_offset,
    std::array<unsigned char, kSealDigestSize>& digest,
    std::array<unsigned char, kSealDigestSize>& stored);
[[nodiscard]] bool seal_digest(
    std::FILE* file, std::int64_t digest_offset,
    std::array<unsigned char, kSealDigestSize>& digest,
    std::array<unsigned char, kSealDigestSize>& stored);

enum class SealResult {
  sealed,
  unreadable,
  no_marker,
  several_markers,
  truncated_slot,
  write_failed,
};
// Computes the digest of the file and writes it into its slot.
SealResult seal_file(const std::string& path);

}  // namespace tarvosen
