// Key book writes on a full disk, with failing writes and where nothing may
// be written, over the memory file system: the same for every user, with no
// mount. A refused write says so and leaves every other record as it was.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "console/console.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_record.h"
#include "keybook/keybook_texts.h"
#include "keybook/master_key.h"
#include "platform/memory_file_system.h"

namespace tarvosen {

namespace {

constexpr const char* kBook = "libro.tvk";

MasterKey sample_key(const std::string& name) {
  MasterKey key;
  key.name = name;
  for (int k = 1; k <= 10; ++k) {
    user_key(key, k) = name + " clave " + std::to_string(k);
  }
  key.fattening = 3.11117;
  key.disorder = 1.23456789;
  key.disorder_point = 1;
  return key;
}

class BookWritesDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    active_.book_name = kBook;
    book_ = image("primera") + image("segunda");
  }

  std::string image(const std::string& name) {
    std::ostringstream out;
    std::istringstream in;
    Console console = make_console(in, out);
    return std::string(record_image(console, sample_key(name)));
  }
  // Writes record n of the book from a key of that name; the messages.
  std::string write(std::int32_t n, const std::string& name, bool& written) {
    std::ostringstream out;
    Console console = make_console(in_, out);
    active_.key = sample_key(name);
    written = write_record(console, active_, n);
    return out.str();
  }
  std::string erase(std::int32_t n, bool& erased) {
    std::ostringstream out;
    Console console = make_console(in_, out);
    erased = delete_record(console, active_, n);
    return out.str();
  }

  MemoryFileSystem memory_;
  ScopedFileSystem in_place_{memory_};
  ActiveKey active_;
  std::istringstream in_;
  std::string book_;
};

// The refusal of a book write, then the line that says why.
std::string refused(std::string_view reason) {
  return std::string(keybook_texts::kBookNotOpened) +
         "\n Motivo: " + std::string(reason) + "\n";
}

// Where the book may not grow, appending fails and says so; overwriting and
// deleting a record take no room and still work.
TEST_F(BookWritesDiskTest, AFullDiskRefusesOnlyTheGrowingWrites) {
  put_file(memory_, kBook, book_);
  memory_.capacity = bytes_held(memory_) + 100;
  bool written = true;
  EXPECT_EQ(write(3, "tercera", written), refused("el disco esta lleno"));
  EXPECT_FALSE(written);
  // What fitted of the new record was cut off again.
  EXPECT_EQ(file_content(memory_, kBook), book_);

  memory_.capacity = bytes_held(memory_);
  EXPECT_EQ(write(2, "otra", written), "");
  EXPECT_TRUE(written);
  EXPECT_EQ(file_content(memory_, kBook)->substr(0, book_.size()),
            image("primera") + image("otra"));
  bool erased = false;
  EXPECT_EQ(erase(1, erased), "");
  EXPECT_TRUE(erased);
  EXPECT_EQ(file_content(memory_, kBook)->substr(0, book_.size()),
            deleted_record_image() + image("otra"));
}

// A full disk under a book of five records: the record that does not fit is
// cut off whole, so the book keeps its 3525 bytes and a search for the new
// key's name finds nothing, no record 6 above all.
TEST_F(BookWritesDiskTest, AFullDiskLeavesNoHalfRecordForASearch) {
  const std::string five =
      book_ + image("tres") + image("cuatro") + image("cinco");
  put_file(memory_, kBook, five);
  memory_.capacity = bytes_held(memory_) + 300;
  bool written = true;
  EXPECT_EQ(write(6, "sexta", written), refused("el disco esta lleno"));
  EXPECT_FALSE(written);
  EXPECT_EQ(file_content(memory_, kBook)->size(), 3525u);
  EXPECT_EQ(file_content(memory_, kBook), five);

  std::ostringstream out;
  Console console = make_console(in_, out);
  search_book(console, active_, "sexta");
  EXPECT_EQ(out.str().find("Localizado"), std::string::npos) << out.str();
}

// A write that gives out half-way (the rest of it then fails): the bytes
// that stood there are written back, whether a record was overwritten,
// deleted or appended over the trailing bytes of a book.
TEST_F(BookWritesDiskTest, ATornWriteIsUndone) {
  struct Case {
    const char* what;
    std::string book;
    std::int32_t n;
    bool deleting;
  };
  const Case cases[] = {
      {"overwriting", book_, 2, false},
      {"deleting", book_, 1, true},
      {"appending", book_, 3, false},
      {"appending over trailing bytes", book_ + "restos", 3, false},
  };
  for (const Case& c : cases) {
    clear_memory_file_system(memory_);
    put_file(memory_, kBook, c.book);
    memory_.torn_write = 1;
    bool done = true;
    const std::string said =
        c.deleting ? erase(c.n, done) : write(c.n, "rota", done);
    EXPECT_EQ(said, refused("error de entrada/salida del dispositivo"))
        << c.what;
    EXPECT_FALSE(done) << c.what;
    EXPECT_EQ(file_content(memory_, kBook), c.book) << c.what;
  }
}

