// Bit strings: six bits per character, the configured limit, and the
// errors of each efun.
#include <gtest/gtest.h>

#include "driver/config.h"
#include "efun_call.h"

using namespace efun_test;

namespace {

class BitEfuns : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = config_int[CFG_MAX_BITFIELD_BITS];
    config_int[CFG_MAX_BITFIELD_BITS] = 1200;
  }
  void TearDown() override { config_int[CFG_MAX_BITFIELD_BITS] = saved_; }
  int saved_ = 0;
};

}  // namespace

TEST_F(BitEfuns, SetAndTestAcrossCharacters) {
  EXPECT_EQ(str("set_bit", {"", 7}), " \"");  // a space, then code 34
  EXPECT_EQ(num("test_bit", {" \"", 7}), 1);
  EXPECT_EQ(num("test_bit", {" \"", 6}), 0);
  EXPECT_EQ(num("next_bit", {" \"", 0}), 7);
  // Bits 5 and 6 sit on either side of a character boundary.
  EXPECT_EQ(str("set_bit", {str("set_bit", {"", 5}), 6}), "@!");
  EXPECT_EQ(str("set_bit", {"@!", 0}), "A!");
  EXPECT_EQ(str("set_bit", {"A", 12}), "A !");  // extended with spaces
  EXPECT_EQ(str("clear_bit", {"@!", 5}), " !");
  EXPECT_EQ(str("clear_bit", {"@!", 6}), "@ ");
  EXPECT_EQ(str("clear_bit", {"@!", 600}), "@!");  // beyond the end: unchanged
  EXPECT_EQ(str("set_bit", {"", 1200}).size(), 201u);  // the maximum itself is allowed
}

TEST_F(BitEfuns, TestBitBeyondTheEndAndNegative) {
  EXPECT_EQ(num("test_bit", {"@", 5}), 1);
  EXPECT_EQ(num("test_bit", {"@", 6}), 0);
  EXPECT_EQ(num("test_bit", {"@", 5000}), 0);
  EXPECT_EQ(num("test_bit", {"@", -6}), 0);  // a character before the start: beyond the end
  EXPECT_EQ(num("test_bit", {"", -1}), 0);
  EXPECT_EQ(err("test_bit", {"@", -1}), "Bad argument 2 (negative) to test_bit().\n");
}

TEST_F(BitEfuns, NextBit) {
  const struct {
    const char *s;
    int after, want;
  } cases[] = {
      {"@!", 0, 5},  {"@!", 5, 6}, {"@!", 6, -1}, {"!", 0, 0},     {"!", -7, 0},
      {"!", 1, -1},  {"", 0, -1},  {" !", 100, -1}, {"   \"", 3, 19}, {"\x5f", 2, 3},
  };
  for (const auto &c : cases) EXPECT_EQ(num("next_bit", {c.s, c.after}), c.want) << c.s << " " << c.after;
}

TEST_F(BitEfuns, Errors) {
  EXPECT_EQ(err("set_bit", {"", 1201}), "set_bit() bit requested: 1201 > maximum bits: 1200\n");
  EXPECT_EQ(err("clear_bit", {"", 1201}), "clear_bit() bit requested : 1201 > maximum bits: 1200\n");
  EXPECT_EQ(err("set_bit", {"", -1}), "Bad argument 2 (negative) to set_bit().\n");
  EXPECT_EQ(err("clear_bit", {"", -1}), "Bad argument 2 (negative) to clear_bit().\n");
  EXPECT_EQ(err("set_bit", {"  \x7f", 12}), "Illegal bit pattern in set_bit character 2\n");
  EXPECT_EQ(err("set_bit", {"\x1f", 0}), "Illegal bit pattern in set_bit character 0\n");
  EXPECT_EQ(err("clear_bit", {" \xe0", 6}), "Illegal bit pattern in clear_bit character 1\n");
  // Only the character that holds the bit is checked.
  EXPECT_EQ(str("set_bit", {"\x7f ", 6}), "\x7f!");
}
