// No secret is left in the memory the program gives back. This test
// program replaces the global operator new and delete: every block is
// filled when it is handed out (so nothing of an earlier block shows
// through) and, while a watch is on, looked at just before it is given
// back, for the texts of a key, the plain text of a file and the lines
// typed. A block that still holds one of them is a block the program freed
// without clearing it. The room inside an object (a short text's) is
// looked at in storage the test owns, once the object has ended there.
// Only blocks the test's watch has seen are read, never freed memory: the
// sanitizer build runs it too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/readers.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_record.h"
#include "keybook/master_key.h"
#include "pipeline/batch_mode.h"
#include "pipeline/cipher_job.h"
#include "platform/test_support.h"
#include "platform/wiping.h"

namespace {

// Each block carries its size in front of it, so that exactly its own
// bytes are looked at.
constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr unsigned char kFill = 0xA5;

// A secret is looked for in pieces: a block that held it may hold only a
// part (the start of a text that grew into a larger block) or have lost
// its first byte (a string given an emptied block to free).
constexpr std::size_t kPiece = 12;
constexpr std::size_t kMostPieces = 128;

// The watch: the pieces looked for and what was found. Plain statics, set
// only by the test's own thread; nothing here allocates.
struct Watch {
  bool on = false;
  const char* pieces[kMostPieces] = {};
  std::size_t piece_secret[kMostPieces] = {};  // whose piece
  std::size_t piece_count = 0;
  std::size_t blocks_seen = 0;
  std::size_t largest_seen = 0;
  std::size_t blocks_holding = 0;  // blocks freed with a secret in them
  std::size_t first_holding = 0;   // which secret, in the first of them
};
Watch watch;

bool holds(const unsigned char* data, std::size_t size, const char* piece) {
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  return block.find(std::string_view(piece, kPiece)) != std::string_view::npos;
}

void look_at(const unsigned char* data, std::size_t size) {
  if (!watch.on) return;
  ++watch.blocks_seen;
  if (size > watch.largest_seen) watch.largest_seen = size;
  for (std::size_t i = 0; i < watch.piece_count; ++i) {
    if (holds(data, size, watch.pieces[i])) {
      if (watch.blocks_holding++ == 0) {
        watch.first_holding = watch.piece_secret[i];
      }
      return;
    }
  }
}

void* allocate(std::size_t size) {
  auto* base = static_cast<unsigned char*>(std::malloc(kHeader + size));
  if (base == nullptr) throw std::bad_alloc();
  std::memcpy(base, &size, sizeof size);
  std::memset(base + kHeader, kFill, size);
  return base + kHeader;
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  auto* base = static_cast<unsigned char*>(block) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, base, sizeof size);
  look_at(base + kHeader, size);
  std::free(base);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  release(block);
}

namespace tarvosen {

namespace {

namespace fs = std::filesystem;

// An output that takes everything and keeps nothing: what the program
// shows (the key among it) goes nowhere a block would hold it.
struct NowhereBuffer : std::streambuf {
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize size) override {
    return size;
  }
};

// The secrets of the tests, each longer than a short text's room inside a
// string object, so that a copy of one lives in a block.
const std::string kName = "nombre-secreto-Q7";
// Made once, before any watch: the test's own copies are no finding.
const std::string& key_text(int k) {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> made;
    for (int i = 1; i <= 10; ++i) {
      made.push_back("clave-secreta-" + std::to_string(i) +
                     "-xK9#mW2$pL-que-nadie-debe-leer");
    }
    return made;
  }();
  return texts[static_cast<std::size_t>(k - 1)];
}
const std::string kPlain = "TEXTO-EN-CLARO-que-nadie-debe-ver|";

// Watches for the given secrets while the scope lives; what it found is
// read once it has ended.
struct WatchScope {
  explicit WatchScope(const std::vector<std::string>& secrets) {
    watch = Watch{};
    // Pieces from the second byte on, one after the other.
    for (std::size_t s = 0; s < secrets.size(); ++s) {
      for (std::size_t at = 1; at + kPiece <= secrets[s].size(); at += kPiece) {
        if (watch.piece_count == kMostPieces) break;
        watch.pieces[watch.piece_count] = secrets[s].data() + at;
        watch.piece_secret[watch.piece_count] = s;
        ++watch.piece_count;
      }
    }
    watch.on = true;
  }
  ~WatchScope() { watch.on = false; }
  WatchScope(const WatchScope&) = delete;
  WatchScope& operator=(const WatchScope&) = delete;
};

