// Shared and malloc'd strings, the hash, and the output buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "driver/xalloc.h"
#include "values/outbuf.h"
#include "values/stack.h"
#include "values/stralloc.h"

TEST(Hash, KnownValuesAndPermutation) {
  EXPECT_EQ(whashstr("", 20), 0u);
  // "a": h1 = T[97] = 56, h2 = 98.
  EXPECT_EQ(whashstr("a", 20), 56u * 256 + 98);
  // "ab": h1 = T[56 ^ 98] = T[90] = 17, h2 = T[98 ^ 98] = T[0] = 1.
  EXPECT_EQ(whashstr("ab", 20), 17u * 256 + 1);
  // Only the first maxn characters count.
  EXPECT_EQ(whashstr("abcdefghijklmnopqrstXYZ", 20), whashstr("abcdefghijklmnopqrstuvw", 20));
  EXPECT_NE(whashstr("abcdefghijklmnopqrsX", 20), whashstr("abcdefghijklmnopqrsY", 20));
}

TEST(SharedStrings, SharingCountsAndRemoval) {
  int distinct = num_distinct_strings;
  char *a = make_shared_string("velmor-shared-test");
  char *b = make_shared_string("velmor-shared-test");
  EXPECT_EQ(a, b);
  EXPECT_EQ(COUNTED_REFS(a), 2u);
  EXPECT_EQ(num_distinct_strings, distinct + 1);
  int before = allocd_strings;
  EXPECT_EQ(findstring("velmor-shared-test"), a);
  EXPECT_EQ(COUNTED_REFS(a), 2u);  // findstring adds no reference
  EXPECT_EQ(allocd_strings, before);
  free_string(a);
  EXPECT_EQ(findstring("velmor-shared-test"), a);
  free_string(b);
  EXPECT_EQ(findstring("velmor-shared-test"), nullptr);
  EXPECT_EQ(num_distinct_strings, distinct);
}

TEST(SharedStrings, LongCommonPrefixesStayApart) {
  // Same first 20 characters: same chain, different strings.
  char *a = make_shared_string("abcdefghijklmnopqrst-one");
  char *b = make_shared_string("abcdefghijklmnopqrst-two");
  EXPECT_NE(a, b);
  EXPECT_STREQ(a, "abcdefghijklmnopqrst-one");
  EXPECT_EQ(findstring("abcdefghijklmnopqrst-two"), b);
  free_string(a);
  free_string(b);
  // Same length, first and last characters, one chain: only the middle
  // tells them apart.
  char *c = make_shared_string("abcdefghijklmnopqrst-1-x");
  char *d = make_shared_string("abcdefghijklmnopqrst-2-x");
  EXPECT_NE(c, d);
  EXPECT_EQ(findstring("abcdefghijklmnopqrst-1-x"), c);
  EXPECT_EQ(findstring("abcdefghijklmnopqrst-2-x"), d);
  EXPECT_EQ(findstring("abcdefghijklmnopqrst-3-x"), nullptr);
  free_string(c);
  free_string(d);
}

TEST(SharedStrings, EmptyTextIsSharedLikeAnyOther) {
  char *a = make_shared_string("");
  char *b = make_shared_string("");
  EXPECT_EQ(a, b);
  EXPECT_EQ(COUNTED_STRLEN(a), 0u);
  free_string(a);
  free_string(b);
}

TEST(SharedStrings, PermanentStringIsNeverFreed) {
  char *p = make_shared_string("velmor-permanent");
  make_string_permanent(p);
  ref_string(p);
  free_string(p);
  free_string(p);
  free_string(p);
  EXPECT_EQ(findstring("velmor-permanent"), p);
  EXPECT_EQ(COUNTED_REFS(p), 0u);
}

TEST(SharedStrings, CountsAreWideEnoughForManyReferences) {
  // 70,000 references must not wrap a count into "permanent" or into a free.
  char *s = make_shared_string("velmor-many-refs");
  for (int i = 0; i < 70000; i++) ref_string(s);
  EXPECT_EQ(COUNTED_REFS(s), 70001u);
  for (int i = 0; i < 70000; i++) free_string(s);
  EXPECT_EQ(COUNTED_REFS(s), 1u);
  free_string(s);
  EXPECT_EQ(findstring("velmor-many-refs"), nullptr);
}

TEST(SharedStrings, CutToMaximumLength) {
  int32_t saved = max_string_length;
  max_string_length = 5;
  char *s = make_shared_string("abcdefgh");
  EXPECT_STREQ(s, "abcde");
  char *m = int_string_copy("abcdefgh");
  EXPECT_STREQ(m, "abcde");
  max_string_length = saved;
  free_string(s);
  free_malloced_string(m);
}

TEST(MallocStrings, LengthAtAndAbove65535) {
  for (size_t len : {size_t{65534}, size_t{65535}, size_t{70000}}) {
    std::string text(len, 'x');
    int bytes = bytes_distinct_strings;
    char *s = int_string_copy(text.c_str());
    EXPECT_EQ(COUNTED_STRLEN(s), len);
    // Reports count a long string as its 16-bit size field did: 65536 bytes.
    EXPECT_EQ(bytes_distinct_strings - bytes, len >= 65535 ? 65536 : static_cast<int>(len) + 1);
    free_malloced_string(s);
    EXPECT_EQ(bytes_distinct_strings, bytes);
  }
}

