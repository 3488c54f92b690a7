#include "keybook/key_record.h"
#include "keybook/ten_digit_form.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace tarvosen {

namespace {

namespace fs = std::filesystem;

// A fresh temporary directory per test, removed afterwards.
class KeyBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_folder("tarvosen_keyrecord_");
    active_.book_name = (dir_ / "libro.dat").string();
    console_ = make_console(in_, out_);
  }
  void TearDown() override { test_support::remove_temp_folder(dir_); }

  void put_file(const std::string& bytes) {
    test_support::write_file(active_.book_name, bytes);
  }
  std::string file_bytes() {
    return test_support::read_file(active_.book_name);
  }
  MasterKey read_back(std::int32_t n) {
    std::ifstream book(active_.book_name, std::ios::binary);
    book.seekg((n - 1) * kRecordSize);
    MasterKey key;
    read_record(console_, book, key);
    return key;
  }

  fs::path dir_;
  std::istringstream in_;
  std::ostringstream out_;
  Console console_;
  ActiveKey active_;
};

MasterKey sample_key() {
  MasterKey key;
  key.name = "casa";
  for (int k = 1; k <= 10; ++k)
    user_key(key, k) = "clave numero " + std::to_string(k);
  key.fattening = 123;
  key.disorder = 3.14;
  return key;
}

// The explicit size keeps embedded zero bytes, at which a string built from the bare literal would
// stop. The size may count the literal's own terminator but must not go beyond it.
std::string bytes(const char* text, std::size_t size) {
  return std::string(text, size);
}

TEST(RecordImage, LayoutOfEveryField) {
  std::ostringstream out;
  std::istringstream in;
  Console console = make_console(in, out);
  MasterKey key = sample_key();
  key.key2 = "";
  key.key10 = std::string(64, 'z');
  const std::string image(record_image(console, key));
  ASSERT_EQ(image.size(), 705u);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(image.substr(0, 20), bytes("casa\0_______________", 20));
  EXPECT_EQ(image.substr(20, 65),
            bytes("clave numero 1\0"
                  "__________________________________________________",
                  65));
  EXPECT_EQ(image.substr(85, 65), bytes("\0", 1) + std::string(64, '_'));
  EXPECT_EQ(image.substr(605, 65), std::string(64, 'z') + bytes("\0", 1));
  EXPECT_EQ(image.substr(670, 15), bytes("1230000000\0,,,,", 15));
  EXPECT_EQ(image.substr(685, 20), bytes("3140000000.01\0------", 20));
  EXPECT_EQ(image.find('\n'), std::string::npos);
}

TEST(RecordImage, DisorderFieldForms) {
  struct Case {
    double disorder;
    std::string field;
  };
  const Case cases[] = {
      {3.14, bytes("3140000000.01\0------", 20)},
      {-3.14, bytes("3140000000.11\0------", 20)},
      {-0.05, bytes("5000000000.1-1\0-----", 20)},
      {12345678901.0, bytes("1234567890.011\0-----", 20)},
      {1e-12, bytes("1000000000.0-11\0----", 20)},
      {-1e120, bytes("1000000000.1121\0----", 20)},
  };
  std::ostringstream out;
  std::istringstream in;
  Console console = make_console(in, out);
  for (const Case& c : cases) {
    MasterKey key = sample_key();
    key.disorder = c.disorder;
    EXPECT_EQ(record_image(console, key).substr(685, 20), c.field)
        << c.disorder;
  }
}

TEST(RecordImage, Names) {
  std::ostringstream out;
  std::istringstream in;
  Console console = make_console(in, out);
  MasterKey key = sample_key();
  key.name = "";
  EXPECT_EQ(record_image(console, key).substr(0, 20),
            bytes("\0", 1) + std::string(19, '_'));
  key.name = std::string(19, 'a');
  EXPECT_EQ(record_image(console, key).substr(0, 20),
            std::string(19, 'a') + bytes("\0", 1));
  EXPECT_EQ(out.str(), "");
  key.name = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  const std::string image(record_image(console, key));
  EXPECT_EQ(image.size(), 705u);
  EXPECT_EQ(image.substr(0, 20), bytes("abcdefghijklmnopqrs\0", 20));
  EXPECT_EQ(out.str(), "error de longitud en nombre");
  out.str("");
  key.name = std::string(20, 'b');
  record_image(console, key);
  EXPECT_EQ(out.str(), "error de longitud en nombre");
}

// The image is exactly one record long, so writing it over a record leaves its neighbours in
// place.
TEST(RecordImage, DeletedImage) {
  EXPECT_EQ(deleted_record_image(), std::string(704, 'n') + bytes("\0", 1));
}

