/*
 * Checks the file seal from its search for a marker to its verdict. Most tests build an image
 * holding one 48-byte slot, a marker followed by an all-zero digest, write it to disk, seal it and
 * ask for the verdict again after changing bytes. A zero digest reads as unsealed and a matching
 * one as intact, while any other digest, or a file without exactly one whole slot, reads as
 * changed. Slots are placed across leaf, chunk and read boundaries, where a search or hash done in
 * pieces could go wrong. The last tests use real program files and open handles instead of names.
 */
#include "platform/seal.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

namespace {

// Each test gets its own fresh folder, so the tests can share leaf names such as "image" without
// seeing one another's files.
class SealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_seal_");
  }
  void TearDown() override { test_support::remove_temp_folder(dir_); }
  std::string path(const std::string& leaf) const {
    return (dir_ / leaf).string();
  }
  // Random bytes that hold no marker, with an empty slot at offset.
  static std::string synthetic(std::size_t size, std::size_t offset) {
    // The seed depends only on size and offset, so a failing layout gives the same bytes on each
    // run.
    std::mt19937 random(static_cast<unsigned>(size + offset));
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() % 200);
    const std::string slot = seal_marker() + std::string(kSealDigestSize, '\0');
    // The slot overwrites bytes instead of being inserted, so the size stays as asked. That needs
    // offset + 48 <= size; past that, replace would make the string longer.
    bytes.replace(offset, slot.size(), slot);
    return bytes;
  }

  fs::path dir_;
};

TEST_F(SealTest, MarkerComesFromTheSlot) {
  const std::string marker = seal_marker();
  ASSERT_EQ(marker.size(), kSealMarkerSize);
  // The marker is compared in two halves. A whole literal here could put a second copy of it in
  // this test binary, and the test that expects exactly one slot in its own program would then
  // fail.
  EXPECT_EQ(marker.substr(0, 8), std::string("TARVOSEN"));
  EXPECT_EQ(marker.substr(8), std::string("-SEAL-01"));
}

TEST_F(SealTest, SealedSyntheticFileVerifiesAndDetectsChanges) {
  // The slot straddles the first 1 MiB chunk boundary.
  const std::size_t size = 3 * 1024 * 1024 + 5;
  // Seven marker bytes lie before the boundary and nine after it, so neither chunk alone holds the
  // marker.
  const std::size_t offset = 1024 * 1024 - 7;
  const std::string original = synthetic(size, offset);
  const std::string name = path("image");
  write_file(name, original);

  // The digest is still zero here, which gives unsealed and not changed.
  EXPECT_EQ(verify_seal(name), SealStatus::unsealed);
  ASSERT_EQ(seal_file(name), SealResult::sealed);
  EXPECT_EQ(verify_seal(name), SealStatus::intact);

  std::string sealed = read_file(name);
  // The seal is written in place. The two comparisons below cover the bytes up to the end of the
  // marker and those after the digest, which leaves only the 32 digest bytes free to differ.
  ASSERT_EQ(sealed.size(), original.size());
  // Only the digest bytes changed.
  EXPECT_EQ(sealed.substr(0, offset + kSealMarkerSize),
            original.substr(0, offset + kSealMarkerSize));
  EXPECT_EQ(sealed.substr(offset + kSealMarkerSize + kSealDigestSize),
            original.substr(offset + kSealMarkerSize + kSealDigestSize));
  EXPECT_NE(sealed, original);

  // Sealing again changes nothing.
  ASSERT_EQ(seal_file(name), SealResult::sealed);
  // This holds because the digest field counts as zeros while hashing, so a digest already stored
  // there does not affect the new one.
  EXPECT_EQ(read_file(name), sealed);

  struct Flip {
    std::size_t at;
    SealStatus expected;
  };
  // The first byte, the last byte, one exactly on a chunk boundary and one inside the stored
  // digest: content and digest are both covered.
  const Flip flips[] = {
      {0, SealStatus::changed},
      {size - 1, SealStatus::changed},
      {2 * 1024 * 1024, SealStatus::changed},
      {offset + kSealMarkerSize + 3, SealStatus::changed},  // in the digest
  };
  for (const Flip& flip : flips) {
    // Each flip starts from a new copy of the sealed bytes, so just one bit differs from the
    // sealed file. XOR with 1 is certain to alter the byte.
    std::string changed = sealed;
    changed[flip.at] = static_cast<char>(changed[flip.at] ^ 0x01);
    write_file(name, changed);
    EXPECT_EQ(verify_seal(name), flip.expected) << flip.at;
  }

  // A zeroed digest reads as never sealed.
  std::string zeroed = sealed;
  zeroed.replace(offset + kSealMarkerSize, kSealDigestSize,
                 std::string(kSealDigestSize, '\0'));
  write_file(name, zeroed);
  EXPECT_EQ(verify_seal(name), SealStatus::unsealed);

  // An appended byte is a change.
  write_file(name, sealed + "x");
  EXPECT_EQ(verify_seal(name), SealStatus::changed);
}

