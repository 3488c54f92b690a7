/*
 * Checks SHA-256 against published digests and checks its engines against one another. The
 * parameterised tests run once for each engine, and compare results on random data with the
 * portable compress, hashed in one piece. Messages are also fed in uneven pieces, byte by byte and
 * several at once, because buffering, padding and side-by-side lanes each take their own path
 * through the code. The plain tests at the end use the default engine.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tarvosen {

namespace {

// Hashes the whole text with a single sha256_add, which makes it the reference for the tests that
// feed a message in pieces.
std::string digest_of(const std::string& text,
                      Sha256Engine engine = Sha256Engine::fastest) {
  Sha256 state;
  sha256_start(state, engine);
  sha256_add(state, text.data(), text.size());
  return sha256_hex(sha256_finish(state));
}

// The published examples: texts and their digests.
struct PublishedVector {
  std::string input;
  const char* digest;
};

const std::vector<PublishedVector>& published_vectors() {
  // Built on first use and then shared by both tests that read it, so the million-byte text is
  // made once.
  static const std::vector<PublishedVector> vectors = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 448 bits: its padding makes a second block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmno"
       "pjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  return vectors;
}

// Each compress on its own: the portable one, and the processor's
// instructions where it has them (or this build knows none).
class Sha256EngineTest : public testing::TestWithParam<Sha256Engine> {
 protected:
  void SetUp() override {
    if (!sha256_engine_available(GetParam())) {
      // Skipping in SetUp also keeps the test body from running. Without it the instructions
      // engine would fall back to portable, and the test would pass without having tried the
      // instructions.
      GTEST_SKIP() << "this processor has no SHA instructions";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, Sha256EngineTest,
                         testing::Values(Sha256Engine::portable,
                                         Sha256Engine::instructions,
                                         Sha256Engine::fastest));

TEST_P(Sha256EngineTest, StandardExamples) {
  for (const PublishedVector& c : published_vectors()) {
    EXPECT_EQ(digest_of(c.input, GetParam()), c.digest)
        << c.input.size() << " bytes";
  }
}

TEST_P(Sha256EngineTest, AgreesWithThePortableCompressOnAnyLength) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string text(5000, '\0');
  for (char& byte : text) byte = static_cast<char>(random());
  for (std::size_t length :
       {1u, 63u, 64u, 65u, 127u, 128u, 129u, 640u, 1000u, 4096u, 4999u}) {
    const std::string part = text.substr(0, length);
    // Fed in uneven pieces, so whole runs of blocks and single ones mix.
    Sha256 state;
    sha256_start(state, GetParam());
    // Pieces grow as 1, 8, 57, 100, 101, 108 and so on. The remainder plus one keeps them between
    // 1 and 300, so the loop always advances.
    for (std::size_t done = 0, piece = 1; done < part.size();
         piece = piece * 7 % 300 + 1) {
      const std::size_t take = std::min(piece, part.size() - done);
      sha256_add(state, part.data() + done, take);
      done += take;
    }
    EXPECT_EQ(sha256_hex(sha256_finish(state)),
              digest_of(part, Sha256Engine::portable))
        << length;
  }
}

TEST_P(Sha256EngineTest, EachOfSeveralMessagesAsIfHashedAlone) {
  // Counts that leave every number of lanes for the last group, lengths
  // with and without a part block; each message differs from the others.
  std::mt19937 random(11);
  // Room for the largest case: nine messages of 16500 bytes, each followed by one spare byte.
  std::string text(9 * 16500 + 9, '\0');
  for (char& byte : text) byte = static_cast<char>(random());
  // 0, 1 and 55 hold no whole block and are hashed one by one. 64 and 16384 are whole blocks only,
  // while 16500 is 257 blocks and 52 bytes, so the lanes and the tail both work.
  for (std::size_t length : {0u, 1u, 55u, 64u, 65u, 1000u, 16384u, 16500u}) {
    for (std::size_t count = 1; count <= 9; ++count) {
      std::vector<const unsigned char*> messages;
      for (std::size_t i = 0; i < count; ++i) {
        // The extra i leaves a one-byte gap between messages, so their starts differ even at
        // length 0 and do not all fall on aligned addresses.
        messages.push_back(reinterpret_cast<const unsigned char*>(text.data()) +
                           i * length + i);
      }
      std::vector<std::array<unsigned char, 32>> digests(count);
      sha256_of_each(messages.data(), count, length, digests.data(),
                     GetParam());
      for (std::size_t i = 0; i < count; ++i) {
        // The expected digest is cut from text by the same formula, so a digest stored in the
        // wrong place shows up as a mismatch.
        EXPECT_EQ(sha256_hex(digests[i]),
                  digest_of(text.substr(i * length + i, length),
                            Sha256Engine::portable))
            << length << " bytes, " << i << " of " << count;
      }
    }
  }
}

TEST(Sha256Test, PublishedVectors) {
  for (const PublishedVector& c : published_vectors()) {
    EXPECT_EQ(digest_of(c.input), c.digest) << c.input.size() << " bytes";
  }
}

TEST(Sha256Test, MillionAsInUnevenPieces) {
  const std::string million(1000000, 'a');
  Sha256 state;
  sha256_start(state);
  std::size_t done = 0;
  std::size_t piece = 1;
  while (done < million.size()) {
    const std::size_t take = std::min(piece, million.size() - done);
    sha256_add(state, million.data() + done, take);
    done += take;
    // Gives 1, 4, 13, 40, 121, 364, 93 and so on, mixing pieces smaller than a block with pieces
    // of several blocks, never zero.
    piece = piece * 3 % 1000 + 1;
  }
  EXPECT_EQ(sha256_hex(sha256_finish(state)),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Test, PaddingBoundaries) {
  // Lengths around the block and padding edges must match one-shot hashing
  // when fed byte by byte.
  for (std::size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u}) {
    const std::string text(length, 'x');
    Sha256 state;
    sha256_start(state);
    // Single bytes never reach the direct path for whole blocks, so each block here goes through
    // the buffer.
    for (char byte : text) sha256_add(state, &byte, 1);
    EXPECT_EQ(sha256_hex(sha256_finish(state)), digest_of(text)) << length;
  }
  // One exact block leaves nothing waiting, so the padding forms a whole block by itself. The
  // fixed digest also catches an error that both ways of feeding would share.
  EXPECT_EQ(digest_of(std::string(64, 'a')),
            "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

}  // namespace

}  // namespace tarvosen
