// The integrity self-check: the program's own executable against its seal.
#include <string>

#include "console/console.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/seal.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"

namespace tarvosen {

bool self_check(Console& console, const std::string& executable_path) {
  SealStatus status = SealStatus::unreadable;
  if (!executable_path.empty()) {
    // By the name the system gave the program, whatever characters it holds.
    FileHandle file(open_executable(executable_path));
    status = verify_seal(file.get());
  }
  std::string_view line = shell_texts::kSealUnreadable;
  switch (status) {
    case SealStatus::intact:
      line = shell_texts::kSealIntact;
      break;
    case SealStatus::changed:
      line = shell_texts::kSealChanged;
      break;
    case SealStatus::unsealed:
      line = shell_texts::kSealUnsealed;
      break;
    case SealStatus::unreadable:
      line = shell_texts::kSealUnreadable;
      break;
  }
  write_text(console, line);
  write_line_break(console);
  flush_console(console);
  return status == SealStatus::intact;
}

}  // namespace tarvosen
