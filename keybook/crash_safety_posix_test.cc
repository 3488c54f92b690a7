// Crashes at every step of a file replacement and of a key-book record
// write, over the memory file system: whatever step the machine stops
// after, the name holds either its old content or the whole new one, never
// a mix, a half record or an empty file; and once the operation said it
// was done, a crash keeps the new content.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "console/console.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_record.h"
#include "keybook/master_key.h"
#include "keybook/sample_key_test_support.h"
#include "platform/crash_test_support.h"
#include "platform/files.h"
#include "platform/files_replacement.h"
#include "platform/memory_file_system.h"

namespace tarvosen {

namespace {

using crash_test::CrashPoint;
using crash_test::Files;
using crash_test::left_of;

// How the crashes after every step of one operation went.
struct CrashRun {
  std::int64_t steps = 0;  // steps the operation took on the disk
  bool saw_old = false;    // some crash left the old content
  bool saw_new = false;    // some crash left the whole new content
};

// Crashes the operation after every step, dropping, keeping and drawing the
// changes not synced, and checks what each crash leaves of name: the old
// content (nothing: the name was not there) or the new one. Then runs it
// without a crash point and checks that a crash after it keeps the new
// content.
CrashRun crash_at_every_step(
    const std::string& what, const std::string& name,
    const std::function<void(MemoryFileSystem&)>& lay_out,
    const std::function<bool()>& operation,
    const std::optional<std::string>& old_content,
    const std::string& new_content) {
  CrashRun run;
  run.steps = crash_test::crash_after_every_step(
      lay_out, [&](MemoryFileSystem&) { (void)operation(); },
      [&](const CrashPoint& point, const Files& image) {
        const std::optional<std::string> left = left_of(image, name);
        const bool old = left == old_content;
        const bool whole_new = left == new_content;
        EXPECT_TRUE(old || whole_new)
            << what << ", crash " << crash_test::describe(point) << ": "
            << (left ? std::to_string(left->size()) + " bytes" : "no file");
        run.saw_old = run.saw_old || old;
        run.saw_new = run.saw_new || whole_new;
      },
      {UnsyncedKept::none, UnsyncedKept::all, UnsyncedKept::drawn});

  MemoryFileSystem memory;
  const ScopedFileSystem in_place(memory);
  lay_out(memory);
  EXPECT_TRUE(operation()) << what;
  crash(memory);
  EXPECT_TRUE(file_content(memory, name) == new_content)
      << what << ": a crash after the operation was done";
  return run;
}

// Replaces the file through a temporary file, with one write of content.
bool replace_with(const std::string& name, const std::string& content) {
  Replacement replacement;
  std::FILE* file = begin_replacement(name, replacement);
  if (file == nullptr) return false;
  if (!write_fully(file, content.data(), content.size())) {
    abandon_replacement(replacement);
    return false;
  }
  return finish_replacement(replacement);
}

TEST(CrashSafety, AReplacedFileIsTheOldOrTheWholeNewOne) {
  const std::string name = "carpeta/salida.bin";
  struct Case {
    const char* what;
    std::optional<std::string> old_content;
    std::string new_content;
  };
  const Case cases[] = {
      {"a short file over an old one", std::string(3000, 'v'), "nuevo"},
      // Larger than the stream's buffer: several writes reach the disk.
      {"a long file over an old one", std::string(10, 'v'),
       std::string(100000, 'n')},
      {"a new file", std::nullopt, std::string(20000, 'n')},
  };
  for (const Case& c : cases) {
    const auto lay_out = [&](MemoryFileSystem& memory) {
      put_folder(memory, "carpeta");
      put_file(memory, "carpeta/otro.bin", "otro");
      if (c.old_content) put_file(memory, name, *c.old_content);
    };
    const CrashRun run = crash_at_every_step(
        c.what, name, lay_out,
        [&] { return replace_with(name, c.new_content); }, c.old_content,
        c.new_content);
    // Begin, the writes, the sync, the rename and the folder's sync.
    EXPECT_GE(run.steps, 5) << c.what;
    EXPECT_TRUE(run.saw_old) << c.what;
    EXPECT_TRUE(run.saw_new) << c.what;
  }
}

// A replacement whose writing fails half-way (each of its writes torn in
// turn) is given up: a crash at any step, before or after the temporary
// file is cleared and deleted, leaves the old file.
TEST(CrashSafety, AFailedReplacementLeavesTheOldFile) {
  const std::string name = "salida.bin";
  const std::string old_content(5000, 'v');
  std::int64_t torn = 1;
  for (bool failed = true; failed; ++torn) {
    for (std::int64_t step = 1;; ++step) {
      MemoryFileSystem memory;
      const ScopedFileSystem in_place(memory);
      put_file(memory, name, old_content);
      memory.torn_write = torn;
      memory.crash_step = step;
      failed = !replace_with(name, std::string(50000, 'n'));
      if (!failed) break;  // past the last write
      EXPECT_TRUE(file_content(memory, name) == old_content) << torn;
      if (!memory.crash_image) break;
      EXPECT_TRUE(left_of(*memory.crash_image, name) == old_content)
          << "write " << torn << " torn, crash after step " << step;
    }
  }
  EXPECT_GE(torn, 3);  // at least two writes were torn in turn
}

constexpr const char* kBook = "libro.tvk";

// A book of two records, "uno" and "dos", and the image of the key written.
struct Book {
  std::string first;
  std::string second;
  std::string written;
};

Book sample_book() {
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  auto image = [&](const char* name) {
    return std::string(record_image(console, test_support::sample_key(name)));
  };
  return {image("uno"), image("dos"), image("nueva")};
}

// Writes a record through the key-book functions: the key as record n, or
// the deleted-record image.
bool write_book_record(std::int32_t n, bool deleting) {
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  ActiveKey active;
  active.book_name = kBook;
  active.key = test_support::sample_key("nueva");
  active.record_count = 2;
  return deleting ? delete_record(console, active, n)
                  : write_record(console, active, n);
}

TEST(CrashSafety, ARecordWriteLeavesTheOldOrTheNewRecord) {
  const Book book = sample_book();
  ASSERT_EQ(book.written.size(), static_cast<std::size_t>(kRecordSize));
  const std::string old_content = book.first + book.second;
  struct Case {
    const char* what;
    std::int32_t n;
    bool deleting;
    std::string new_content;
  };
  const Case cases[] = {
      {"record 2 overwritten", 2, false, book.first + book.written},
      {"record 3 appended", 3, false, old_content + book.written},
      {"record 1 deleted", 1, true, deleted_record_image() + book.second},
  };
  for (const Case& c : cases) {
    const auto lay_out = [&](MemoryFileSystem& memory) {
      put_file(memory, kBook, old_content);
    };
    const CrashRun run = crash_at_every_step(
        c.what, kBook, lay_out,
        [&] { return write_book_record(c.n, c.deleting); }, old_content,
        c.new_content);
    // The record's write and its sync at least.
    EXPECT_GE(run.steps, 2) << c.what;
    EXPECT_TRUE(run.saw_old) << c.what;
    EXPECT_TRUE(run.saw_new) << c.what;
  }
}

// A record write torn half-way puts the book back as it was: a crash after
// any step, the torn write's included, leaves the old book, never the half
// record.
TEST(CrashSafety, ATornRecordWriteLeavesTheOldBook) {
  const Book book = sample_book();
  const std::string old_content = book.first + book.second;
  for (const std::int32_t n : {2, 3}) {
    for (std::int64_t step = 1;; ++step) {
      MemoryFileSystem memory;
      const ScopedFileSystem in_place(memory);
      put_file(memory, kBook, old_content);
      memory.torn_write = 1;
      memory.crash_step = step;
      EXPECT_FALSE(write_book_record(n, false)) << n;
      EXPECT_TRUE(file_content(memory, kBook) == old_content) << n;
      if (!memory.crash_image) {
        EXPECT_GE(step, 3) << n;  // the torn write, the write back, the sync
        break;
      }
      EXPECT_TRUE(left_of(*memory.crash_image, kBook) == old_content)
          << "record " << n << ", crash after step " << step;
    }
  }
}

}  // namespace

namespace {

// A book created at the prompt is still there after a crash: its name
// reached the device with its folder, not only its (empty) content.
TEST(CrashSafety, ACreatedBookKeepsItsNameThroughACrash) {
  MemoryFileSystem memory;
  const ScopedFileSystem in_place(memory);
  std::istringstream in("s\n");
  std::ostringstream out;
  Console console = make_console(in, out);
  ActiveKey active;
  open_book_named(console, active, "nuevo.tvk");
  ASSERT_EQ(file_content(memory, "nuevo.tvk"), std::string());
  crash(memory);
  EXPECT_EQ(file_content(memory, "nuevo.tvk"), std::string());
}

}  // namespace

}  // namespace tarvosen
