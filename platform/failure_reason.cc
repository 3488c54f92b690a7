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

// errno is read here, so a library call made between the failure and this one could replace the
// reason.
FailureReason last_system_reason() { return system_reason(errno); }

namespace {

// The errors told in Spanish words of the program's own.
struct ErrorWords {
  int error;
  std::string_view words;
};
// Several numbers may share one text, as EACCES and EPERM do. The first match wins, so a number
// listed twice would keep its earlier words.
constexpr ErrorWords kCommonErrors[] = {
    {ENOENT, t::kReasonMissing},     {EACCES, t::kReasonPermission},
    {EPERM, t::kReasonPermission},   {EISDIR, t::kReasonFolder},
    {ENOSPC, t::kReasonDiskFull},
#ifdef EDQUOT
    {EDQUOT, t::kReasonQuota},
#endif
    {EFBIG, t::kReasonSizeLimit},    {ENAMETOOLONG, t::kReasonNameTooLong},
    {EROFS, t::kReasonReadOnly},     {EIO, t::kReasonInputOutput},
    {ENOTDIR, t::kReasonNotFolder},
#ifdef ELOOP
    {ELOOP, t::kReasonLinkLoop},
#endif
    {EEXIST, t::kReasonExists},      {EBUSY, t::kReasonBusy},
    {EMFILE, t::kReasonTooManyOpen}, {ENFILE, t::kReasonTooManyOpen},
    {ENOMEM, t::kReasonNoMemory},
};

// An empty result means the number is not in the table, which sends reason_text to the system's
// words; an entry with empty words would do the same.
std::string_view common_error_text(int error) {
  for (const ErrorWords& known : kCommonErrors) {
    if (known.error == error) return known.words;
  }
  return {};
}

}  // namespace

std::string reason_text(const FailureReason& reason) {
  // Every kind but system returns from the switch without looking at the error number, so that
  // field matters for system alone.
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
  // The number follows the words, so the error can still be identified when the system's text is
  // vague: for error 18 the line ends in "18)".
  words += " (";
  words += t::kReasonErrorNumber;
  words += std::to_string(reason.error);
  words += ')';
  return words;
}

}  // namespace tarvosen
