// Efuns that take or return arrays and mappings: terminal_colour, localtime,
// copy, and to_int of a buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "driver/config.h"
#include "efuns/efun_table.h"
#include "efun_call.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/class.h"
#include "values/mapping.h"

using namespace efun_test;

namespace {

// A value holding a new reference to a record; the test drops it with
// free_svalue when done.
svalue value_of(array_t *a) {
  // The count is not raised here: the value takes over the reference passed in. A test that needs
  // the record afterwards passes ref_array(...) and later frees its own reference too.
  svalue v{};
  v.type = T_ARRAY;
  v.u.arr = a;
  return v;
}
svalue value_of(mapping_t *m) {
  svalue v{};
  v.type = T_MAPPING;
  v.u.map = m;
  return v;
}
svalue value_of(class_t *c) {
  svalue v{};
  v.type = T_CLASS;
  v.u.cls = c;
  return v;
}
svalue value_of(buffer_t *b) {
  svalue v{};
  v.type = T_BUFFER;
  v.u.buf = b;
  return v;
}

// Limits as a world configures them; efun names for argument errors.
class ContainerEfuns : public ::testing::Test {
 protected:
  void SetUp() override {
    init_efun_table();
    // These limits are globals shared by the whole test process, so they are saved here and put
    // back in TearDown.
    saved_array_ = max_array_size;
    saved_buffer_ = max_buffer_size;
    saved_mapping_ = config_int[CFG_MAX_MAPPING_SIZE];
    max_array_size = 1000;
    max_buffer_size = 1000;
    config_int[CFG_MAX_MAPPING_SIZE] = 1000;
  }
  void TearDown() override {
    max_array_size = saved_array_;
    max_buffer_size = saved_buffer_;
    config_int[CFG_MAX_MAPPING_SIZE] = saved_mapping_;
  }
  int saved_array_ = 0, saved_buffer_ = 0, saved_mapping_ = 0;
};

// Holds the only reference to the code mapping and frees it at the end of the test, so results
// built from it should be released or compared before then.
struct colour_codes {
  svalue v;
  colour_codes() {
    mapping_t *m = allocate_mapping(4);
    add_mapping_string(m, "RED", "<r>");
    add_mapping_string(m, "RESET", "<x>");
    add_mapping_pair(m, "NUM", 5);  // not a string value: stays as it is
    v = value_of(m);
  }
  ~colour_codes() { free_svalue(&v); }
};

}  // namespace

TEST_F(ContainerEfuns, TerminalColourCodesAndPlainText) {
  colour_codes codes;
  EXPECT_EQ(str("terminal_colour", {"%^RED%^hi%^RESET%^", codes.v}), "<r>hi<x>");
  // BLUE has no entry and NUM has no string value, so both words stay as plain text and only the
  // %^ markers disappear.
  EXPECT_EQ(str("terminal_colour", {"%^BLUE%^hi%^NUM%^", codes.v}), "BLUEhiNUM");
  // No marker and no wrapping: the argument itself.
  outcome o = run("terminal_colour", {shared("plain text"), codes.v});
  // Comparing pointers, not text, shows that the shared string itself came back.
  EXPECT_EQ(o.v.u.string, findstring("plain text"));
  o.release();
}

