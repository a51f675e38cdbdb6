// Maths efuns and their messages; time, ctime and random.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "efun_call.h"

using namespace efun_test;

extern int current_time;

TEST(MathEfuns, ResultsInSinglePrecision) {
  const struct {
    const char *efun;
    double x, want;
  } cases[] = {
      {"sin", 0.0, 0.0},    {"cos", 0.0, 1.0},     {"tan", 0.5, std::tan(0.5f)},
      {"asin", 1.0, std::asin(1.0)}, {"acos", -1.0, std::acos(-1.0)}, {"atan", 1.0, std::atan(1.0)},
      {"sqrt", 2.0, std::sqrt(2.0)}, {"sqrt", 0.0, 0.0}, {"log", 1.0, 0.0},
      {"exp", 1.0, std::exp(1.0)}, {"floor", -2.5, -3.0}, {"ceil", 2.1, 3.0},
      {"floor", 7.0, 7.0},  {"ceil", -0.5, -0.0},
  };
  // The expected value is narrowed to float before an exact comparison, so a result must match to
  // the last bit of single precision. Since -0.0 equals 0.0, the row for ceil of -0.5 accepts
  // either sign of zero.
  for (const auto &c : cases) EXPECT_EQ(real(c.efun, {c.x}), static_cast<float>(c.want)) << c.efun << " " << c.x;
  EXPECT_EQ(real("pow", {2.0, 10.0}), 1024.0f);
  EXPECT_EQ(real("pow", {2.0, -1.0}), 0.5f);
  EXPECT_EQ(real("pow", {9.0, 0.5}), 3.0f);
}

TEST(MathEfuns, DomainMessages) {
  const struct {
    const char *efun;
    double x;
    const char *message;
  } cases[] = {
      {"asin", -1.5, "math: asin(x) with (x < -1.0)\n"}, {"asin", 1.5, "math: asin(x) with (x > 1.0)\n"},
      {"acos", -1.5, "math: acos(x) with (x < -1.0)\n"}, {"acos", 1.01, "math: acos(x) with (x > 1.0)\n"},
      {"sqrt", -1.0, "math: sqrt(x) with (x < 0.0)\n"},  {"log", 0.0, "math: log(x) with (x <= 0.0)\n"},
      {"log", -3.0, "math: log(x) with (x <= 0.0)\n"},
  };
  // The limits themselves are legal except for log: sqrt takes 0.0 in the test above, while log
  // rejects it.
  for (const auto &c : cases) EXPECT_EQ(err(c.efun, {c.x}), c.message) << c.efun << " " << c.x;
}

TEST(TimeEfuns, TimeIsTheDriverClock) {
  int saved = current_time;
  current_time = 123456789;
  EXPECT_EQ(num("time", {}), 123456789);
  // A failed EXPECT does not leave the test, so the shared clock is restored even on a mismatch.
  current_time = saved;
}

TEST(TimeEfuns, CtimeWithoutNewline) {
  // ctime depends on the local zone; fixing it makes the expected texts hold on any machine. The
  // setting outlasts this test.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(str("ctime", {0}), "Thu Jan  1 00:00:00 1970");
  EXPECT_EQ(str("ctime", {2147483647}), "Tue Jan 19 03:14:07 2038");
  EXPECT_EQ(str("ctime", {-1}), "Wed Dec 31 23:59:59 1969");
}

TEST(TimeEfuns, RandomRange) {
  for (int i = 0; i < 50; i++) EXPECT_EQ(num("random", {1}), 0);
  EXPECT_EQ(num("random", {0}), 0);
  EXPECT_EQ(num("random", {-5}), 0);
  bool seen[10] = {};
  for (int i = 0; i < 500; i++) {
    int r = num("random", {10});
    // These are ASSERTs because r indexes seen next; a value outside 0 to 9 must end the test
    // first.
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 10);
    seen[r] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
}
