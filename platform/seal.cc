// The executable's seal slot, its verification and the sealing itself.
#include "platform/seal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/sha256.h"

namespace tarvosen {

namespace {

// The slot: the only place where the marker is written out. Volatile, so
// every reading of it happens at run time and the compiler never copies
// the marker elsewhere; used, so the linker keeps it.
__attribute__((
    used)) volatile unsigned char seal_slot[kSealMarkerSize + kSealDigestSize] =
    "TARVOSEN-SEAL-01";

constexpr std::size_t kChunkSize = std::size_t{1} << 20;
static_assert(kChunkSize % kSealLeafSize == 0);
// A file the self-check cannot map is read through a window this long: a
// buffer as long as the file costs a page fault for every 4 KiB of it at
// each start, more than the few more reads.
constexpr std::size_t kCheckChunk = std::size_t{64} << 10;
static_assert(kCheckChunk % kSealLeafSize == 0);

// The marker is looked for by its third byte, 'R': the rarest of its bytes
// in our executables (about 1,000 in 1.2 MB, against 3,400 of its first),
// so the fewest candidates to compare.
constexpr std::size_t kSoughtByte = 2;

// The markers that start in window[0, used - marker size]: their number,
// and the index of the first one in first (when none was found before).
std::int64_t count_markers(const unsigned char* window, std::size_t used,
                           const std::string& marker, std::int64_t& first) {
  std::int64_t found = 0;
  if (used < kSealMarkerSize) return found;
  const auto sought = static_cast<unsigned char>(marker[kSoughtByte]);
  const std::size_t last = used - kSealMarkerSize;  // the last start
  for (std::size_t at = 0; at <= last;) {
    const void* hit =
        std::memchr(window + at + kSoughtByte, sought, last + 1 - at);
    if (hit == nullptr) break;
    const auto candidate =
        static_cast<std::size_t>(static_cast<const unsigned char*>(hit) -
                                 window) -
        kSoughtByte;
    if (std::memcmp(window + candidate, marker.data(), kSealMarkerSize) == 0) {
      if (first < 0) first = static_cast<std::int64_t>(candidate);
      ++found;
    }
    at = candidate + 1;
  }
  return found;
}

// The seal's digest of a file, taken piece by piece from its start; every
// piece but the last a whole number of leaves. Each leaf's SHA-256 (the
// digest field, once known, counted as zeros) goes into the top hash.
struct SealHash {
  Sha256 top;
  std::int64_t position = 0;        // bytes taken so far
  std::int64_t digest_offset = -1;  // of the digest field, once known
  std::array<unsigned char, kSealDigestSize> stored{};
};

void seal_hash_start(SealHash& hash, std::int64_t digest_offset) {
  hash = SealHash{};
  hash.digest_offset = digest_offset;
  sha256_start(hash.top);
  sha256_add(hash.top, kSealTopPrefix.data(), kSealTopPrefix.size());
}

void seal_hash_add(SealHash& hash, const unsigned char* piece,
                   std::size_t size) {
  const std::int64_t start = hash.position;
  const std::int64_t end = start + static_cast<std::int64_t>(size);
  // The part of the digest field in this piece, [from, to): kept, and
  // hashed as zeros, in a copy of the leaf (at most two leaves hold it).
  std::int64_t from = end;
  std::int64_t to = end;
  if (hash.digest_offset >= 0) {
    from = std::clamp(hash.digest_offset, start, end);
    to = std::clamp(
        hash.digest_offset + static_cast<std::int64_t>(kSealDigestSize), start,
        end);
  }
  if (to > from) {
    std::memcpy(hash.stored.data() +
                    static_cast<std::size_t>(from - hash.digest_offset),
                piece + (from - start), static_cast<std::size_t>(to - from));
  }
  unsigned char copies[2][kSealLeafSize];
  std::size_t copies_used = 0;
  const auto leaf_at = [&](std::size_t at,
                           std::size_t length) -> const unsigned char* {
    const std::int64_t leaf_start = start + static_cast<std::int64_t>(at);
    const std::int64_t leaf_end =
        leaf_start + static_cast<std::int64_t>(length);
    if (to <= leaf_start || from >= leaf_end) return piece + at;
    unsigned char* copy = copies[copies_used++];
    std::memcpy(copy, piece + at, length);
    const std::int64_t zero_from = std::max(from, leaf_start);
    const std::int64_t zero_to = std::min(to, leaf_end);
    std::memset(copy + (zero_from - leaf_start), 0,
                static_cast<std::size_t>(zero_to - zero_from));
    return copy;
  };
  constexpr std::size_t kBatch = 16;
  const unsigned char* leaves[kBatch];
  std::array<unsigned char, 32> digests[kBatch];
  for (std::size_t at = 0; at < size;) {
    std::size_t count = 0;
    std::size_t length = kSealLeafSize;
    for (; count < kBatch && size - at >= kSealLeafSize; ++count) {
      leaves[count] = leaf_at(at, kSealLeafSize);
      at += kSealLeafSize;
    }
    if (count == 0) {  // the file's last leaf, a shorter one
      length = size - at;
      leaves[count++] = leaf_at(at, length);
      at = size;
    }
    sha256_of_each(leaves, count, length, digests);
    for (std::size_t i = 0; i < count; ++i) {
      sha256_add(hash.top, digests[i].data(), digests[i].size());
    }
  }
  hash.position = end;
}

std::array<unsigned char, kSealDigestSize> seal_hash_finish(SealHash& hash) {
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) {
    length[i] = static_cast<unsigned char>(
        static_cast<std::uint64_t>(hash.position) >> (56 - 8 * i));
  }
  sha256_add(hash.top, length, sizeof length);
  return sha256_finish(hash.top);
}

}  // namespace

