/*
 * Holds the clock to the C library's own: the seconds must fall between two readings of std::time
 * taken around the call, and the date text must keep the fixed columns of asctime, with the local
 * year at its end.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <string>

namespace tarvosen {

namespace {

TEST(ClockTest, SecondsFollowTheSystemClock) {
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t now = clock_seconds();
  const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_GT(now, 1600000000);
}

TEST(ClockTest, LocalTimeTextHasTheAsctimeForm) {
  const std::string text = local_time_text();
  ASSERT_EQ(text.size(), 24u) << text;
  // "Www Mmm dd hh:mm:ss yyyy", the day padded with a blank.
  const std::string days = "SunMonTueWedThuFriSat";
  const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // Only an offset divisible by 3 starts a whole name: "Mon" is found at 3, "unM" at 1. A text not
  // found gives npos, itself divisible by 3, so the next check has to rule it out.
  EXPECT_EQ(days.find(text.substr(0, 3)) % 3, 0u) << text;
  EXPECT_NE(days.find(text.substr(0, 3)), std::string::npos) << text;
  EXPECT_NE(months.find(text.substr(4, 3)), std::string::npos) << text;
  EXPECT_EQ(text[3], ' ');
  EXPECT_EQ(text[7], ' ');
  EXPECT_TRUE(text[8] == ' ' ||
              std::isdigit(static_cast<unsigned char>(text[8])));
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[9])));
  EXPECT_EQ(text.substr(10, 1), " ");
  EXPECT_EQ(text[13], ':');
  EXPECT_EQ(text[16], ':');
  EXPECT_EQ(text[19], ' ');
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(text.substr(20), std::to_string(local.tm_year + 1900));
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

}  // namespace

}  // namespace tarvosen
