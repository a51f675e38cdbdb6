// Ranges on strings, buffers and arrays (the clamping rules, counting from
// the end, the errors) and the switch lookup on hand-built tables: direct,
// sorted integers with a range, a dense sub-range, strings by id.
#include <sys/resource.h>

#include <climits>
#include <cstring>

#include "compiler/string_ids.h"
#include "interpreter/instrs.h"
#include "operator_test_util.h"

using namespace optest;

namespace {

using Ranges = OperatorTest;
using Switch = OperatorTest;

constexpr int NN = 0x00, RN = 0x10, NR = 0x01, RR = 0x11;

std::string range(int code, svalue start, svalue end, svalue container) {
  svalue *base = sp;
  *push_slot() = start;
  *push_slot() = end;
  *push_slot() = container;
  return run_on_stack(base, [code] { f_range(code); });
}

std::string extract(int from_end, svalue start, svalue container) {
  svalue *base = sp;
  *push_slot() = start;
  *push_slot() = container;
  return run_on_stack(base, [from_end] { f_extract_range(from_end); });
}

}  // namespace

TEST_F(Ranges, Strings) {
  const struct {
    int code;
    int32_t s, e;
    std::string expected;
  } cases[] = {
      {NN, 0, 1, "\"ab\""},
      {NN, 1, 2, "\"bc\""},
      {NN, 1, 100, "\"bc\""},      // past the end: the rest
      {NN, -5, 0, "\"a\""},        // a negative start counts as 0
      {NN, 5, 6, "\"\""},          // start past the end
      {NN, 3, 5, "\"\""},          // start at the length
      {NN, 2, 1, "\"\""},          // end before start
      {NN, 0, -1, "\"\""},
      {RN, 2, 2, "\"bc\""},        // positions from the end: size - index
      {RR, 1, 1, "\"c\""},
      {NR, 0, 2, "\"ab\""},
      {RR, 5, 3, "\"a\""},         // -2 clamps to 0
      {RN, 0, 10, "\"\""},         // [<0..] starts at the length
      {NN, INT_MIN, INT_MAX, "\"abc\""},
      {RR, INT_MIN, INT_MIN, "\"\""},  // size - INT_MIN does not overflow
  };
  for (const auto &c : cases)
    EXPECT_EQ(range(c.code, num(c.s), num(c.e), mstr("abc")), c.expected)
        << std::hex << c.code << std::dec << " " << c.s << ".." << c.e;

  EXPECT_EQ(extract(0, num(1), cstr("abc")), "\"bc\"");
  EXPECT_EQ(extract(1, num(2), sstr("abc")), "\"bc\"");
  EXPECT_EQ(extract(0, num(-1), cstr("abc")), "\"abc\"");
  EXPECT_EQ(extract(0, num(3), cstr("abc")), "\"\"");
  EXPECT_EQ(extract(1, num(0), cstr("abc")), "\"\"");
}

TEST_F(Ranges, TheRestIsCutToTheMaximumStringLength) {
  int32_t saved = max_string_length;
  max_string_length = 3;
  EXPECT_EQ(range(NN, num(1), num(10), cstr("abcdef")), "\"bcd\"");
  EXPECT_EQ(extract(0, num(0), cstr("abcdef")), "\"abc\"");
  max_string_length = saved;
}

