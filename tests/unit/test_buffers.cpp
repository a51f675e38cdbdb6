// Buffers and classes: the static empty buffer, the size limit, byte reads
// and writes (through the efuns, as Marl code sees them), CRC-32, and class
// records.
#include "container_test_util.h"
#include "values/buffer.h"
#include "values/class.h"

using namespace ctest;

using Buffers = Limits;

namespace {

// The reference made by allocate_buffer passes to the stack slot, so popping the slot releases the
// buffer. Code that looks at the buffer after an efun has consumed it must first take a reference
// of its own.
void push_new_buffer(int64_t n) { push_refed_buffer(allocate_buffer(n)); }

}  // namespace

TEST_F(Buffers, AllocationLimits) {
  // Compared by address: size 0 gives the one shared static buffer, not a new block.
  EXPECT_EQ(allocate_buffer(0), &null_buf);
  EXPECT_EQ(error_of([] { allocate_buffer(-1); }), "*Illegal buffer size.\n");
  // The limit is inclusive: one byte more is refused here, while exactly max_buffer_size is
  // allocated below and is zeroed up to its last byte.
  EXPECT_EQ(error_of([&] { allocate_buffer(max_buffer_size + 1); }), "*Illegal buffer size.\n");
  buffer_t *b = allocate_buffer(max_buffer_size);
  EXPECT_EQ(b->size, static_cast<uint32_t>(max_buffer_size));
  EXPECT_EQ(b->item[max_buffer_size - 1], 0);
  free_buffer(b);

  // The empty buffer is handed out and released without being counted.
  push_number(0);
  call_efun("allocate_buffer", 1);
  EXPECT_EQ(sp->u.buf, &null_buf);
  push_buffer(&null_buf);
  pop_stack();
  pop_stack();
  free_buffer(&null_buf);
  EXPECT_EQ(null_buf.ref, 0u);
}

TEST_F(Buffers, WriteAndReadThroughTheEfuns) {
  // write_buffer(buf, start, source) returns 1, or 0 when it does not fit.
  const struct {
    int size, start;
    // Integers go in as four bytes, highest first. A negative start counts from the end: -2 in ten
    // bytes is index 8, so "xy" fills 8 and 9, while -4 in three bytes lies before the start. A
    // source that does not fit leaves the buffer untouched: "xy" at 2 of 3 does not even write the
    // 'x'.
    svalue source;
    int ok;
    std::vector<int> bytes;
  } writes[] = {
      {4, 0, num(0x01020304), 1, {1, 2, 3, 4}},
      {4, 1, num(0x01020304), 0, {0, 0, 0, 0}},
      {10, -2, cstr("xy"), 1, {0, 0, 0, 0, 0, 0, 0, 0, 'x', 'y'}},
      {3, -4, cstr("x"), 0, {0, 0, 0}},
      {3, 2, cstr("xy"), 0, {0, 0, 0}},
  };
  for (const auto &w : writes) {
    push_new_buffer(w.size);
    // The efun consumes its arguments, so this extra reference keeps the buffer alive until its
    // bytes have been compared.
    buffer_t *b = ref_buffer(sp->u.buf);
    push_number(w.start);
    push_svalue(&w.source);
    call_efun("write_buffer", 3);
    EXPECT_EQ(sp->u.number, w.ok) << w.size << " at " << w.start;
    pop_stack();
    std::vector<int> got(b->item, b->item + b->size);
    EXPECT_EQ(got, w.bytes) << w.size << " at " << w.start;
    free_buffer(b);
  }

  // A buffer source is copied byte for byte.
  buffer_t *src = allocate_buffer(2);
  src->item[0] = 7;
  src->item[1] = 8;
  buffer_t *dst = allocate_buffer(3);
  push_buffer(dst);
  push_number(1);
  // src gives up its only reference here; dst was pushed with a second one, so it can still be
  // read and freed below.
  push_refed_buffer(src);
  call_efun("write_buffer", 3);
  EXPECT_EQ(sp->u.number, 1);
  pop_stack();
  EXPECT_EQ(dst->item[2], 8);
  push_buffer(dst);
  push_number(0);
  push_refed_mapping(allocate_mapping(0));
  EXPECT_EQ(efun_error("write_buffer", 3),
            "*Bad argument 3 to write_buffer()\nExpected: int or string or buffer Got: ([ ]).\n");
  free_buffer(dst);

  // read_buffer stops at the first NUL byte; out-of-range reads give 0.
  buffer_t *b = allocate_buffer(5);
  const unsigned char bytes[] = {'A', 0, 'B', 'C', 'D'};
  write_buffer(b, 0, bytes, 5);
  const struct {
    // Only the first nargs arguments are pushed. Start -2 is index 3, and the length 9 is cut to
    // the two bytes left, giving "CD"; start 5 is already past the end.
    int nargs, start, len;
    const char *want;  // null: the number 0
  } reads[] = {
      {1, 0, 0, "A"}, {2, 2, 0, "BCD"}, {3, 2, 2, "BC"}, {3, -2, 9, "CD"},
      {2, 5, 0, nullptr}, {2, -6, 0, nullptr}, {3, 0, -1, nullptr},
  };
  for (const auto &r : reads) {
    push_buffer(b);
    if (r.nargs > 1) push_number(r.start);
    if (r.nargs > 2) push_number(r.len);
    call_efun("read_buffer", r.nargs);
    if (r.want) {
      // Stops before a number could be read as a string pointer.
      ASSERT_EQ(sp->type, T_STRING) << r.start << "," << r.len;
      EXPECT_STREQ(sp->u.string, r.want);
    } else {
      EXPECT_EQ(sp->type, T_INT);
      EXPECT_EQ(sp->u.number, 0);
    }
    pop_stack();
  }
  free_buffer(b);
}

