// The whole program over an in-memory console: the input's first bytes
// choose the command-line shape (no parameters, a book, a book and a record,
// three or four parameters, or a batch run), the rest is what the user
// types. Every run must end (the input is finite) and never crash. Each
// execution starts from the same few files in an emptied memory file system.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "fuzz/fuzz_support.h"
#include "keybook/key_record.h"
#include "keybook/master_key.h"
#include "shell/shell.h"

namespace tarvosen {

namespace {

constexpr const char* kBook = "libro.tvk";
constexpr const char* kData = "datos.txt";
constexpr const char* kConfirmation = "confirma.txt";

std::string fixture_book() {
  std::ostringstream out;
  std::istringstream no_input;
  Console console = make_console(no_input, out);
  MasterKey key;
  key.name = "prueba";
  for (int k = 1; k <= 10; ++k) {
    user_key(key, k) = "clave" + std::to_string(k * 7919) + "-abcXYZ";
  }
  key.fattening = 3.11117;
  key.disorder = 1.23456789;
  key.disorder_sign = 0;
  key.disorder_point = 1;
  std::string book(record_image(console, key));
  book += deleted_record_image();
  key.name = "segunda";
  key.key3.clear();
  key.fattening = -0.5;
  key.disorder = -98765.4321;
  key.disorder_sign = 1;
  key.disorder_point = 5;
  book += record_image(console, key);
  return book;
}

void make_fixture() {
  static const std::string book = fixture_book();
  static const std::string data = [] {
    std::string bytes;
    for (int i = 0; i < 700; ++i) bytes += static_cast<char>(i * 37 + i / 5);
    return bytes;
  }();
  static const std::string confirmation =
      "una frase cualquiera de confirmacion";
  fuzz_support::write_bytes(kBook, book.data(), book.size());
  fuzz_support::write_bytes(kData, data.data(), data.size());
  fuzz_support::write_bytes(kConfirmation, confirmation.data(),
                            confirmation.size());
}

// Typed names never leave the current folder: no separators reach the
// program, so no file outside it can be opened, written or erased.
std::string confined(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& c : text) {
    if (c == '/' || c == '\\') c = '_';
  }
  return text;
}

std::string record_text(std::uint8_t choice) {
  switch (choice % 6) {
    case 0:
      return "1";
    case 1:
      return "2";
    case 2:
      return "3";
    case 3:
      return "0";
    case 4:
      return "-1";
    default:
      return "99999999999";
  }
}

std::string direction_text(std::uint8_t choice) {
  static const char* const kDirections[] = {"c", "D", "codificar",
                                            "d", "x", ""};
  return kDirections[choice % 6];
}

}  // namespace

}  // namespace tarvosen

using namespace tarvosen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const auto emptied = fuzz_support::start_empty();
  make_fixture();
  if (size < 3) return 0;
  const std::uint8_t shape = data[0];
  const std::uint8_t a = data[1];
  const std::uint8_t b = data[2];

  std::vector<std::string> parameters;
  switch (shape % 5) {
    case 0:
      break;  // the console main menu
    case 1:
      parameters = {a % 2 == 0 ? kBook : "nuevo.tvk"};
      break;
    case 2:
      parameters = {a % 3 == 2 ? "nuevo.tvk" : kBook, record_text(b)};
      break;
    case 3:
      parameters = {kBook, record_text(a), "c"};
      if (b % 2 != 0) parameters.push_back(kData);
      break;
    default: {
      parameters = {kBook, record_text(a), direction_text(b), kData,
                    "salida.bin"};
      // Optional confirmation file and personalisation texts.
      const int extra = (shape / 5) % 16;
      for (int i = 0; i < extra; ++i) {
        if (i == 0) {
          parameters.push_back((shape & 0x80) != 0 ? kConfirmation : "0");
        } else {
          parameters.push_back("texto personal numero " +
                               std::to_string(i * 131));
        }
      }
    }
  }

  std::istringstream in(confined(data + 3, size - 3));
  std::ostringstream& out = fuzz_support::emptied_output();
  Console console = make_console(in, out);
  const int code = run_program(console, parameters, "");
  if (code < 0 || code > 7 || code == 1) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::set_up();
  return 0;
}
