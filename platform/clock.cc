// The clock: seconds since 1970 and the local date in asctime form.
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

namespace tarvosen {

std::int64_t clock_seconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::string local_time_text() {
  // Written out here rather than through asctime: asctime is not
  // reentrant and the day and month names must not follow the locale.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed",
                                          "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                            "May", "Jun", "Jul", "Aug",
                                            "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &now) != 0) return std::string(24, ' ');
#else
  if (localtime_r(&now, &local) == nullptr) return std::string(24, ' ');
#endif
  const int day = local.tm_wday >= 0 && local.tm_wday < 7 ? local.tm_wday : 0;
  const int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  char text[80];
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[day],
                kMonths[month], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, local.tm_year + 1900);
  return text;
}

}  // namespace tarvosen