TEST(MallocStrings, UnlinkGivesPrivateCopy) {
  char *s = int_string_copy("hello");
  ref_string(s);
  char *p = int_string_unlink(s);
  EXPECT_NE(p, s);
  EXPECT_STREQ(p, "hello");
  EXPECT_EQ(COUNTED_REFS(s), 1u);
  EXPECT_EQ(COUNTED_REFS(p), 1u);
  free_malloced_string(s);
  free_malloced_string(p);
}

TEST(MallocStrings, ExtendKeepsTextCountersAndRoom) {
  int32_t bytes = bytes_distinct_strings, asked = allocd_bytes;
  char *s = int_string_copy("ab");
  std::string want = "ab";
  // Appends one at a time (mostly in place, now and then moving), then a
  // cut to a short length: the text survives every step, the block always
  // holds the length and its NUL, and the counters follow the length.
  for (int i = 0; i < 3000; i++) {
    size_t len = COUNTED_STRLEN(s);
    s = extend_string(s, len + 1);
    s[len] = static_cast<char>('a' + i % 26);
    s[len + 1] = '\0';
    want += static_cast<char>('a' + i % 26);
    ASSERT_GE(xalloc_usable_size(STR_HEADER(s)), sizeof(string_header) + len + 2);
  }
  EXPECT_EQ(std::string(s), want);
  EXPECT_EQ(bytes_distinct_strings, bytes + static_cast<int32_t>(want.size()) + 1);
  s = extend_string(s, 5);
  s[5] = '\0';
  EXPECT_STREQ(s, "ababc");
  EXPECT_EQ(COUNTED_STRLEN(s), 5u);
  EXPECT_EQ(allocd_bytes, asked + 6);
  // The block of a string cut short is given back down to its length.
  EXPECT_LT(xalloc_usable_size(STR_HEADER(s)), 64u + sizeof(string_header) + 6);
  free_malloced_string(s);
  EXPECT_EQ(bytes_distinct_strings, bytes);
}

TEST(StringValues, UnlinkEveryKind) {
  svalue v{};
  v.type = T_STRING;
  v.subtype = STRING_CONSTANT;
  v.u.const_string = "const";
  unlink_string_svalue(&v);
  EXPECT_EQ(v.subtype, STRING_MALLOC);
  EXPECT_STREQ(v.u.string, "const");
  free_svalue(&v);

  v.subtype = STRING_SHARED;
  v.u.string = make_shared_string("velmor-unlink");
  unlink_string_svalue(&v);
  EXPECT_EQ(v.subtype, STRING_MALLOC);
  EXPECT_EQ(findstring("velmor-unlink"), nullptr);
  free_svalue(&v);
}

TEST(Outbuf, GrowthCapAndPush) {
  outbuffer_t ob;
  outbuf_zero(&ob);
  outbuf_add(&ob, "abc");
  EXPECT_EQ(COUNTED_STRLEN(ob.buffer), 3u);  // the first piece is exact
  outbuf_addv(&ob, "%d-%s", 42, "x");
  EXPECT_STREQ(ob.buffer, "abc42-x");
  std::string big(70000, 'y');
  outbuf_add(&ob, big.c_str());
  EXPECT_EQ(ob.real_size, 65535);
  outbuf_addchar(&ob, 'z');
  EXPECT_EQ(ob.real_size, 65535);
  outbuf_push(&ob);
  EXPECT_EQ(sp->type, T_STRING);
  EXPECT_EQ(svalue_strlen(sp), 65535u);
  EXPECT_EQ(std::memcmp(sp->u.string, "abc42-xyyy", 10), 0);
  pop_stack();

  outbuffer_t empty;
  outbuf_zero(&empty);
  outbuf_push(&empty);
  EXPECT_EQ(sp->subtype, STRING_CONSTANT);
  EXPECT_STREQ(sp->u.const_string, "");
  pop_stack();
}

TEST(Outbuf, FormattedPieceLongerThanTheAreaIsCut) {
  outbuffer_t ob;
  outbuf_zero(&ob);
  std::string big(20000, 'q');
  outbuf_addv(&ob, "%s", big.c_str());
  EXPECT_EQ(ob.real_size, 10239);
  outbuf_free(&ob);
}

TEST(StringStatus, VerbosityLevels) {
  outbuffer_t ob;
  outbuf_zero(&ob);
  int total = add_string_status(&ob, -1);
  EXPECT_EQ(ob.real_size, 0);
  EXPECT_EQ(total, bytes_distinct_strings + overhead_bytes);
  add_string_status(&ob, 0);
  EXPECT_EQ(std::strncmp(ob.buffer, "All strings:\t\t\t", 15), 0);
  outbuf_free(&ob);
  add_string_status(&ob, 1);
  EXPECT_NE(std::strstr(ob.buffer, "Total asked for\t\t\t"), nullptr);
  EXPECT_NE(std::strstr(ob.buffer, "Average search length:"), nullptr);
  outbuf_free(&ob);
}
