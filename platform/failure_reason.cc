// The reason of a failure in words.
#include "platform/failure_reason.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform_texts.h"

namespace tarvosen {

namespace t = platform_texts;

FailureReason system_reason(int error) {
  if (error == 0) return FailureReason{};
  return FailureReason{ReasonKind::system, error};
}

FailureReason last_system_reason() { return system_reason(errno); }

namespace {

std::string_view common_error_text(int error) {
  switch (error) {
    case ENOENT:
      return t::kReasonMissing;
    case EACCES:
    case EPERM:
      return t::kReasonPermission;
    case EISDIR:
      return t::kReasonFolder;
    case ENOSPC:
      return t::kReasonDiskFull;
#ifdef EDQUOT
    case EDQUOT:
      return t::kReasonQuota;
#endif
    case EFBIG:
      return t::kReasonSizeLimit;
    case ENAMETOOLONG:
      return t::kReasonNameTooLong;
    case EROFS:
      return t::kReasonReadOnly;
    case EIO:
      return t::kReasonInputOutput;
    case ENOTDIR:
      return t::kReasonNotFolder;
#ifdef ELOOP
    case ELOOP:
      return t::kReasonLinkLoop;
#endif
    case EEXIST:
      return t::kReasonExists;
    case EBUSY:
      return t::kReasonBusy;
    case EMFILE:
    case ENFILE:
      return t::kReasonTooManyOpen;
    case ENOMEM:
      return t::kReasonNoMemory;
    default:
      return {};
  }
}

}  // namespace

std::string reason_text(const FailureReason& reason) {
  switch (reason.kind) {
    case ReasonKind::none:
      return {};
    case ReasonKind::unreadable:
      return std::string(t::kReasonUnreadable);
    case ReasonKind::folder:
      return std::string(t::kReasonFolder);
    case ReasonKind::not_regular:
      return std::string(t::kReasonNotRegular);
    case ReasonKind::no_work_file:
      return std::string(t::kReasonNoWorkFile);
    case ReasonKind::system:
      break;
  }
  const std::string_view common = common_error_text(reason.error);
  if (!common.empty()) return std::string(common);
  // The system's words (the program runs in the C locale's messages).
  std::string words(std::strerror(reason.error));
  words += " (";
  words += t::kReasonErrorNumber;
  words += std::to_string(reason.error);
  words += ')';
  return words;
}

}  // namespace tarvosen