// Copies byte by byte because the slot is volatile, which memcpy does not accept. The text fills
// the 16 marker bytes exactly, so the digest part behind it starts out as zeros.
std::string seal_marker() {
  std::string marker(kSealMarkerSize, '\0');
  for (std::size_t i = 0; i < kSealMarkerSize; ++i) {
    marker[i] = static_cast<char>(seal_slot[i]);
  }
  return marker;
}

SealSlotSearch find_seal_slot(const std::string& path) {
  FileHandle file(open_for_reading(path));
  return find_seal_slot(file.get());
}

SealSlotSearch find_seal_slot(std::FILE* file) {
  SealSlotSearch search;
  if (file == nullptr || !seek_file(file, 0)) return search;
  const std::string marker = seal_marker();
  // Each window is the last marker-size-minus-one bytes of what came before
  // plus the next chunk, so a marker that spans two chunks is found once.
  std::vector<char> window(kSealMarkerSize - 1 + kChunkSize);
  std::size_t carried = 0;
  std::int64_t window_start = 0;
  for (;;) {
    const std::size_t got =
        read_fully(file, window.data() + carried, kChunkSize);
    if (got == 0) break;
    const std::size_t used = carried + got;
    std::int64_t first = -1;
    search.occurrences +=
        count_markers(reinterpret_cast<const unsigned char*>(window.data()),
                      used, marker, first);
    if (search.marker_offset < 0 && first >= 0) {
      search.marker_offset = window_start + first;
    }
    search.file_size += static_cast<std::int64_t>(got);
    const std::size_t keep = std::min(used, kSealMarkerSize - 1);
    std::memmove(window.data(), window.data() + used - keep, keep);
    window_start += static_cast<std::int64_t>(used - keep);
    carried = keep;
    if (got < kChunkSize) break;
  }
  search.readable = !std::ferror(file);
  return search;
}

bool seal_digest(const std::string& path, std::int64_t digest_offset,
                 std::array<unsigned char, kSealDigestSize>& digest,
                 std::array<unsigned char, kSealDigestSize>& stored) {
  FileHandle file(open_for_reading(path));
  return seal_digest(file.get(), digest_offset, digest, stored);
}

bool seal_digest(std::FILE* file, std::int64_t digest_offset,
                 std::array<unsigned char, kSealDigestSize>& digest,
                 std::array<unsigned char, kSealDigestSize>& stored) {
  if (file == nullptr || digest_offset < 0 || !seek_file(file, 0)) {
    return false;
  }
  SealHash hash;
  seal_hash_start(hash, digest_offset);
  std::vector<unsigned char> chunk(kChunkSize);
  for (;;) {
    const std::size_t got = read_fully(file, chunk.data(), chunk.size());
    if (got == 0) break;
    seal_hash_add(hash, chunk.data(), got);
    if (got < chunk.size()) break;
  }
  stored = hash.stored;
  if (std::ferror(file) ||
      hash.position <
          digest_offset + static_cast<std::int64_t>(kSealDigestSize)) {
    return false;
  }
  digest = seal_hash_finish(hash);
  return true;
}

