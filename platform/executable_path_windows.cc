// The program's own executable file, from its wide module name: a folder
// named with characters outside the ANSI code page is still named exactly.
#include <windows.h>

#include "platform/executable_path.h"
#include "platform/file_system.h"
#include "platform/files_windows.h"

namespace tarvosen {

namespace {

std::string utf8_of(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr,
                                         0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length,
                      nullptr, nullptr);
  return text;
}

}  // namespace

std::string own_executable_path(const char* argv0) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int round = 0; round < 8; ++round) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(),
                                            static_cast<DWORD>(buffer.size()));
    if (length == 0) break;
    if (length < buffer.size()) {
      buffer.resize(length);
      return utf8_of(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
  // The narrow argv is in the system's ANSI code page.
  return argv0 != nullptr ? utf8_of(wide_text(argv0, CP_ACP)) : std::string();
}

std::FILE* open_executable(const std::string& path) {
  const std::wstring wide = wide_text(path, CP_UTF8);
  if (wide.empty()) return nullptr;
  return open_wide_name(wide, FileOpen::reading);
}

MappedFile::~MappedFile() = default;

// The self-check reads the stream here.
void map_running_executable(std::FILE*, MappedFile&) {}

}  // namespace tarvosen
