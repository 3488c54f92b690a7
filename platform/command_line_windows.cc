// The parameters on Windows, from the wide command line: the narrow argv is
// in the system's ANSI code page, which need not be the program's.
#include <windows.h>

#include <shellapi.h>

#include <memory>

#include "platform/command_line.h"
#include "platform/files_windows.h"

namespace tarvosen {

namespace {

// The words CommandLineToArgvW made, given back when their scope ends.
struct WordsFreer {
  void operator()(LPWSTR* words) const { LocalFree(words); }
};
using Words = std::unique_ptr<LPWSTR, WordsFreer>;

}  // namespace

std::vector<std::string> program_parameters(int argc, char** argv) {
  int count = 0;
  const Words words(CommandLineToArgvW(GetCommandLineW(), &count));
  if (words == nullptr || count != argc) {
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
  }
  std::vector<std::string> parameters;
  for (int i = 1; i < count; ++i) {
    parameters.push_back(code_page_name(words.get()[i]));
  }
  return parameters;
}

}  // namespace tarvosen
