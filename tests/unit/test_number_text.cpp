// Integer texts written digit by digit: the same bytes as printf's.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "values/number_text.h"

namespace {

// Produces the reference text. The letter at index 1 of the format picks the cast, so each format
// must be a bare two-character conversion: n = -1 gives "-1" under %d but "ffffffff" under %x.
std::string printf_text(const char *format, long long n) {
  char buf[32];
  if (format[1] == 'd')
    std::snprintf(buf, sizeof buf, format, static_cast<int32_t>(n));
  else
    std::snprintf(buf, sizeof buf, format, static_cast<uint32_t>(n));
  return buf;
}

// Edges of every digit count and base, then a spread of the whole range.
std::vector<int32_t> sample_numbers() {
  std::vector<int32_t> v = {0,       1,        -1,         7,          8,         9,        10,
                            15,      16,       99,         100,        255,       256,      4095,
                            65535,   65536,    999999999,  1000000000, INT_MAX,   INT_MAX - 1,
                            INT_MIN, INT_MIN + 1, -9,      -10,        -100,      -65536,   01777777};
  uint32_t x = 12345;
  for (int i = 0; i < 2000; i++) {
    // The unsigned product wraps modulo 2^32 by definition, and the fixed seed gives the same
    // sequence on each run.
    x = x * 1103515245u + 12345u;
    v.push_back(static_cast<int32_t>(x));
    // Shifting by 0 to 30 bits yields numbers of varied length; at i = 30 just two bits remain, so
    // 0 to 3. The modulus keeps the count below 32, where a shift would be undefined.
    v.push_back(static_cast<int32_t>(x >> (i % 31)));
  }
  return v;
}

}  // namespace

TEST(NumberText, SameBytesAsPrintf) {
  for (int32_t n : sample_numbers()) {
    char buf[NUMBER_DIGITS_SIZE];
    uint32_t u = static_cast<uint32_t>(n);
    size_t len = decimal_text(buf, n);
    EXPECT_EQ(std::string(buf, len), printf_text("%d", n)) << n;
    // The returned length excludes the terminator, which must still be written.
    EXPECT_EQ(buf[len], '\0');
    len = unsigned_text(buf, u, 10);
    EXPECT_EQ(std::string(buf, len), printf_text("%u", n)) << n;
    len = unsigned_text(buf, u, 8);
    EXPECT_EQ(std::string(buf, len), printf_text("%o", n)) << n;
    EXPECT_EQ(buf[len], '\0');
    len = unsigned_text(buf, u, 16);
    EXPECT_EQ(std::string(buf, len), printf_text("%x", n)) << n;
    len = unsigned_text(buf, u, 16, true);
    EXPECT_EQ(std::string(buf, len), printf_text("%X", n)) << n;
  }
}

TEST(NumberText, LongestTextsFitTheBuffer) {
  char buf[NUMBER_DIGITS_SIZE];
  EXPECT_EQ(decimal_text(buf, INT_MIN), 11u);
  EXPECT_STREQ(buf, "-2147483648");
  // Ten groups of three bits plus two leftover bits make eleven octal digits: a 3, then ten 7s.
  EXPECT_EQ(unsigned_text(buf, UINT32_MAX, 8), 11u);
  EXPECT_STREQ(buf, "37777777777");
}
