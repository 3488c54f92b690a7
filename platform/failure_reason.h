// Why an operation on a file failed, as a plain value: what the program
// found itself (a folder, no regular file, a file that exists but cannot be
// read), or the system's error number (among them EBUSY, a file another
// process holds locked), taken where the failing call is and carried to
// where the failure is reported. On Windows the file layer gives the
// system's error (GetLastError) as the same numbers (files_windows.cc).
#pragma once

#include <string>

namespace tarvosen {

enum class ReasonKind {
  none,         // no reason known (nothing failed, or nothing was told)
  system,       // the system's error number in error
  unreadable,   // the file exists but this user may not read it
  folder,       // the name is a folder
  not_regular,  // a FIFO, a device or a socket: no regular file
  // A run at the prompts that could not make its work file goes on without
  // it: its stages have no file by that name to open.
  no_work_file,
};

struct FailureReason {
  ReasonKind kind = ReasonKind::none;
  int error = 0;  // with system: the errno value
};

[[nodiscard]] inline bool reason_known(const FailureReason& reason) {
  return reason.kind != ReasonKind::none;
}

// The reason of an error number (0 gives none).
FailureReason system_reason(int error);
// The reason the last failed call of the system left (errno), right after
// that call.
FailureReason last_system_reason();

// The reason in words, without a line end: Spanish for the common errors
// (a missing file, permission, a full disk, a file-size limit, a name too
// long, ...), the system's own words for the rest. Empty for none.
std::string reason_text(const FailureReason& reason);

}  // namespace tarvosen