TEST_F(ContainerEfuns, TerminalColourWrapAndIndentArguments) {
  colour_codes codes;
  // In the first row "aaa bbb" would take 7 columns of the 6 allowed, so the line breaks there,
  // the space is dropped and the indent of 2 starts the next line. For a width of 4 the replaced
  // indents, -1 and 3, both become 4 - 2 = 2.
  const struct {
    const char *in;
    int wrap, indent;
    const char *out;
  } cases[] = {
      {"aaa bbb ccc", 6, 2, "aaa\n  bbb\n  ccc"},
      {"aaa bbb ccc", 0, 5, "aaa bbb ccc"},     // no wrapping for 0...
      {"aaa bbb ccc", -4, 0, "aaa bbb ccc"},    // ...or below, and no negative indent
      {"aaa bbb ccc", -1, -7, "aaa bbb ccc"},
      {"abc", 1, 0, "ab\nc"},                   // a width of 1 counts as 2
      {"ab cd", 4, 1, "ab\n cd"},
      {"ab cd", 4, -1, "ab\n  cd"},  // a negative indent becomes wrap - 2
      {"ab cd", 4, 3, "ab\n  cd"},   // so does one of wrap - 1 or more
      {"ab\ncd", 10, 3, "ab\n   cd"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str("terminal_colour", {c.in, codes.v, c.wrap, c.indent}), c.out) << c.in << " " << c.wrap;
  // With the fourth argument left out, the wrapped line starts without an indent.
  EXPECT_EQ(str("terminal_colour", {"abc def", codes.v, 4}), "abc\ndef");
  EXPECT_EQ(err("terminal_colour", {"abc", codes.v, 4, "x"}),
            "Bad argument 4 to terminal_colour()\nExpected: int Got: \"x\".\n");
}

TEST_F(ContainerEfuns, LocaltimeTenFields) {
  // The expected fields hold only for a fixed zone, and tzset makes the C library read the changed
  // variable.
  setenv("TZ", "UTC", 1);
  tzset();
  outcome o = run("localtime", {86400 * 365 + 3661});  // 1971-01-01 01:01:01, a Friday
  ASSERT_EQ(o.v.type, T_ARRAY);
  array_t *a = o.v.u.arr;
  ASSERT_EQ(a->size, 10u);
  // Seconds, minutes and hours come first, then the day of the month. The month counts from 0 but
  // the year is written in full, and Friday is 5 because Sunday is 0.
  const int want[] = {1, 1, 1, 1, 0, 1971, 5, 0, 0};
  for (int i = 0; i < 9; i++) EXPECT_EQ(a->item[i].u.number, want[i]) << i;
  EXPECT_EQ(text_of(a->item[9]), "UTC");
  o.release();
}

TEST_F(ContainerEfuns, CopyDeepCopiesContainersAndSharesTheRest) {
  array_t *inner = allocate_array(2);
  inner->item[0] = make_number(7);
  array_t *outer = allocate_array(3);
  // The same inner array goes in twice, each time with a reference of its own; the test keeps the
  // original one and frees it last.
  outer->item[0] = value_of(ref_array(inner));
  outer->item[1] = value_of(ref_array(inner));
  push_constant_string("s");  // just to have a string element
  // Lowering sp without freeing moves the string value into the array, which now owns it.
  outer->item[2] = *sp--;
  svalue top = value_of(outer);
  outcome o = run("copy", {top});
  ASSERT_EQ(o.v.type, T_ARRAY);
  array_t *c = o.v.u.arr;
  ASSERT_NE(c, outer);
  ASSERT_EQ(c->size, 3u);
  EXPECT_NE(c->item[0].u.arr, inner);
  EXPECT_NE(c->item[0].u.arr, c->item[1].u.arr);  // reached twice, copied twice
  EXPECT_EQ(c->item[0].u.arr->item[0].u.number, 7);
  EXPECT_EQ(c->item[2].u.const_string, outer->item[2].u.const_string);
  o.release();
  // Frees the outer array and with it two references to inner, leaving the one that the next line
  // drops.
  free_svalue(&top);
  free_array(inner);
}

TEST_F(ContainerEfuns, CopyMappingKeysAreSharedValuesCopied) {
  array_t *key = allocate_array(1);
  array_t *val = allocate_array(1);
  mapping_t *m = allocate_mapping(2);
  svalue k = value_of(key);
  *find_for_insert(m, &k, false) = value_of(ref_array(val));
  add_mapping_pair(m, "n", 3);
  svalue mv = value_of(m);
  outcome o = run("copy", {mv});
  ASSERT_EQ(o.v.type, T_MAPPING);
  mapping_t *c = o.v.u.map;
  EXPECT_NE(c, m);
  EXPECT_EQ(c->count, 2u);
  const svalue *copied = find_in_mapping(c, &k);  // the same key record
  ASSERT_EQ(copied->type, T_ARRAY);
  EXPECT_NE(copied->u.arr, val);
  EXPECT_EQ(find_string_in_mapping(c, "n")->u.number, 3);
  o.release();
  free_svalue(&mv);
  free_array(key);
  // Only an added reference to val went into the mapping, so the test's own is still to be freed.
  free_array(val);
}

TEST_F(ContainerEfuns, CopyNestingLimit) {
  // 25 nested arrays copy; 26 raise.
  for (int depth : {25, 26}) {
    array_t *a = allocate_array(1);
    // The innermost array already exists, so the loop starts at 1: a depth of 25 adds 24 wrappers.
    // Each wrapper takes over the reference to the one inside, so freeing the outermost releases
    // the whole chain.
    for (int i = 1; i < depth; i++) {
      array_t *up = allocate_array(1);
      up->item[0] = value_of(a);
      a = up;
    }
    svalue v = value_of(a);
    outcome o = run("copy", {v});
    if (depth == 25) {
      EXPECT_FALSE(o.raised) << o.error;
      o.release();
    } else {
      EXPECT_EQ(o.error, "Mappings, arrays and/or classes nested too deep (25) for copy()\n");
    }
    // The argument still belongs to the test after an error, so it is freed for both depths.
    free_svalue(&v);
  }
}

TEST_F(ContainerEfuns, CopyClassesAndScalars) {
  class_t *k = allocate_class_by_size(2);
  k->item[0] = make_number(4);
  svalue kv = value_of(k);
  outcome o = run("copy", {kv});
  ASSERT_EQ(o.v.type, T_CLASS);
  EXPECT_NE(o.v.u.cls, k);
  EXPECT_EQ(o.v.u.cls->size, 2u);
  EXPECT_EQ(o.v.u.cls->item[0].u.number, 4);
  o.release();
  free_svalue(&kv);
  EXPECT_EQ(num("copy", {5}), 5);
  EXPECT_EQ(str("copy", {"text"}), "text");
  outcome u = run("copy", {const0u});
  // Being undefined is a mark on the number 0, and the copy must carry it over instead of
  // returning a plain 0.
  EXPECT_TRUE(is_undefined(&u.v));
}

TEST_F(ContainerEfuns, ToIntBuffers) {
  buffer_t *b = allocate_buffer(5);
  const unsigned char bytes[] = {0x80, 0x00, 0x01, 0x02, 0xff};
  write_buffer(b, 0, bytes, 5);
  svalue bv = value_of(b);
  // The first four bytes are read with the highest first, and the fifth, 0xff, has no effect. The
  // top bit is set, so the expected int is negative.
  EXPECT_EQ(num("to_int", {bv}), static_cast<int>(0x80000102u));
  free_svalue(&bv);
  buffer_t *small = allocate_buffer(3);
  svalue sv = value_of(small);
  // Three bytes are too few for the four read above; the result is 0 and not an error.
  EXPECT_EQ(num("to_int", {sv}), 0);
  free_svalue(&sv);
}