// The digest as its two levels define it, from the one-stream SHA-256 of
// the portable compress: the leaves with the digest field zeroed, then the
// top hash of the prefix, the leaf digests and the length.
std::array<unsigned char, kSealDigestSize> digest_by_hand(
    std::string bytes, std::size_t digest_offset) {
  bytes.replace(digest_offset, kSealDigestSize,
                std::string(kSealDigestSize, '\0'));
  Sha256 top;
  sha256_start(top, Sha256Engine::portable);
  sha256_add(top, kSealTopPrefix.data(), kSealTopPrefix.size());
  // substr stops at the end of the string, so the last leaf may be short and is hashed at its real
  // length, without filling. Each leaf digest goes into the top hash in file order.
  for (std::size_t at = 0; at < bytes.size(); at += kSealLeafSize) {
    const std::string leaf = bytes.substr(at, kSealLeafSize);
    Sha256 state;
    sha256_start(state, Sha256Engine::portable);
    sha256_add(state, leaf.data(), leaf.size());
    const auto digest = sha256_finish(state);
    sha256_add(top, digest.data(), digest.size());
  }
  unsigned char length[8];
  // The length goes in as eight bytes, highest first: a 200-byte file gives seven zero bytes and
  // then 0xC8.
  for (int i = 0; i < 8; ++i) {
    length[i] = static_cast<unsigned char>(
        static_cast<std::uint64_t>(bytes.size()) >> (56 - 8 * i));
  }
  sha256_add(top, length, sizeof length);
  return sha256_finish(top);
}

// Compares the stored digest with one computed independently by digest_by_hand, which always uses
// the portable compress, while seal_file works on the file itself. Agreement with verify_seal
// alone would miss an error that sealing and verifying share.
TEST_F(SealTest, DigestIsTheHashOfTheLeafHashes) {
  constexpr std::size_t kLeaf = kSealLeafSize;
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Layout {
    std::size_t size;
    std::size_t marker_offset;
  };
  // Offsets are those of the marker; the digest starts 16 bytes later. In the "field across" row
  // it starts 10 bytes before the leaf's end, so 10 of its bytes fall in the first leaf and 22 in
  // the second, and zeroing must reach both. The uncommented row puts the slot at the very end of
  // the file.
  const Layout layouts[] = {
      {200, 100},                                        // less than one leaf
      {3 * kLeaf + 1005, 333},                           // in the first leaf
      {3 * kLeaf + 1005, kLeaf - kSealMarkerSize - 10},  // field across
      {3 * kLeaf + 1005, 2 * kLeaf - 7},                 // marker across
      {3 * kLeaf + 1005, 3 * kLeaf + 100},  // in the short last leaf
      {3 * kLeaf + 1005, 3 * kLeaf + 1005 - kSealMarkerSize - kSealDigestSize},
      {4 * kLeaf, 4 * kLeaf - kSealMarkerSize - kSealDigestSize},  // no tail
      {4 * kLeaf + 9001, 4 * kLeaf - kSealMarkerSize - 1},  // across a read
      {kMiB + kLeaf + 333, kMiB - kSealMarkerSize - 5},     // across a chunk
      {kMiB + 6 * kLeaf + 3, 5 * kLeaf + 17},  // past a whole batch
  };
  for (const Layout& layout : layouts) {
    const std::string name = path("image");
    const std::string image = synthetic(layout.size, layout.marker_offset);
    write_file(name, image);
    const std::size_t digest_offset = layout.marker_offset + kSealMarkerSize;
    ASSERT_EQ(seal_file(name), SealResult::sealed) << layout.marker_offset;
    const std::string sealed = read_file(name);
    // The expected value comes from the unsealed image, so nothing seal_file wrote can influence
    // it.
    const auto expected = digest_by_hand(image, digest_offset);
    EXPECT_EQ(sealed.substr(digest_offset, kSealDigestSize),
              std::string(expected.begin(), expected.end()))
        << layout.size << " " << layout.marker_offset;
    EXPECT_EQ(verify_seal(name), SealStatus::intact)
        << layout.size << " " << layout.marker_offset;
  }
}