SealStatus verify_seal(const std::string& executable_path) {
  FileHandle file(open_for_reading(executable_path));
  return verify_seal(file.get());
}

namespace {

// The one pass of the check over the file's bytes, piece by piece: each
// piece is searched for the marker, then hashed with the digest field (found
// by then: it follows the marker) counted as zeros. Nothing it is given is
// changed, so a piece may be a read-only mapping of the file.
struct SealScan {
  std::string marker = seal_marker();
  SealHash hash;
  std::int64_t occurrences = 0;
};

constexpr std::array<unsigned char, kSealDigestSize> kZeroDigest{};

// The next piece of the file: got bytes at window + carried, after the
// carried last bytes of the piece before (so that a marker across the
// boundary is found once).
void scan_piece(SealScan& scan, const unsigned char* window,
                std::size_t carried, std::size_t got) {
  const std::int64_t window_start =
      scan.hash.position - static_cast<std::int64_t>(carried);
  std::int64_t first = -1;
  scan.occurrences += count_markers(window, carried + got, scan.marker, first);
  if (scan.hash.digest_offset < 0 && first >= 0) {
    scan.hash.digest_offset =
        window_start + first + static_cast<std::int64_t>(kSealMarkerSize);
  }
  seal_hash_add(scan.hash, window + carried, got);
}

SealStatus scan_status(SealScan& scan) {
  if (scan.occurrences != 1 ||
      scan.hash.digest_offset + static_cast<std::int64_t>(kSealDigestSize) >
          scan.hash.position) {
    return SealStatus::changed;
  }
  if (scan.hash.stored == kZeroDigest) return SealStatus::unsealed;
  return seal_hash_finish(scan.hash) == scan.hash.stored ? SealStatus::intact
                                                         : SealStatus::changed;
}

}  // namespace

SealStatus verify_seal(std::FILE* file) {
  if (file == nullptr) return SealStatus::unreadable;
  SealScan scan;
  seal_hash_start(scan.hash, -1);
  {
    // The running program's own file in one piece, without a copy.
    MappedFile mapped;
    map_running_executable(file, mapped);
    if (mapped.data != nullptr) {
      scan_piece(scan, mapped.data, 0, mapped.size);
      return scan_status(scan);
    }
  }
  if (!seek_file(file, 0)) return SealStatus::unreadable;
  const std::size_t chunk_size = kCheckChunk;
  std::unique_ptr<unsigned char[]> window(
      new unsigned char[kSealMarkerSize - 1 + chunk_size]);
  std::size_t carried = 0;
  for (;;) {
    const std::size_t got =
        read_fully(file, window.get() + carried, chunk_size);
    if (got == 0) break;
    scan_piece(scan, window.get(), carried, got);
    const std::size_t used = carried + got;
    const std::size_t keep = std::min(used, kSealMarkerSize - 1);
    std::memmove(window.get(), window.get() + used - keep, keep);
    carried = keep;
    if (got < chunk_size) break;
  }
  if (std::ferror(file)) return SealStatus::unreadable;
  return scan_status(scan);
}

SealResult seal_file(const std::string& path) {
  const SealSlotSearch search = find_seal_slot(path);
  if (!search.readable) return SealResult::unreadable;
  if (search.occurrences == 0) return SealResult::no_marker;
  if (search.occurrences > 1) return SealResult::several_markers;
  const std::int64_t digest_offset =
      search.marker_offset + static_cast<std::int64_t>(kSealMarkerSize);
  if (digest_offset + static_cast<std::int64_t>(kSealDigestSize) >
      search.file_size) {
    return SealResult::truncated_slot;
  }
  std::array<unsigned char, kSealDigestSize> digest{};
  std::array<unsigned char, kSealDigestSize> stored{};
  if (!seal_digest(path, digest_offset, digest, stored)) {
    return SealResult::unreadable;
  }
  FileHandle file(open_existing_for_update(path));
  if (!file) return SealResult::write_failed;
  bool written = std::fseek(file.get(), 0, SEEK_SET) == 0;
#ifdef _WIN32
  written = written && _fseeki64(file.get(), digest_offset, SEEK_SET) == 0;
#else
  written = written && fseeko(file.get(), static_cast<off_t>(digest_offset),
                              SEEK_SET) == 0;
#endif
  written = written && write_fully(file.get(), digest.data(), digest.size()) &&
            sync_to_device(file.get());
  written = close_handle(file) && written;
  return written ? SealResult::sealed : SealResult::write_failed;
}

}  // namespace tarvosen
