// The clock: whole seconds since 1 January 1970 and the local date as text.
#pragma once

#include <cstdint>
#include <string>

namespace tarvosen {

// A clock is a plain function, so tests can hand in a fixed one.
using ClockFunction = std::int64_t (*)();

std::int64_t clock_seconds();
// The local date and time in asctime form without its line end,
// 24 characters, e.g. "Sun Sep 16 01:03:52 1973".
std::string local_time_text();

}  // namespace tarvosen