// A refused file must keep its bytes, which the first two cases check by reading it back.
// Verifying such a file gives changed, not unsealed: unsealed needs one whole slot with a zero
// digest.
TEST_F(SealTest, MarkerMissingTwiceOrCutAreRefused) {
  const std::string name = path("image");
  write_file(name, std::string(5000, 'a'));
  EXPECT_EQ(seal_file(name), SealResult::no_marker);
  EXPECT_EQ(verify_seal(name), SealStatus::changed);
  EXPECT_EQ(read_file(name), std::string(5000, 'a'));

  std::string twice = synthetic(9000, 100);
  // The second occurrence is only a marker with random bytes behind it, and it still counts.
  twice.replace(7000, kSealMarkerSize, seal_marker());
  write_file(name, twice);
  EXPECT_EQ(seal_file(name), SealResult::several_markers);
  EXPECT_EQ(verify_seal(name), SealStatus::changed);
  EXPECT_EQ(read_file(name), twice);

  // The file ends inside the digest.
  std::string cut = synthetic(300, 100).substr(0, 100 + kSealMarkerSize + 10);
  // The cut file has 126 bytes: 100 before the marker, 16 of marker and 10 of the 32 digest bytes.
  write_file(name, cut);
  EXPECT_EQ(seal_file(name), SealResult::truncated_slot);
  EXPECT_EQ(verify_seal(name), SealStatus::changed);
}

TEST_F(SealTest, MissingFileIsUnreadable) {
  EXPECT_EQ(verify_seal(path("none")), SealStatus::unreadable);
  EXPECT_EQ(seal_file(path("none")), SealResult::unreadable);
  // Sealing must not create the file it failed to open.
  EXPECT_FALSE(fs::exists(path("none")));
}

// The offsets put the marker at the file's first byte, ending exactly at the 1 MiB boundary with
// the digest in the next chunk, with one byte before the boundary, and starting on it. The search
// must count each marker once, even where chunks meet.
TEST_F(SealTest, MarkerAtTheVeryStartAndEndOfChunks) {
  for (std::size_t offset :
       {std::size_t{0}, std::size_t{1024 * 1024 - 16},
        std::size_t{1024 * 1024 - 1}, std::size_t{1024 * 1024}}) {
    const std::string name = path("image");
    write_file(name, synthetic(2 * 1024 * 1024, offset));
    const SealSlotSearch search = find_seal_slot(name);
    EXPECT_TRUE(search.readable);
    EXPECT_EQ(search.occurrences, 1) << offset;
    EXPECT_EQ(search.marker_offset, static_cast<std::int64_t>(offset));
    ASSERT_EQ(seal_file(name), SealResult::sealed) << offset;
    EXPECT_EQ(verify_seal(name), SealStatus::intact) << offset;
  }
}

TEST_F(SealTest, LargeFilesVerifyAcrossTheSelfCheckReads) {
  // Beyond the size the self-check reads at once, it reads 4 MiB at a
  // time: a marker or digest cut by those reads still verifies, and a
  // changed byte past them is still seen.
  constexpr std::size_t kRead = std::size_t{4} << 20;
  // With kRead - 36, for example, the digest starts 20 bytes before the boundary and its other 12
  // bytes come with the next read. With 2 * kRead - 30 the second boundary cuts it, 14 bytes
  // before and 18 after.
  for (std::size_t offset :
       {kRead - kSealMarkerSize, kRead - kSealMarkerSize - 20, kRead - 1,
        kRead - 5, kRead, 2 * kRead - 30}) {
    const std::string name = path("image");
    const std::string image = synthetic(2 * kRead + 77, offset);
    write_file(name, image);
    EXPECT_EQ(verify_seal(name), SealStatus::unsealed) << offset;
    ASSERT_EQ(seal_file(name), SealResult::sealed) << offset;
    EXPECT_EQ(verify_seal(name), SealStatus::intact) << offset;
    std::string sealed = read_file(name);
    // One position is the last byte of the digest and the other the last byte of the file, whose
    // size is 2 * kRead + 77.
    for (std::size_t at :
         {offset + kSealMarkerSize + kSealDigestSize - 1, 2 * kRead + 76}) {
      std::string changed = sealed;
      changed[at] = static_cast<char>(changed[at] ^ 0x40);
      write_file(name, changed);
      EXPECT_EQ(verify_seal(name), SealStatus::changed) << offset << " " << at;
    }
  }
}