// A book that may not be written, on a file system that refuses every
// change, or whose writes fail: every write is refused with the message and
// the book keeps its bytes.
TEST_F(BookWritesDiskTest, RefusedWritesLeaveTheBookAsItWas) {
  struct Case {
    const char* what;
    bool book_writable;
    bool read_only;
    std::int64_t failing_write;
    const char* reason;
  };
  const Case cases[] = {
      {"book not writable", false, false, 0, "permiso denegado"},
      {"read-only file system", true, true, 0,
       "el sistema de ficheros es de solo lectura"},
      {"failing writes", true, false, 1,
       "error de entrada/salida del dispositivo"},
  };
  for (const Case& c : cases) {
    clear_memory_file_system(memory_);
    put_file(memory_, kBook, book_, c.book_writable);
    memory_.read_only = c.read_only;
    memory_.failing_write = c.failing_write;
    for (const std::int32_t n : {1, 3}) {
      bool written = true;
      EXPECT_EQ(write(n, "nueva", written), refused(c.reason)) << c.what << n;
      EXPECT_FALSE(written) << c.what << n;
    }
    bool erased = true;
    EXPECT_EQ(erase(2, erased), refused(c.reason)) << c.what;
    EXPECT_FALSE(erased) << c.what;
    EXPECT_EQ(file_content(memory_, kBook), book_) << c.what;
  }
}

// Every record reaches the file in one write at its offset, wherever it
// falls: record 12 runs across 8 KiB, the buffer of a stream, and records 6
// and 18 across a 4 KiB block. Overwriting, deleting and appending alike;
// nothing else of the book changes.
TEST_F(BookWritesDiskTest, ARecordIsOneWrite) {
  std::string book;
  for (int n = 1; n <= 20; ++n) book += image("clave" + std::to_string(n));
  for (std::int32_t n = 1; n <= 21; ++n) {
    for (const bool deleting : {false, true}) {
      if (deleting && n == 21) continue;
      clear_memory_file_system(memory_);
      put_file(memory_, kBook, book);
      bool done = false;
      const std::string said =
          deleting ? erase(n, done) : write(n, "nueva", done);
      EXPECT_EQ(said, "") << n;
      EXPECT_TRUE(done) << n;
      EXPECT_EQ(memory_.writes, 1)
          << "record " << n << (deleting ? " deleted" : "");
      std::string expected = book;
      const std::string written =
          deleting ? deleted_record_image() : image("nueva");
      const auto at = static_cast<std::size_t>((n - 1) * kRecordSize);
      if (at < expected.size()) {
        expected.replace(at, written.size(), written);
      } else {
        expected += written;
      }
      EXPECT_EQ(file_content(memory_, kBook), expected) << n;
    }
  }
}

// A write that stores only part of a record is a failure, as a failed one
// is: a disk with room for half a record when appending, a write torn
// half-way at a record that crosses a buffer's end. The book is put back.
TEST_F(BookWritesDiskTest, APartWrittenRecordIsPutBack) {
  std::string book;
  for (int n = 1; n <= 12; ++n) book += image("clave" + std::to_string(n));
  struct Case {
    const char* what;
    std::int32_t n;
    std::int64_t room;  // free bytes; -1 no limit
    std::int64_t torn;
    const char* reason;
  };
  const Case cases[] = {
      {"half a record of room, appending", 13, 352, 0, "el disco esta lleno"},
      {"torn at record 12", 12, -1, 1,
       "error de entrada/salida del dispositivo"},
      {"torn appending", 13, -1, 1, "error de entrada/salida del dispositivo"},
  };
  for (const Case& c : cases) {
    clear_memory_file_system(memory_);
    put_file(memory_, kBook, book);
    if (c.room >= 0) memory_.capacity = bytes_held(memory_) + c.room;
    memory_.torn_write = c.torn;
    bool written = true;
    EXPECT_EQ(write(c.n, "nueva", written), refused(c.reason)) << c.what;
    EXPECT_FALSE(written) << c.what;
    EXPECT_EQ(file_content(memory_, kBook), book) << c.what;
  }
}