// The count is a whole division while the returned size keeps the trailing bytes: 1409 is one byte
// short of two records and still counts as 1.
TEST_F(KeyBookTest, CountCreatesMissingBookAndIgnoresTrailingBytes) {
  EXPECT_EQ(measure_book(active_), 0);
  EXPECT_TRUE(fs::exists(active_.book_name));
  EXPECT_EQ(active_.record_count, 0);
  put_file(std::string(706, 'x'));
  EXPECT_EQ(measure_book(active_), 706);
  EXPECT_EQ(active_.record_count, 1);
  put_file(std::string(1409, 'x'));
  EXPECT_EQ(measure_book(active_), 1409);
  EXPECT_EQ(active_.record_count, 1);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(KeyBookTest, WriteAndReadBack) {
  measure_book(active_);
  active_.key = sample_key();
  active_.key.key4 =
      "con \xF1 y \xBF"
      "blancos?";
  ASSERT_TRUE(write_record(console_, active_, 1));
  EXPECT_EQ(fs::file_size(active_.book_name), 705u);
  active_.key = sample_key();
  active_.key.name = "segunda";
  active_.key.disorder = -0.05;
  active_.key.fattening = -7.25;
  ASSERT_TRUE(write_record_checked(console_, active_, 2));
  EXPECT_EQ(fs::file_size(active_.book_name), 1410u);
  EXPECT_EQ(out_.str(), "");

  const MasterKey first = read_back(1);
  EXPECT_EQ(first.name, "casa");
  EXPECT_EQ(first.key1, "clave numero 1");
  EXPECT_EQ(first.key4,
            "con \xF1 y \xBF"
            "blancos?");
  EXPECT_EQ(first.key10, "clave numero 10");
  EXPECT_EQ(first.fattening, 1230000000.0);
  EXPECT_EQ(first.disorder, 3140000000.01);
  EXPECT_EQ(first.disorder_sign, 0);
  EXPECT_EQ(first.disorder_point, 1);

  const MasterKey second = read_back(2);
  EXPECT_EQ(second.name, "segunda");
  EXPECT_EQ(second.fattening, 7250000000.0);
  EXPECT_EQ(second.disorder, 5000000000.1);
  EXPECT_EQ(second.disorder_sign, 1);
  EXPECT_EQ(second.disorder_point, -1);
  EXPECT_EQ(out_.str(), "");

  // Overwriting record 1 keeps the book's length.
  active_.key.name = "nueva";
  ASSERT_TRUE(write_record(console_, active_, 1));
  EXPECT_EQ(fs::file_size(active_.book_name), 1410u);
  EXPECT_EQ(read_back(1).name, "nueva");
  EXPECT_EQ(read_back(2).name, "segunda");
}

TEST_F(KeyBookTest, RandomKeysRoundTrip) {
  std::mt19937 random(12345);
  measure_book(active_);
  for (int n = 1; n <= 40; ++n) {
    MasterKey key;
    auto text = [&random](std::size_t most) {
      std::string t(random() % (most + 1), ' ');
      for (char& c : t) {
        // Any byte but zero and a line break.
        int b = 1 + static_cast<int>(random() % 255);
        if (b == '\n') b = 'x';
        c = static_cast<char>(b);
      }
      return t;
    };
    key.name = text(19);
    for (int k = 1; k <= 10; ++k) user_key(key, k) = text(63);
    const int digits = 1 + static_cast<int>(random() % 10);
    std::uint64_t fattening = 1 + random() % 9;
    for (int d = 1; d < digits; ++d) fattening = fattening * 10 + random() % 10;
    key.fattening = static_cast<double>(fattening);
    key.disorder = std::ldexp(static_cast<double>(random()) + 1.0,
                              static_cast<int>(random() % 60) - 40) *
                   ((random() & 1) ? -1 : 1);
    active_.key = key;
    ASSERT_TRUE(write_record(console_, active_, n));
    const MasterKey back = read_back(n);
    EXPECT_EQ(back.name, key.name);
    for (int k = 1; k <= 10; ++k)
      EXPECT_EQ(user_key(back, k), user_key(key, k));
    const TenDigitForm f = ten_digit_form(key.fattening);
    EXPECT_EQ(back.fattening, std::stod(f.digits));
    const TenDigitForm d = ten_digit_form(key.disorder);
    EXPECT_EQ(ten_digit_form(back.disorder).digits, d.digits);
    EXPECT_EQ(back.disorder_sign, d.negative ? 1 : 0);
    EXPECT_EQ(back.disorder_point, d.point);
    if (fattening >= 1000000000) {
      EXPECT_EQ(back.fattening, key.fattening);
    }
  }
  EXPECT_EQ(fs::file_size(active_.book_name), 40u * 705u);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(KeyBookTest, WriteRefusals) {
  active_.key = sample_key();
  // No book file: never created by writing.
  EXPECT_FALSE(write_record(console_, active_, 1));
  EXPECT_EQ(out_.str(),
            " Error no se ha abierto el fichero\n Motivo: no existe\n");
  EXPECT_FALSE(fs::exists(active_.book_name));
  out_.str("");
  EXPECT_FALSE(delete_record(console_, active_, 1));
  EXPECT_EQ(out_.str(),
            " Error no se ha abierto el fichero\n Motivo: no existe\n");
  out_.str("");

  // No book open at all.
  ActiveKey closed;
  closed.key = sample_key();
  EXPECT_FALSE(write_record_checked(console_, closed, 1));
  EXPECT_EQ(out_.str(),
            "Error no se puede realizar la operacion hasta que abra un libro "
            "de claves");
  out_.str("");

  // Numbers outside the book leave the file untouched.
  put_file(std::string(705, 'k') + "x");
  const std::string before = file_bytes();
  for (std::int32_t n : {0, -1, 3, 100}) {
    EXPECT_FALSE(write_record(console_, active_, n)) << n;
    EXPECT_EQ(out_.str(),
              "lo siento registro no existente; Repita la Operacion")
        << n;
    out_.str("");
  }
  for (std::int32_t n : {0, -2, 2}) {
    EXPECT_FALSE(delete_record(console_, active_, n)) << n;
    EXPECT_EQ(out_.str(),
              "lo siento registro no existente; Repita la Operacion")
        << n;
    out_.str("");
  }
  EXPECT_EQ(file_bytes(), before);
  // Record 2 (count + 1) overwrites the trailing byte and appends.
  EXPECT_TRUE(write_record(console_, active_, 2));
  EXPECT_EQ(fs::file_size(active_.book_name), 1410u);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(KeyBookTest, DeleteAndFindFree) {
  measure_book(active_);
  active_.key = sample_key();
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(write_record(console_, active_, n));
  EXPECT_EQ(find_free_record(console_, active_), 0);
  EXPECT_EQ(out_.str(), "\n");
  out_.str("");

  // Records 3 and 2 are both free afterwards, and the search must give the lower number whatever
  // the order of deletion.
  ASSERT_TRUE(delete_record(console_, active_, 3));
  ASSERT_TRUE(delete_record(console_, active_, 2));
  EXPECT_EQ(out_.str(), "");
  const std::string all = file_bytes();
  // Deleting overwrites in place: the book keeps its 3 * 705 bytes.
  ASSERT_EQ(all.size(), 2115u);
  EXPECT_EQ(all.substr(705, 705), std::string(704, 'n') + bytes("\0", 1));
  EXPECT_EQ(all.substr(1410, 705), deleted_record_image());
  EXPECT_EQ(find_free_record(console_, active_), 2);
  EXPECT_EQ(out_.str(), "\n");
}

TEST_F(KeyBookTest, FindFreeExaminesWholeRecordsOnly) {
  // One whole record that is not free, then 704 'n' that make no record.
  put_file(std::string(705, 'a') + std::string(704, 'n'));
  // The tail is 704 bytes, one short of a record, so it is not a free slot even though its bytes
  // would match.
  EXPECT_EQ(find_free_record(console_, active_), 0);
  // 703 'n' and then another byte: not free.
  put_file(std::string(703, 'n') + "x" + bytes("\0", 1) +
           deleted_record_image());
  EXPECT_EQ(find_free_record(console_, active_), 2);
  // Missing book: none, and the line break still ends the search.
  out_.str("");
  fs::remove(active_.book_name);
  EXPECT_EQ(find_free_record(console_, active_), 0);
  EXPECT_EQ(out_.str(), "\n");
}

TEST_F(KeyBookTest, DirectoryIsNoBook) {
  active_.book_name = dir_.string();
  active_.key = sample_key();
  EXPECT_EQ(measure_book(active_), 0);
  EXPECT_EQ(active_.record_count, 0);
  EXPECT_EQ(find_free_record(console_, active_), 0);
  EXPECT_EQ(out_.str(), "\n");
  out_.str("");
  EXPECT_FALSE(write_record(console_, active_, 1));
  EXPECT_EQ(out_.str(),
            " Error no se ha abierto el fichero\n Motivo: es una carpeta\n");
}

TEST_F(KeyBookTest, ReadingGarbageNeverCrashes) {
  // No zero bytes at all: every field reports a read error.
  {
    std::istringstream book(std::string(2000, 'g'));
    MasterKey key;
    read_record(console_, book, key);
    EXPECT_EQ(key.name, std::string(19, 'g'));
    EXPECT_EQ(key.key1, std::string(64, 'g'));
    const std::string text = out_.str();
    EXPECT_EQ(text.substr(0, 18), "\nError en Lectura\n");
    EXPECT_NE(text.find("\nError en conversion\n"), std::string::npos);
    out_.str("");
  }
  // A deleted record read as a key.
  {
    std::istringstream book(deleted_record_image());
    MasterKey key;
    read_record(console_, book, key);
    EXPECT_EQ(key.name, std::string(19, 'n'));
    EXPECT_EQ(key.fattening, 0.0);
    EXPECT_NE(out_.str().find("Error en conversion"), std::string::npos);
    out_.str("");
  }
  // Truncated records of every length: reading stops at the end.
  std::ostringstream out;
  std::istringstream in;
  Console console = make_console(in, out);
  const std::string whole(record_image(console, sample_key()));
  for (std::size_t size = 0; size < whole.size(); ++size) {
    std::istringstream book(whole.substr(0, size));
    MasterKey key;
    key.name = "antes";
    read_record(console_, book, key);
    if (size >= 20) {
      EXPECT_EQ(key.name, "casa") << size;
    }
    if (size >= 85) {
      EXPECT_EQ(key.key1, "clave numero 1") << size;
    }
  }
  out_.str("");
  {
    std::istringstream book(whole);
    MasterKey key;
    read_record(console_, book, key);
    EXPECT_EQ(key.fattening, 1230000000.0);
    EXPECT_EQ(key.disorder_point, 1);
    EXPECT_EQ(out_.str(), "");
  }
}

TEST_F(KeyBookTest, ReadMessagesOfOverlongFields) {
  // A name field whose zero byte comes late, and a disorder field with a
  // three-character point text.
  std::ostringstream out;
  std::istringstream in;
  Console console = make_console(in, out);
  MasterKey typed = sample_key();
  typed.disorder = 1e-12;  // stored as 1000000000.0-11
  std::string image(record_image(console, typed));
  image[4] = 'X';  // the name's zero byte overwritten: "casaX____..."
  image[19] = '_';
  image[20] = 'c';
  std::istringstream book(image + std::string(10, '\0'));
  MasterKey key;
  read_record(console_, book, key);
  EXPECT_EQ(key.name, "casaX______________");
  EXPECT_EQ(key.disorder, 1000000000.0);
  EXPECT_EQ(key.disorder_sign, 0);
  EXPECT_EQ(key.disorder_point, -1);
  // Name: more than 20 bytes consumed; disorder: 16 bytes consumed.
  EXPECT_EQ(out_.str(), "\nError en Lectura\n\nError en Lectura\n");
}

TEST_F(KeyBookTest, ReadingGoesOnFieldByFieldPastErrorsAndTheEnd) {
  const std::string lectura = "\nError en Lectura\n";
  const std::string conversion = "\nError en conversion\n";
  // One record of 705 'A' and no zero byte: every field runs past its
  // width; both numbers convert to 0. The record is used as read.
  {
    std::istringstream book(std::string(705, 'A'));
    MasterKey key;
    read_record(console_, book, key);
    std::string expected;
    for (int field = 0; field < 11; ++field) expected += lectura;
    expected += lectura + conversion + lectura + conversion;
    EXPECT_EQ(out_.str(), expected);
    EXPECT_EQ(key.name, std::string(19, 'A'));
    for (int k = 1; k <= 10; ++k) {
      EXPECT_EQ(user_key(key, k), std::string(64, 'A')) << k;
    }
    EXPECT_EQ(key.fattening, 0.0);
    EXPECT_EQ(key.disorder, 0.0);
    out_.str("");
  }
  // A book that ends inside key2: the fields past the end read as empty and
  // both numbers report their conversion.
  {
    const std::string whole(record_image(console_, sample_key()));
    std::istringstream book(whole.substr(0, 100));
    MasterKey key;
    key.key5 = "antes";
    read_record(console_, book, key);
    EXPECT_EQ(key.name, "casa");
    EXPECT_EQ(key.key1, "clave numero 1");
    EXPECT_EQ(key.key2, std::string("clave numero 2").substr(0, 15));
    EXPECT_EQ(key.key5, "");
    EXPECT_EQ(out_.str(), conversion + conversion);
    out_.str("");
  }
  // A name without its zero byte: the name's read error, then the other
  // fields are read from their own offsets as usual.
  {
    std::string image(record_image(console_, sample_key()));
    image.replace(0, 20, std::string(20, 'N'));
    std::istringstream book(image);
    MasterKey key;
    read_record(console_, book, key);
    EXPECT_EQ(out_.str(), lectura);
    EXPECT_EQ(key.name, std::string(19, 'N'));
    EXPECT_EQ(key.key1, "clave numero 1");
    EXPECT_EQ(key.key10, "clave numero 10");
    EXPECT_EQ(key.fattening, 1230000000.0);
    EXPECT_EQ(key.disorder_point, 1);
  }
}

}  // namespace

}  // namespace tarvosen