TEST_F(Buffers, Crc32IsTheComplementOfTheStandardValue) {
  const struct {
    const char *text;
    uint32_t standard;
  } cases[] = {{"123456789", 0xCBF43926u}, {"abc", 0x352441C2u}, {"", 0x00000000u}};
  for (const auto &c : cases) {
    push_constant_string(c.text);
    call_efun("crc32", 1);
    // The standard value of "" is 0, so the efun must give 0xFFFFFFFF; the cast drops the sign
    // before comparing.
    EXPECT_EQ(static_cast<uint32_t>(sp->u.number), ~c.standard) << c.text;
    pop_stack();
  }
  push_constant_string("abc");
  call_efun("crc32", 1);
  // The complement of 0x352441C2 is 0xCADBBE3D, which is -891568579 as a signed 32-bit number.
  EXPECT_EQ(sp->u.number, -891568579);
  pop_stack();

  buffer_t *b = allocate_buffer(3);
  write_buffer(b, 0, reinterpret_cast<const unsigned char *>("abc"), 3);
  push_refed_buffer(b);
  call_efun("crc32", 1);
  EXPECT_EQ(sp->u.number, -891568579);
  pop_stack();
  push_number(1);
  EXPECT_EQ(efun_error("crc32", 1), "*Bad argument 1 to crc32()\nExpected: string or buffer Got: 1.\n");
}

TEST_F(Buffers, Classes) {
  class_t *c = allocate_class(3, false);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(c->item[i].type, T_INT);
  push_refed_class(c);
  call_efun("sizeof", 1);
  EXPECT_EQ(sp->u.number, 3);
  pop_stack();

  // Members from the stack: the top value becomes the last member.
  push_number(1);
  push_malloced_string(int_string_copy("m"));
  push_refed_array(ints({5}));
  // Where the stack stood before the three pushes; allocate_class must take all three values off
  // again.
  svalue *before = sp - 3;
  c = allocate_class(3, true);
  EXPECT_EQ(sp, before);
  EXPECT_EQ(c->item[0].u.number, 1);
  EXPECT_STREQ(c->item[1].u.string, "m");
  EXPECT_EQ(c->item[2].u.arr->item[0].u.number, 5);
  svalue v{};
  v.type = T_CLASS;
  // The hand-made svalue owns a second reference, so free_svalue must bring the count back to 1
  // without freeing the class.
  v.u.cls = ref_class(c);
  free_svalue(&v);
  EXPECT_EQ(c->ref, 1u);
  free_class(c);  // releases the members: the array count is checked on tear-down

  c = allocate_class_by_size(0);
  EXPECT_EQ(c->size, 0u);
  free_class(c);
}