// The seal goes into a copy, so the running program's file stays unsealed, which the mapping test
// below relies on.
TEST_F(SealTest, ThisTestProgramHoldsExactlyOneSlotAndSeals) {
  const std::string self = own_executable_path(nullptr);
  ASSERT_FALSE(self.empty());
  const std::string copy = path("copy");
  fs::copy_file(self, copy);
  const SealSlotSearch search = find_seal_slot(copy);
  ASSERT_TRUE(search.readable);
  EXPECT_EQ(search.occurrences, 1);
  EXPECT_EQ(verify_seal(copy), SealStatus::unsealed);
  ASSERT_EQ(seal_file(copy), SealResult::sealed);
  EXPECT_EQ(verify_seal(copy), SealStatus::intact);
  std::string bytes = read_file(copy);
  // Wherever this byte falls, the verdict is the same: in the marker it leaves no marker, in the
  // digest or elsewhere it breaks the match.
  bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x20);
  write_file(copy, bytes);
  EXPECT_EQ(verify_seal(copy), SealStatus::changed);
}

#ifndef _WIN32
TEST_F(SealTest, OnlyTheRunningProgramIsMappedAndItIsJudgedAsItsCopy) {
  const std::string self = own_executable_path(nullptr);
  ASSERT_FALSE(self.empty());
  const std::string copy = path("copy");
  fs::copy_file(self, copy);
  FileHandle running(open_executable(self));
  FileHandle copied(open_executable(copy));
  ASSERT_TRUE(running);
  ASSERT_TRUE(copied);
  {
    MappedFile mapped;
    map_running_executable(running.get(), mapped);
    ASSERT_NE(mapped.data, nullptr);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(mapped.data), mapped.size),
        read_file(copy));
    MappedFile other;
    // For an open file that is not the running program the mapping stays empty, even though its
    // bytes are identical.
    map_running_executable(copied.get(), other);
    EXPECT_EQ(other.data, nullptr);
  }
  // Mapped (the running file) and read (its copy), one verdict.
  EXPECT_EQ(verify_seal(running.get()), verify_seal(copied.get()));
  // The same handle is judged a second time, so the first verdict must not have disturbed it.
  // Checking the value also rules out two equal failures above.
  EXPECT_EQ(verify_seal(running.get()), SealStatus::unsealed);
}
#endif

// A translation of typed names that would lose any name it is given.
std::string elsewhere(const std::string& name) { return name + ".otro"; }

TEST_F(SealTest, TheOwnExecutableOpensByTheNameTheSystemGave) {
  const std::string folder = path("carpeta_\xC3\xB1");
  fs::create_directory(folder);
  const std::string copy = folder + "/prog";
  write_file(copy, synthetic(5000, 1234));
  ASSERT_EQ(seal_file(copy), SealResult::sealed);
  FileHandle file;
  FileHandle typed;
  {
    // The file is written and sealed before the translation starts, so it exists only under its
    // plain name. Both opens happen while the translation is in force: open_for_reading follows it
    // to a missing name and fails, while open_executable must use the name unchanged.
    const ScopedNameTranslation translated(elsewhere);
    file.reset(open_executable(copy));
    typed.reset(open_for_reading(copy));
  }
  ASSERT_TRUE(file);
  EXPECT_FALSE(typed);
  EXPECT_EQ(verify_seal(file.get()), SealStatus::intact);
  // A null handle, such as a failed open leaves, gives a verdict instead of a crash.
  EXPECT_EQ(verify_seal(nullptr), SealStatus::unreadable);
}

}  // namespace

}  // namespace tarvosen