std::vector<std::string> key_secrets() {
  std::vector<std::string> secrets = {kName};
  for (int k = 1; k <= 10; ++k) secrets.push_back(key_text(k));
  return secrets;
}

MasterKey secret_key() {
  MasterKey key;
  key.name = kName;
  for (int k = 1; k <= 10; ++k) user_key(key, k) = key_text(k);
  key.fattening = 56789.12345;
  key.disorder = 3.14;
  key.disorder_point = 1;
  return key;
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the watch found, for a failure message.
std::string found_text(const std::vector<std::string>& secrets) {
  if (watch.blocks_holding == 0) return "none";
  return std::to_string(watch.blocks_holding) + " blocks, the first with \"" +
         secrets[watch.first_holding] + "\"";
}

// The watch itself: a block given back with a secret in it is found (a
// watch that could find nothing would prove nothing).
TEST(Wiping, TheWatchFindsASecretLeftInAFreedBlock) {
  const std::vector<std::string> secrets = {kPlain};
  {
    const WatchScope scope(secrets);
    const std::string left(kPlain);
  }
  EXPECT_EQ(watch.blocks_holding, 1u);
  {
    const WatchScope scope(secrets);
    const WipedText wiped{std::string(kPlain)};
  }
  EXPECT_EQ(watch.blocks_holding, 0u);
  EXPECT_GE(watch.blocks_seen, 1u);
}

// A batch encoding and decoding run: the job's key copy, the stage's
// stream buffers (the plain text went through them), the key made into
// the stages' sequences, the work files' names and the key itself once it
// ends: no block freed meanwhile holds a key text or the plain text.
TEST(Wiping, AWholeRunFreesNoBlockThatHeldTheKeyOrThePlainText) {
  const test_support::TempFolder folder("tarvosen_wiping_");
  std::string plain;
  while (plain.size() < 300000) plain += kPlain;
  const std::string source = folder.file("claro.txt");
  const std::string encoded = folder.file("cifrado.bin");
  const std::string decoded = folder.file("descifrado.txt");
  std::ofstream(source, std::ios::binary) << plain;
  const std::vector<std::string> encoding = {"libro.key", "1", "c", source,
                                             encoded};
  const std::vector<std::string> decoding = {"libro.key", "1", "d", encoded,
                                             decoded};
  WorkFiles work;
  work.first = folder.file("qvt01.qvt");
  work.second = folder.file("qvt02.qvt");
  std::vector<std::string> secrets = key_secrets();
  secrets.push_back(kPlain);
  std::istringstream in;
  NowhereBuffer nowhere;
  std::ostream out(&nowhere);
  int encoded_code = 0;
  int decoded_code = 0;
  {
    const WatchScope scope(secrets);
    ActiveKey active;
    active.book_name = "libro.key";
    active.record_number = 1;
    active.record_count = 1;
    active.key = secret_key();
    Console console = make_console(in, out);
    encoded_code = batch_mode(console, active, encoding, work);
    decoded_code = batch_mode(console, active, decoding, work);
  }
  EXPECT_EQ(watch.blocks_holding, 0u) << found_text(secrets);
  // The run ran, through buffers as long as its file.
  EXPECT_EQ(encoded_code, 4);
  EXPECT_EQ(decoded_code, 3);
  EXPECT_EQ(read_whole(decoded), plain);
  EXPECT_NE(read_whole(encoded).find(kPlain.substr(0, 8)), 0u);
  EXPECT_GE(watch.largest_seen, plain.size());
}

// A key typed at the console: the name read as a word, the ten keys as
// lines, the numbers as words; the lines the readers made, the texts kept
// and the key typed, once it ends, give back no block that still holds
// what was typed.
TEST(Wiping, TypedKeysLeaveNothingInTheBlocksTheReadersGiveBack) {
  std::string typed = kName + "\n";
  for (int k = 1; k <= 10; ++k) typed += key_text(k) + "\n";
  typed += "56789.12345\n3.14\n";
  // A word longer than a name (a file name, say): read into room for the
  // longest word kept, it never grows into a new block.
  const std::string long_word = "palabra-larga-" + key_text(1);
  typed += long_word + "\n";
  std::vector<std::string> secrets = key_secrets();
  secrets.push_back(long_word);
  std::istringstream in(typed);
  NowhereBuffer nowhere;
  std::ostream out(&nowhere);
  {
    const WatchScope scope(secrets);
    Console console = make_console(in, out);
    ActiveKey active;
    enter_key_fields(console, active);
    EXPECT_EQ(active.key.key10, key_text(10));
    EXPECT_EQ(active.key.name, kName);
    const WipedText word(read_word(console));
    EXPECT_EQ(word.text, long_word);
  }
  EXPECT_EQ(watch.blocks_holding, 0u) << found_text(secrets);
  EXPECT_GE(watch.blocks_seen, 1u);
}

// The record operations on a book: adding (its search for a free slot),
// selecting (the record read back), listing, searching, rewriting the
// record shown and the key as the book gives it back. Their record images and
// the bytes they read are cleared before they are given back.
TEST(Wiping, RecordOperationsLeaveNoRecordInTheBlocksTheyGiveBack) {
  const test_support::TempFolder folder("tarvosen_wiping_");
  const std::vector<std::string> secrets = key_secrets();
  std::istringstream in;
  NowhereBuffer nowhere;
  std::ostream out(&nowhere);
  const std::string pattern = "clave-secreta";
  std::int32_t selected = 0;
  RecordRewrite rewritten = RecordRewrite::failed;
  {
    const WatchScope scope(secrets);
    Console console = make_console(in, out);
    ActiveKey active;
    active.book_name = folder.file("libro.key");
    active.key = secret_key();
    ASSERT_TRUE(create_book_if_missing(active.book_name));
    const AddedRecord added = add_record(console, active);
    ASSERT_EQ(added.number, 1);
    // The record as written, as a listing would have shown it.
    const WipedString shown = record_image(console, active.key);
    selected = select_record(console, active, 1, added.count, false);
    list_records(console, active, 1, 1);
    search_book(console, active, pattern);
    rewritten = rewrite_record(console, active, 1, shown);
    // The free-slot search reads the first 704 bytes of record 1.
    EXPECT_EQ(add_record(console, active).number, 2);
    const MasterKey stored = stored_key(active.key);
    EXPECT_EQ(stored.key1, key_text(1));
  }
  EXPECT_EQ(watch.blocks_holding, 0u) << found_text(secrets);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(rewritten, RecordRewrite::written);
}

// The room inside the objects: a key's short texts (and its numbers), the
// key of a job, and a wiped text, built in storage the test owns and
// ended there, leave none of their bytes in it.
template <class T, class Fill>
std::string left_in_storage(Fill fill) {
  alignas(T) unsigned char storage[sizeof(T)];
  T* object = new (storage) T();
  fill(*object);
  object->~T();
  return std::string(reinterpret_cast<const char*>(storage), sizeof storage);
}

TEST(Wiping, AKeyClearsTheRoomInsideItselfWhenItEnds) {
  const std::string short_name = "corto#N";  // fits in the object itself
  const std::string short_key = "k3y#corta";
  const double number = 98765.4321;
  const std::string number_bytes(reinterpret_cast<const char*>(&number),
                                 sizeof number);
  auto fill_key = [&](MasterKey& key) {
    key.name = short_name;
    for (int k = 1; k <= 10; ++k) user_key(key, k) = short_key;
    key.fattening = number;
    key.disorder = number;
  };
  const std::string key_left = left_in_storage<MasterKey>(fill_key);
  EXPECT_EQ(key_left.find(short_name), std::string::npos);
  EXPECT_EQ(key_left.find(short_key), std::string::npos);
  EXPECT_EQ(key_left.find(number_bytes), std::string::npos);

  const std::string job_left = left_in_storage<CipherJob>(
      [&](CipherJob& job) { fill_key(job.active_key.key); });
  EXPECT_EQ(job_left.find(short_key), std::string::npos);
  EXPECT_EQ(job_left.find(number_bytes), std::string::npos);

  const std::string text_left = left_in_storage<WipedText>(
      [&](WipedText& text) { text.text = short_key; });
  EXPECT_EQ(text_left.find(short_key), std::string::npos);
}

}  // namespace

}  // namespace tarvosen
