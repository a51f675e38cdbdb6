// The operating-system helpers: clocks, random numbers, the interval timer
// and the version text.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "driver/port.h"
#include "driver/version.h"

namespace {

TEST(Port, RandomNumberRange) {
  bool seen_low = false, seen_high = false;
  for (int i = 0; i < 2000; i++) {
    int r = random_number(10);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 10);
    seen_low |= r == 0;
    seen_high |= r == 9;
  }
  // With 2000 draws from ten values, missing 0 or 9 by chance is next to impossible if they are
  // evenly spread.
  EXPECT_TRUE(seen_low && seen_high);
  EXPECT_EQ(random_number(1), 0);
  EXPECT_EQ(random_number(0), 0);
  for (int i = 0; i < 100; i++) {
    int r = random_number(INT_MIN);  // truncated toward zero
    ASSERT_LE(r, 0);
  }
}

TEST(Port, Clocks) {
  int now = get_current_time();
  // The second may change between the two readings, so a difference of one is allowed.
  EXPECT_LE(std::abs(now - static_cast<int>(time(nullptr))), 1);
  long sec = 0, usec = -1;
  get_usec_clock(&sec, &usec);
  EXPECT_LE(std::abs(sec - now), 2);
  EXPECT_GE(usec, 0);
  EXPECT_LT(usec, 1000000);
  unsigned long cs = 0, cu = 0;
  EXPECT_EQ(get_cpu_times(&cs, &cu), 1);
  EXPECT_LT(cu, 2000000u);  // two sums of microseconds, not carried
  std::string text = time_string(now);
  // The ctime format: 24 characters and a line feed. The text is a copy, so it survives the ctime
  // call below, which may overwrite a static buffer.
  EXPECT_EQ(text.size(), 25u);
  EXPECT_EQ(text.back(), '\n');
  time_t t = now;
  EXPECT_EQ(text, ctime(&t));
}

TEST(Port, CurrentDirectory) {
  char buf[4096], expected[4096];
  ASSERT_NE(get_current_dir(buf, sizeof buf), nullptr);
  ASSERT_NE(getcwd(expected, sizeof expected), nullptr);
  EXPECT_STREQ(buf, expected);
  // One byte has room for the terminator but not for a path.
  EXPECT_EQ(get_current_dir(buf, 1), nullptr);
}

TEST(Port, IntervalTimerReportsWhatWasLeft) {
  // Counts of more than a second are split, not refused.
  EXPECT_EQ(ualarm(3000000, 0), 0u);
  useconds_t left = ualarm(0, 0);  // disarms
  // Up to a second may pass between the two calls before this fails.
  EXPECT_GT(left, 2000000u);
  EXPECT_LE(left, 3000000u);
  EXPECT_EQ(ualarm(0, 0), 0u);
}

TEST(Port, Version) {
  char buf[80];
  // No length is passed, so the buffer must be large enough for the whole text.
  get_version(buf);
  EXPECT_EQ(std::string(buf), std::string("Velmor ") + VELMOR_VERSION);
}

}  // namespace