// A new book cannot be made where nothing may be written; opening an
// existing book that may not be written leaves it open for reading only.
TEST_F(BookWritesDiskTest, BooksWhereNothingMayBeWritten) {
  put_folder(memory_, "cerrada", false);
  EXPECT_FALSE(create_book_if_missing("cerrada/nuevo.tvk"));
  memory_.read_only = true;
  EXPECT_FALSE(create_book_if_missing("nuevo.tvk"));
  EXPECT_TRUE(memory_.entries.count("nuevo.tvk") == 0);
  memory_.read_only = false;
  EXPECT_TRUE(create_book_if_missing("nuevo.tvk"));
  EXPECT_EQ(file_content(memory_, "nuevo.tvk"), "");

  put_file(memory_, kBook, book_, false);
  std::istringstream in("s\n");
  std::ostringstream out;
  Console console = make_console(in, out);
  ActiveKey active;
  open_book_named(console, active, kBook);
  EXPECT_NE(out.str().find(std::string(keybook_texts::kReadOnlyBook) + kBook),
            std::string::npos)
      << out.str();
  EXPECT_EQ(active.book_name, kBook);
  EXPECT_EQ(measure_book(active), static_cast<std::int64_t>(book_.size()));
  EXPECT_EQ(file_content(memory_, kBook), book_);
}

// Every way out of a book operation closes the book: written, refused for
// a record outside the book, failed on a full disk or a failing write, a
// record changed since it was shown, the book missing. No stream of the
// file system is left open after any of them. What each operation returns
// is not the point here (other tests check it): only the streams left.
TEST_F(BookWritesDiskTest, EveryWayOutClosesTheBook) {
  const std::string first = image("primera");
  struct Case {
    const char* what;
    std::int64_t room;  // bytes the disk still takes; -1: no limit
    std::int64_t failing_write;
    bool book_there;
    std::function<void(Console&, ActiveKey&)> run;
  };
  const Case cases[] = {
      {"written", -1, 0, true,
       [](Console& c, ActiveKey& a) { (void)write_record(c, a, 2); }},
      {"record outside the book", -1, 0, true,
       [](Console& c, ActiveKey& a) { (void)write_record(c, a, 9); }},
      {"appended on a full disk", 100, 0, true,
       [](Console& c, ActiveKey& a) { (void)write_record(c, a, 3); }},
      {"failing write", -1, 1, true,
       [](Console& c, ActiveKey& a) { (void)delete_record(c, a, 1); }},
      {"deleted", -1, 0, true,
       [](Console& c, ActiveKey& a) { (void)delete_record(c, a, 1); }},
      {"added", -1, 0, true,
       [](Console& c, ActiveKey& a) { (void)add_record(c, a); }},
      {"added on a full disk", 100, 0, true,
       [](Console& c, ActiveKey& a) { (void)add_record(c, a); }},
      {"rewritten", -1, 0, true,
       [&first](Console& c, ActiveKey& a) {
         (void)rewrite_record(c, a, 1, first);
       }},
      {"rewrite of a changed record", -1, 0, true,
       [](Console& c, ActiveKey& a) { (void)rewrite_record(c, a, 1, "otra"); }},
      {"deletion of a changed record", -1, 0, true,
       [](Console& c, ActiveKey& a) {
         (void)delete_shown_record(c, a, 2, "otra");
       }},
      {"deletion of the record shown", -1, 0, true,
       [&first](Console& c, ActiveKey& a) {
         (void)delete_shown_record(c, a, 1, first);
       }},
      {"free record searched", -1, 0, true,
       [](Console& c, ActiveKey& a) { find_free_record(c, a); }},
      {"measured", -1, 0, true,
       [](Console&, ActiveKey& a) { measured_record_count(a); }},
      {"listed", -1, 0, true,
       [](Console& c, ActiveKey& a) { list_records(c, a, 1, 1); }},
      {"searched", -1, 0, true,
       [](Console& c, ActiveKey& a) { search_book(c, a, "segunda"); }},
      {"selected", -1, 0, true,
       [](Console& c, ActiveKey& a) { select_record(c, a, 2, 2, false); }},
      {"selected past the end", -1, 0, true,
       [](Console& c, ActiveKey& a) { select_record(c, a, 3, 3, false); }},
      {"written, the book missing", -1, 0, false,
       [](Console& c, ActiveKey& a) { (void)write_record(c, a, 1); }},
  };
  for (const Case& c : cases) {
    clear_memory_file_system(memory_);
    if (c.book_there) put_file(memory_, kBook, book_);
    if (c.room >= 0) memory_.capacity = bytes_held(memory_) + c.room;
    memory_.failing_write = c.failing_write;
    const std::size_t open_before = open_stream_count(memory_);
    std::ostringstream out;
    Console console = make_console(in_, out);
    c.run(console, active_);
    EXPECT_EQ(open_stream_count(memory_), open_before) << c.what;
  }
}

}  // namespace

}  // namespace tarvosen