TEST_F(Ranges, BuffersAndArrays) {
  EXPECT_EQ(range(NN, num(1), num(2), buf_value({1, 2, 3})), "<b:2,3>");
  EXPECT_EQ(range(NN, num(-1), num(9), buf_value({1, 2, 3})), "<b:1,2,3>");
  EXPECT_EQ(range(NN, num(2), num(1), buf_value({1, 2, 3})), "<b:>");
  EXPECT_EQ(range(RR, num(2), num(1), buf_value({1, 2, 3})), "<b:2,3>");
  EXPECT_EQ(extract(1, num(1), buf_value({1, 2, 3})), "<b:3>");
  EXPECT_EQ(extract(0, num(3), buf_value({1, 2, 3})), "<b:>");

  EXPECT_EQ(range(NN, num(1), num(1), arr(ints({1, 2, 3}))), "({2})");
  EXPECT_EQ(range(NR, num(0), num(2), arr(ints({1, 2, 3}))), "({1,2})");
  EXPECT_EQ(range(NN, num(5), num(6), arr(ints({1, 2, 3}))), "({})");
  EXPECT_EQ(range(NN, num(-3), num(INT_MAX), arr(ints({1, 2, 3}))), "({1,2,3})");
  EXPECT_EQ(extract(1, num(2), arr(ints({1, 2, 3}))), "({2,3})");
  // A slice of an array someone else holds leaves that array alone.
  array_t *held = ints({1, 2, 3});
  EXPECT_EQ(range(NN, num(0), num(0), arr(ref_array(held))), "({1})");
  svalue h = arr(held);
  EXPECT_EQ(show(&h), "({1,2,3})");
  free_array(held);
}

TEST_F(Ranges, Errors) {
  EXPECT_EQ(range(NN, cstr("a"), num(1), cstr("abc")), "*Start of range [ .. ] interval must be a number.\n");
  EXPECT_EQ(range(NN, num(0), real(1), cstr("abc")), "*End of range [ .. ] interval must be a number.\n");
  EXPECT_EQ(range(NN, num(0), num(1), num(7)), "*Bad argument to [ .. ] range operator.\n");
  EXPECT_EQ(range(RR, num(0), num(1), imap({})), "*Bad argument to [ .. ] range operator.\n");
  EXPECT_EQ(extract(0, real(0), cstr("abc")), "*Start of range [ .. ] interval must be a number.\n");
  EXPECT_EQ(extract(1, num(0), class_value()), "*Bad argument to [ .. ] range operator.\n");
}

// ---- switch ----

namespace {

// A code block with the table at TABLE; case addresses are small numbers.
constexpr uint16_t TABLE = 16;
constexpr uint16_t DEFAULT = 999;

struct code_block {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(TABLE, 0);

