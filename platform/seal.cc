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
// A file the self-check cannot map is read through a window this long: a
// buffer as long as the file costs a page fault for every 4 KiB of it at
// each start, more than the few more reads.
constexpr std::size_t kCheckChunk = std::size_t{64} << 10;

}  // namespace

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
    const char* begin = window.data();
    const char* end = begin + used;
    for (const char* at = begin;
         end - at >= static_cast<std::ptrdiff_t>(kSealMarkerSize);) {
      const void* hit =
          std::memchr(at, marker[0], static_cast<std::size_t>(end - at));
      if (hit == nullptr) break;
      const char* candidate = static_cast<const char*>(hit);
      if (end - candidate < static_cast<std::ptrdiff_t>(kSealMarkerSize)) break;
      if (std::memcmp(candidate, marker.data(), kSealMarkerSize) == 0) {
        if (search.occurrences == 0) {
          search.marker_offset = window_start + (candidate - begin);
        }
        ++search.occurrences;
      }
      at = candidate + 1;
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
  Sha256 state;
  sha256_start(state);
  stored.fill(0);
  std::vector<unsigned char> chunk(kChunkSize);
  std::int64_t position = 0;
  const std::int64_t digest_end =
      digest_offset + static_cast<std::int64_t>(kSealDigestSize);
  for (;;) {
    const std::size_t got = read_fully(file, chunk.data(), chunk.size());
    if (got == 0) break;
    const std::int64_t chunk_end = position + static_cast<std::int64_t>(got);
    // The part of the digest field inside this chunk: kept, then hashed
    // as zeros.
    const std::int64_t from = std::max(position, digest_offset);
    const std::int64_t to = std::min(chunk_end, digest_end);
    for (std::int64_t at = from; at < to; ++at) {
      const auto index = static_cast<std::size_t>(at - position);
      stored[static_cast<std::size_t>(at - digest_offset)] = chunk[index];
      chunk[index] = 0;
    }
    sha256_add(state, chunk.data(), got);
    position = chunk_end;
    if (got < chunk.size()) break;
  }
  if (std::ferror(file) || position < digest_end) return false;
  digest = sha256_finish(state);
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
  Sha256 state;
  std::array<unsigned char, kSealDigestSize> stored{};
  std::int64_t occurrences = 0;
  std::int64_t digest_offset = -1;
  std::int64_t position = 0;  // bytes hashed so far
};

constexpr std::array<unsigned char, kSealDigestSize> kZeroDigest{};

// The next piece of the file: got bytes at window + carried, after the
// carried last bytes of the piece before (so that a marker across the
// boundary is found once).
void scan_piece(SealScan& scan, const unsigned char* window,
                std::size_t carried, std::size_t got) {
  const std::size_t used = carried + got;
  const std::int64_t window_start =
      scan.position - static_cast<std::int64_t>(carried);
  for (std::size_t at = 0; used - at >= kSealMarkerSize;) {
    const void* hit = std::memchr(window + at, scan.marker[0], used - at);
    if (hit == nullptr) break;
    const auto candidate = static_cast<std::size_t>(
        static_cast<const unsigned char*>(hit) - window);
    if (used - candidate < kSealMarkerSize) break;
    if (std::memcmp(window + candidate, scan.marker.data(), kSealMarkerSize) ==
        0) {
      if (scan.occurrences == 0) {
        scan.digest_offset = window_start + static_cast<std::int64_t>(
                                                candidate + kSealMarkerSize);
      }
      ++scan.occurrences;
    }
    at = candidate + 1;
  }
  // The part of the digest field in this piece, [from, to): kept, and
  // hashed as zeros between the bytes before and after it.
  const unsigned char* piece = window + carried;
  const std::int64_t start = scan.position;
  const std::int64_t end = start + static_cast<std::int64_t>(got);
  std::int64_t from = end;
  std::int64_t to = end;
  if (scan.digest_offset >= 0) {
    from = std::clamp(scan.digest_offset, start, end);
    to = std::clamp(
        scan.digest_offset + static_cast<std::int64_t>(kSealDigestSize), start,
        end);
  }
  const auto offset = [&](std::int64_t at) {
    return static_cast<std::size_t>(at - start);
  };
  sha256_add(scan.state, piece, offset(from));
  if (to > from) {
    std::memcpy(scan.stored.data() +
                    static_cast<std::size_t>(from - scan.digest_offset),
                piece + offset(from), offset(to) - offset(from));
    sha256_add(scan.state, kZeroDigest.data(), offset(to) - offset(from));
  }
  sha256_add(scan.state, piece + offset(to), got - offset(to));
  scan.position = end;
}

SealStatus scan_status(SealScan& scan) {
  if (scan.occurrences != 1 ||
      scan.digest_offset + static_cast<std::int64_t>(kSealDigestSize) >
          scan.position) {
    return SealStatus::changed;
  }
  bool all_zero = true;
  for (unsigned char byte : scan.stored) all_zero = all_zero && byte == 0;
  if (all_zero) return SealStatus::unsealed;
  return sha256_finish(scan.state) == scan.stored ? SealStatus::intact
                                                  : SealStatus::changed;
}

}  // namespace

SealStatus verify_seal(std::FILE* file) {
  if (file == nullptr) return SealStatus::unreadable;
  SealScan scan;
  sha256_start(scan.state);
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
