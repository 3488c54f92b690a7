// Long names on Windows: the wide name the file layer gives the system for a
// table of names (short ones as typed, long ones in their extended-length
// form, devices and prefixed names left alone), then a name of more than 300
// characters made, read, listed, renamed and deleted through the file
// system record. GoogleTest is not built for mingw: a plain program, run
// under Wine, that ends nonzero on any failure.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/files_os.h"
#include "platform/files_windows.h"

namespace tarvosen {

namespace {

int failures = 0;

void check(bool held, const char* what) {
  if (!held) {
    std::printf("FAIL %s\n", what);
    ++failures;
  }
}

std::wstring widened(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

struct NameCase {
  const char* what;
  std::string name;
  std::wstring expected;
};

void check_names(const std::wstring& here) {
  // here: the current folder, a full name of some 50 characters; the parts
  // below are long enough that any name holding two of them passes MAX_PATH.
  const std::string a(200, 'a');
  const std::string b(150, 'b');
  // A Windows-1252 character (n with tilde) in a long name.
  const std::string b_tilde = std::string(149, 'b') + "\xF1";
  const std::wstring wa = widened(a);
  const std::wstring wb = widened(b);
  const std::wstring wb_tilde = widened(std::string(149, 'b')) + L"\u00F1";
  const std::wstring long_here = L"\\\\?\\" + here + L"\\";
  // Full names of exactly MAX_PATH - 1 and MAX_PATH characters.
  const std::size_t fitting = MAX_PATH - 1 - here.size() - 1;
  const std::string fits(fitting, 'c');
  const std::string passes(fitting + 1, 'c');

  const std::vector<NameCase> cases = {
      {"empty name", "", L""},
      {"short relative name", "libro.txt", L"libro.txt"},
      {"short name with / and ..", "sub/../libro.txt", L"sub/../libro.txt"},
      {"short absolute name", "C:\\datos\\libro.txt", L"C:\\datos\\libro.txt"},
      {"short UNC name", "\\\\servidor\\carpeta\\libro.txt",
       L"\\\\servidor\\carpeta\\libro.txt"},
      {"full name of MAX_PATH - 1 characters", fits, widened(fits)},
      {"full name of MAX_PATH characters", passes, long_here + widened(passes)},
      {"long relative name", a + "\\" + b, long_here + wa + L"\\" + wb},
      {"long relative name with /", a + "/" + b, long_here + wa + L"\\" + wb},
      {"long relative name with . and ..", ".\\" + a + "\\..\\" + a + "/./" + b,
       long_here + wa + L"\\" + wb},
      {"long name with a Windows-1252 character", a + "\\" + b_tilde,
       long_here + wa + L"\\" + wb_tilde},
      {"long name ending in dots and blanks", a + "\\" + b + ". .",
       long_here + wa + L"\\" + wb},
      {"long absolute name", "C:\\" + a + "\\" + b,
       L"\\\\?\\C:\\" + wa + L"\\" + wb},
      {"long absolute name with /", "C:/" + a + "/" + b,
       L"\\\\?\\C:\\" + wa + L"\\" + wb},
      {"long UNC name", "\\\\servidor\\carpeta\\" + a + "\\" + b,
       L"\\\\?\\UNC\\servidor\\carpeta\\" + wa + L"\\" + wb},
      {"long UNC name with /", "//servidor/carpeta/" + a + "/" + b,
       L"\\\\?\\UNC\\servidor\\carpeta\\" + wa + L"\\" + wb},
      {"long name already prefixed", "\\\\?\\C:\\" + a + "/" + b,
       L"\\\\?\\C:\\" + wa + L"/" + wb},
      {"long UNC name already prefixed",
       "\\\\?\\UNC\\servidor\\carpeta\\" + a + "\\" + b,
       L"\\\\?\\UNC\\servidor\\carpeta\\" + wa + L"\\" + wb},
      {"long name in the device form", "\\\\.\\C:\\" + a + "\\" + b,
       L"\\\\.\\C:\\" + wa + L"\\" + wb},
      {"device name", "CON", L"CON"},
      {"null device", "nul", L"nul"},
      {"null device in the device form", "\\\\.\\NUL", L"\\\\.\\NUL"},
      {"device name with an extension", "COM1.txt", L"COM1.txt"},
      {"device leaf of a long name", a + "\\" + b + "\\CON",
       wa + L"\\" + wb + L"\\CON"},
      {"device leaf with a superscript digit of a long name",
       a + "\\" + b + "\\COM\xB9", wa + L"\\" + wb + L"\\COM\u00B9"},
      {"device leaf with an extension of a long name", a + "/" + b + "/nul.txt",
       wa + L"/" + wb + L"/nul.txt"},
  };
  static wchar_t typed[32768];
  static wchar_t into[32768];
  for (const NameCase& c : cases) {
    const std::wstring got = wide_name(c.name);
    if (got != c.expected) {
      std::printf("FAIL %s: gave \"%ls\", expected \"%ls\"\n", c.what,
                  got.c_str(), c.expected.c_str());
      ++failures;
    }
    // The console handler's form, without allocating, of the program's own
    // (never device) names.
    if (c.name.empty() ||
        files_os::name_fault(c.name) == files_os::NameFault::device_name) {
      continue;
    }
    if (!wide_name_into(c.name.c_str(), typed, into, 32768) ||
        std::wstring(into) != c.expected) {
      std::printf("FAIL %s: the handler's form differs\n", c.what);
      ++failures;
    }
  }
  // A buffer too small for the extended form is refused, never cut.
  const std::string long_name = a + "\\" + b;
  check(!wide_name_into(long_name.c_str(), typed, into,
                        static_cast<int>(long_name.size() + 2)),
        "a buffer too small for the extended form is refused");
}

std::string read_all(const FileSystem& disk, const std::string& name) {
  std::FILE* file = disk.open(name, FileOpen::reading);
  if (file == nullptr) return "<not opened>";
  char buffer[64];
  const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  return std::string(buffer, got);
}

bool make_file(const FileSystem& disk, const std::string& name,
               const std::string& text) {
  std::FILE* file = disk.open(name, FileOpen::exclusive);
  if (file == nullptr) return false;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

std::vector<std::string> listed(const FileSystem& disk,
                                const std::string& folder) {
  std::vector<std::string> names;
  if (!disk.list(folder, names)) names.push_back("<not listed>");
  std::sort(names.begin(), names.end());
  return names;
}

// Names of more than 300 characters, relative, with "/" and "..", through
// every call of the file system record that takes a name.
void check_round_trip() {
  const FileSystem& disk = platform_file_system();
  const std::string a(200, 'a');
  const std::string d(150, 'd');
  const std::string folder = a + "\\" + d;  // itself past MAX_PATH
  check(CreateDirectoryW(wide_name(a).c_str(), nullptr) != 0,
        "the first folder is made");
  check(CreateDirectoryW(wide_name(folder).c_str(), nullptr) != 0,
        "the long folder is made through its extended form");
  const std::string first = folder + "\\uno.txt";
  const std::string second = a + "/" + d + "/../" + d + "/dos.txt";
  const std::string third = folder + "\\tres.txt";
  check(make_file(disk, first, "primero"), "a long name is created");
  check(disk.open(first, FileOpen::exclusive) == nullptr,
        "an existing long name is not created again");
  check(disk.probe(first, FileProbe::writing), "a long name is probed");
  const EntryStatus made = disk.status(first, true);
  check(made.kind == EntryKind::regular && made.size == 7,
        "a long name's status is its file's");
  check(read_all(disk, first) == "primero", "a long name is read back");
  check(disk.status(folder, true).kind == EntryKind::directory,
        "a long folder is a folder");
  check(disk.may_create_in(folder), "a long folder takes files");
  check(listed(disk, folder) == std::vector<std::string>{"uno.txt"},
        "a long folder is listed");
  check(disk.rename(first, second), "a long name is moved to a new one");
  check(disk.status(first, false).kind == EntryKind::none,
        "the moved name is gone");
  check(read_all(disk, folder + "\\dos.txt") == "primero",
        "the new name holds the file");
  check(disk.equivalent(second, folder + "\\dos.txt"),
        "two long names of one file are the same file");
  check(files_os::comparable_name(second) ==
            files_os::comparable_name(folder + "/DOS.TXT"),
        "two long names of one file compare equal");
  check(make_file(disk, third, "tercero"), "a second long name is created");
  check(disk.rename(third, second), "a long name replaces an existing one");
  check(read_all(disk, second) == "tercero", "the replaced file is the new");
  check(listed(disk, folder) == std::vector<std::string>{"dos.txt"},
        "the long folder holds the one file");
  check(disk.remove(second), "a long name is deleted");
  check(disk.status(second, false).kind == EntryKind::none,
        "the deleted name is gone");
  check(listed(disk, folder).empty(), "the long folder is empty");
  check(RemoveDirectoryW(wide_name(folder).c_str()) != 0,
        "the long folder is removed");
  check(RemoveDirectoryW(wide_name(a).c_str()) != 0,
        "the first folder is removed");
}

}  // namespace

}  // namespace tarvosen

using namespace tarvosen;

int main() {
  // A fresh folder of a known full name of its own, as the current folder.
  wchar_t temp[MAX_PATH];
  const DWORD temp_length = GetTempPathW(MAX_PATH, temp);
  if (temp_length == 0 || temp_length >= MAX_PATH) {
    std::printf("FAIL no temporary folder\n");
    return 1;
  }
  std::wstring here = std::wstring(temp, temp_length) + L"tarvosen-long-" +
                      std::to_wstring(GetCurrentProcessId());
  if (!CreateDirectoryW(here.c_str(), nullptr) ||
      !SetCurrentDirectoryW(here.c_str())) {
    std::printf("FAIL the folder %ls is not made\n", here.c_str());
    return 1;
  }
  wchar_t current[MAX_PATH];
  const DWORD current_length = GetCurrentDirectoryW(MAX_PATH, current);
  here.assign(current, current_length);
  check_names(here);
  check_round_trip();
  SetCurrentDirectoryW(temp);
  RemoveDirectoryW(here.c_str());
  std::printf("long names: %s\n", failures == 0 ? "all cases held" : "failed");
  return failures == 0 ? 0 : 1;
}
