// What the Windows halves of the platform layer share: names turned into
// the UTF-16 of the wide calls, the kind of an entry as the system reports
// it, and handles of the system given back when their scope ends.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/file_system.h"

namespace tarvosen {

// The program's names are Windows-1252 bytes (the console's code page);
// every name reaches the file system through the wide calls as its UTF-16.
// A name whose full form passes MAX_PATH is given in its extended-length
// form: that full form (relative names, ".", ".." and "/" resolved as the
// system resolves them) behind "\\?\", or "\\?\UNC\" for a
// "\\server\share" name. A shorter name, one already in the "\\?\" or
// "\\.\" form, and a device name ("CON", "dir\\NUL.txt") stay as typed.
std::wstring wide_name(const std::string& name);
// The same into a buffer of capacity characters, its zero included, without
// allocating (for the console handler, whose names are the program's own
// files, never devices); typed is room of as many characters for the
// name's UTF-16. False when it does not fit.
[[nodiscard]] bool wide_name_into(const char* name, wchar_t* typed,
                                  wchar_t* buffer, int capacity);
// The UTF-16 of text in the given code page (empty when it has none).
std::wstring wide_text(const std::string& text, UINT code_page);
// Opens a file by its UTF-16 name, whatever characters it holds, as the
// file system record opens a name of the program's (a long one in its
// extended-length form).
[[nodiscard]] std::FILE* open_wide_name(const std::wstring& name, FileOpen how);
// A name from the system in the program's code page; a character that
// Windows-1252 cannot hold becomes '?'.
std::string code_page_name(const std::wstring& name);

// The kind of an entry from its attribute word, the reparse tag the folder
// listing gives for it (dwReserved0 of WIN32_FIND_DATAW, meaningful only
// with FILE_ATTRIBUTE_REPARSE_POINT) and the type of an open handle to it
// (GetFileType; FILE_TYPE_DISK when no handle was opened). Every reparse
// point is a link, whatever its tag: symbolic links, junctions and the
// rest are never taken for the entry they stand for.
EntryKind windows_entry_kind(DWORD attributes, DWORD reparse_tag,
                             DWORD file_type);

// An open handle that is closed when it goes out of scope
// (INVALID_HANDLE_VALUE: none).
struct OwnedHandle {
  explicit OwnedHandle(HANDLE opened) : handle(opened) {}
  ~OwnedHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  // Gives the handle up to a new owner; none is left here.
  HANDLE release() { return std::exchange(handle, INVALID_HANDLE_VALUE); }
  HANDLE handle;
};

// A search of a folder (FindFirstFileW), ended when it goes out of scope
// (INVALID_HANDLE_VALUE: none).
struct OwnedSearch {
  explicit OwnedSearch(HANDLE started) : search(started) {}
  ~OwnedSearch() {
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }
  OwnedSearch(const OwnedSearch&) = delete;
  OwnedSearch& operator=(const OwnedSearch&) = delete;
  HANDLE search;
};

}  // namespace tarvosen