  void u16(uint32_t v) {
    bytes.push_back(static_cast<unsigned char>(v));
    bytes.push_back(static_cast<unsigned char>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void entry(uint32_t key, uint16_t address) {
    u32(key);
    u16(address);
  }
  uint16_t end() const { return static_cast<uint16_t>(bytes.size()); }
};

// Runs the switch on `v` (its reference moves to the stack); the text of
// the address reached, "default", or the error.
std::string run_switch(const code_block &code, uint8_t type, uint16_t end, svalue v) {
  svalue *base = sp;
  *push_slot() = v;
  uint32_t target = 0;
  std::string err = run_on_stack(base, [&] { target = do_switch(code.bytes.data(), type, TABLE, end, DEFAULT); });
  if (err != "<none>") return err;
  return target == DEFAULT ? "default" : std::to_string(target);
}

}  // namespace

TEST_F(Switch, DirectTable) {
  code_block code;
  code.u16(100);  // 5
  code.u16(0);    // 6: no case
  code.u16(120);  // 7
  code.u32(static_cast<uint32_t>(5));
  const struct {
    svalue v;
    std::string expected;
  } cases[] = {
      {num(5), "100"}, {num(6), "default"}, {num(7), "120"}, {num(4), "default"},
      {num(8), "default"}, {num(INT_MIN), "default"},
      {cstr("a"), "*Bad argument 1 to switch\nExpected: int Got: \"a\".\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(run_switch(code, SWITCH_DIRECT, code.end(), c.v), c.expected) << show(&c.v);

  code_block negative;  // a minimum below zero
  negative.u16(200);
  negative.u16(210);
  negative.u32(static_cast<uint32_t>(-1));
  EXPECT_EQ(run_switch(negative, SWITCH_DIRECT, negative.end(), num(-1)), "200");
  EXPECT_EQ(run_switch(negative, SWITCH_DIRECT, negative.end(), num(0)), "210");
}

TEST_F(Switch, SortedIntegersWithARange) {
  code_block code;
  code.entry(static_cast<uint32_t>(-5), 200);
  code.entry(1, 1);  // case 1..3
  code.entry(3, 210);
  code.entry(10, 220);
  code.entry(12, 230);
  const struct {
    int32_t v;
    std::string expected;
  } cases[] = {
      {-5, "200"}, {1, "210"}, {2, "210"}, {3, "210"}, {10, "220"}, {12, "230"},
      {-6, "default"}, {0, "default"}, {4, "default"}, {11, "default"}, {13, "default"},
      {INT_MAX, "default"}, {INT_MIN, "default"},
  };
  // Five entries: the search starts at entry 3 (k = 2) and probes past the end.
  for (const auto &c : cases) EXPECT_EQ(run_switch(code, 0xF2, code.end(), num(c.v)), c.expected) << c.v;
  EXPECT_EQ(run_switch(code, 0xF2, code.end(), cstr("x")), "*Bad argument 1 to switch\nExpected: int Got: \"x\".\n");

  // The type byte decides where the search starts: with k = 0 only the
  // first entry can be reached.
  EXPECT_EQ(run_switch(code, 0xF0, code.end(), num(-5)), "200");
  EXPECT_EQ(run_switch(code, 0xF0, code.end(), num(10)), "default");
}

TEST_F(Switch, DenseSubRange) {
  code_block code;
  code.entry(0, 300);
  code.entry(10, TABLE + 4 * 6);  // 10..13: addresses in the table after the entries
  code.entry(13, 0);
  code.entry(20, 310);
  code.u16(400);  // 10
  code.u16(410);  // 11
  code.u16(0);    // 12: no case
  code.u16(420);  // 13
  uint16_t end = TABLE + 4 * 6;
  const struct {
    int32_t v;
    std::string expected;
  } cases[] = {
      {0, "300"}, {10, "400"}, {11, "410"}, {12, "default"}, {13, "420"}, {20, "310"},
      {9, "default"}, {14, "default"}, {-1, "default"}, {21, "default"},
  };
  for (const auto &c : cases) EXPECT_EQ(run_switch(code, 0xF2, end, num(c.v)), c.expected) << c.v;
}

TEST_F(Switch, StringsById) {
  uint32_t north = string_id_acquire_text("north");
  uint32_t south = string_id_acquire_text("south");
  std::vector<std::pair<uint32_t, uint16_t>> labels = {{0, 500}, {north, 510}, {south, 520}};
  std::sort(labels.begin(), labels.end());
  code_block code;
  for (auto [key, address] : labels) code.entry(key, address);
  uint8_t type = 0x1F;  // three entries: k = 1
  char *west = make_shared_string("west");  // shared, but no label and no id
  const struct {
    svalue v;
    std::string expected;
  } cases[] = {
      {sstr("north"), "510"},
      {mstr("south"), "520"},  // not shared itself: found through the table
      {cstr("south"), "520"},
      {cstr("a text nobody shared"), "default"},
      {sstr("west"), "default"},
      {num(0), "500"},
      {undefined_zero(), "500"},
      {num(1), "*Bad argument 1 to switch\nExpected: string Got: 1.\n"},
      {empty_arr(), "*Bad argument 1 to switch\nExpected: string Got: "},
  };
  for (const auto &c : cases) EXPECT_TEXT(c.expected, run_switch(code, type, code.end(), c.v)) << show(&c.v);
  free_string(west);
  string_id_release(north);
  string_id_release(south);
}

TEST_F(Switch, AnUnsupportedFormatIsFatal) {
  code_block code;
  code.entry(1, 100);
  push_number(1);
  auto run = [&] {
    rlimit no_core{0, 0};  // the abort need not leave a core image
    setrlimit(RLIMIT_CORE, &no_core);
    do_switch(code.bytes.data(), 0xFF, TABLE, code.end(), DEFAULT);
  };
  EXPECT_DEATH(run(), "unsupported switch table format\\.\n");
  pop_stack();
}
