// Mappings: the observable order of keys(), growth, the size limit, key
// identity, deletion, union, composition, match_path, the callback workers,
// and statistics back at their start after every test.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "container_test_util.h"
#include "values/buffer.h"
#include "values/mapping_internal.h"

using namespace ctest;

namespace {

using Mappings = Limits;

mapping_t *int_mapping(std::initializer_list<int32_t> keys) {
  mapping_t *m = allocate_mapping(0);
  for (int32_t k : keys) {
    svalue key = num(k);
    *find_for_insert(m, &key, false) = make_number(k * 10);
  }
  return m;
}

std::vector<int32_t> keys_of(const mapping_t *m) {
  array_t *k = mapping_indices(m);
  std::vector<int32_t> out = int_items(k);
  free_array(k);
  return out;
}

const svalue *lookup_int(const mapping_t *m, int32_t k) {
  svalue key = num(k);
  return find_in_mapping(m, &key);
}

}  // namespace

TEST_F(Mappings, KeysOrderOfSmallIntMappings) {
  // Eight chains, index (key >> 4) & 7; new nodes first in their chain,
  // chains visited from the highest down.
  const struct {
    std::initializer_list<int32_t> inserted;
    std::vector<int32_t> keys;
  } cases[] = {
      {{1, 2, 3}, {3, 2, 1}},
      {{16, 32, 48, 1}, {48, 32, 16, 1}},
      {{16, 1, 17}, {17, 16, 1}},
      {{1, -16}, {-16, 1}},        // -16 >> 4 is -1: the highest chain
      {{130, 2, 18}, {18, 2, 130}},  // 130 >> 4 = 8 lands in chain 0
      // The sixth newly filled chain doubles the table (budget 8 * 0.8 = 6):
      // 128 moves from chain 0 to chain 8, ahead of everything.
      {{0, 128, 16, 32, 48, 64, 80}, {128, 80, 64, 48, 32, 16, 0}},
  };
  for (const auto &c : cases) {
    mapping_t *m = int_mapping(c.inserted);
    EXPECT_EQ(keys_of(m), c.keys);
    array_t *v = mapping_values(m);
    for (uint32_t i = 0; i < v->size; i++) EXPECT_EQ(v->item[i].u.number, c.keys[i] * 10);
    free_array(v);
    free_mapping(m);
  }
  mapping_t *grown = int_mapping({0, 128, 16, 32, 48, 64, 80});
  EXPECT_EQ(grown->mask, 15u);
  free_mapping(grown);

  // A copy (here the union with an empty mapping) rebuilds each chain
  // reversed.
  mapping_t *m = int_mapping({1, 2, 3});
  mapping_t *empty = allocate_mapping(0);
  mapping_t *u = add_mapping(m, empty);
  EXPECT_EQ(keys_of(u), (std::vector<int32_t>{1, 2, 3}));
  free_mapping(u);
  free_mapping(empty);
  free_mapping(m);
}

TEST_F(Mappings, StringKeysAndKindsOfKeys) {
  mapping_t *m = allocate_mapping(0);
  svalue k = mstr("name");
  *find_for_insert(m, &k, false) = make_number(1);
  EXPECT_EQ(k.subtype, STRING_SHARED);  // the caller's key was made shared
  free_svalue(&k);
  svalue c = cstr("name");
  EXPECT_EQ(find_in_mapping(m, &c)->u.number, 1);
  free_svalue(&c);
  EXPECT_EQ(find_string_in_mapping(m, "name")->u.number, 1);
  EXPECT_TRUE(is_undefined(find_string_in_mapping(m, "no-such-text-anywhere")));

  // 0 and 0.0 are one key; an int never matches a float whose bit pattern
  // equals it (0x3F800000 is 1.0f), nor 1 the float 1.0.
  svalue zero = num(0), zero_f = real(0.0f), one_f = real(1.0f), pattern = num(0x3F800000), one = num(1);
  *find_for_insert(m, &zero, false) = make_number(100);
  EXPECT_EQ(find_in_mapping(m, &zero_f)->u.number, 100);
  *find_for_insert(m, &one_f, false) = make_number(200);
  EXPECT_TRUE(is_undefined(find_in_mapping(m, &pattern)));
  EXPECT_TRUE(is_undefined(find_in_mapping(m, &one)));
  *find_for_insert(m, &pattern, false) = make_number(300);
  EXPECT_EQ(find_in_mapping(m, &one_f)->u.number, 200);
  EXPECT_EQ(m->count, 4u);

  // An absent key reads as the undefined zero.
  svalue absent = num(12345);
  EXPECT_TRUE(is_undefined(find_in_mapping(m, &absent)));
  free_mapping(m);
}

TEST_F(Mappings, AnIntNeverMatchesARecordKeyOfTheSameBits) {
  // An int whose payload holds the very bits of a record's address, and
  // that lands in the same chain as that record's key, is still another key,
  // whichever of the two is stored first.
  int32_t objects_at_start = tot_alloc_object;
  const struct {
    const char *kind;
    std::function<svalue(int)> make;
  } kinds[] = {
      {"string", [](int i) { return sstr(("same-bits-" + std::to_string(i)).c_str()); }},
      {"array", [](int i) { return arr_value(ints({i})); }},
      {"object", [](int) { return object_value(false); }},
      {"buffer",
       [](int) {
         svalue v{};
         v.type = T_BUFFER;
         v.u.buf = allocate_buffer(1);
         return v;
       }},
  };
  auto release = [](svalue *v) {
    if (v->type == T_OBJECT) v->u.ob->flags |= O_DESTRUCTED;
    free_svalue(v);
  };
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.kind);
    mapping_t *record_first = allocate_mapping(0), *int_first = allocate_mapping(0);
    ASSERT_EQ(record_first->mask, int_first->mask);
    // Records are made until one shares its chain with its own bits as an int.
    std::vector<svalue> made;
    svalue key{}, as_int{};
    for (int i = 0; i < 1000; i++) {
      made.push_back(k.make(i));
      key = made.back();
      as_int = make_number(0);
      as_int.u.bits = key.u.bits;
      if ((mapping_key_hash(&key) & record_first->mask) == (mapping_key_hash(&as_int) & record_first->mask)) break;
    }
    ASSERT_EQ(mapping_key_hash(&key) & record_first->mask, mapping_key_hash(&as_int) & record_first->mask);

    *find_for_insert(record_first, &key, false) = make_number(1);
    EXPECT_TRUE(is_undefined(find_in_mapping(record_first, &as_int)));
    *find_for_insert(record_first, &as_int, false) = make_number(2);
    EXPECT_EQ(record_first->count, 2u);
    EXPECT_EQ(find_in_mapping(record_first, &key)->u.number, 1);
    EXPECT_EQ(find_in_mapping(record_first, &as_int)->u.number, 2);
    mapping_delete(record_first, &as_int);
    EXPECT_EQ(record_first->count, 1u);
    EXPECT_EQ(find_in_mapping(record_first, &key)->u.number, 1);

    *find_for_insert(int_first, &as_int, false) = make_number(3);
    EXPECT_TRUE(is_undefined(find_in_mapping(int_first, &key)));
    mapping_delete(int_first, &key);
    EXPECT_EQ(int_first->count, 1u);
    EXPECT_EQ(find_in_mapping(int_first, &as_int)->u.number, 3);

    free_mapping(record_first);
    free_mapping(int_first);
    for (svalue &v : made) release(&v);
  }
  EXPECT_EQ(tot_alloc_object, objects_at_start);
  EXPECT_EQ(findstring("same-bits-0"), nullptr);
}

TEST_F(Mappings, GrowsPastThirtyTwoThousandChains) {
  config_int[CFG_MAX_MAPPING_SIZE] = 200000;
  mapping_t *m = allocate_mapping(0);
  char text[32];
  for (int i = 0; i < 100000; i++) {
    snprintf(text, sizeof text, "key%d", i);
    *insert_in_mapping(m, text) = make_number(i);
  }
  EXPECT_EQ(m->count, 100000u);
  EXPECT_GT(m->mask + 1, 32768u);
  EXPECT_EQ(total_mapping_nodes - nodes_at_start, 100000);
  for (int i = 0; i < 100000; i += 997) {
    snprintf(text, sizeof text, "key%d", i);
    EXPECT_EQ(find_string_in_mapping(m, text)->u.number, i) << text;
  }
  uint32_t listed = 0;
  for_each_mapping_node(m, [&](mapping_node_t *) { listed++; });
  EXPECT_EQ(listed, 100000u);
  free_mapping(m);
  EXPECT_EQ(findstring("key5"), nullptr);  // every key reference went back
}

TEST_F(Mappings, AddressKeysAtAnyStrideReachEveryChain) {
  // Blocks of one size lie at a fixed stride.  The table grows only when
  // most of its chains are in use, so keys that can reach only some chains
  // would keep it small and its chains long.
  constexpr uint32_t chains = 1024;
  for (uintptr_t stride : {16u, 32u, 48u, 64u, 256u, 4096u, 65536u}) {
    std::vector<bool> used(chains);
    uint32_t reached = 0;
    for (uintptr_t i = 0; i < chains; i++) {
      svalue key{};
      key.type = T_ARRAY;
      key.u.ptr = reinterpret_cast<void *>(uintptr_t{0x7f3a12340000} + i * stride);
      uint32_t c = mapping_key_hash(&key) & (chains - 1);
      if (!used[c]) reached++;
      used[c] = true;
    }
    // Random keys would reach about 63% (1 - 1/e) of the chains.
    EXPECT_GT(reached, chains / 2) << "stride " << stride;
  }
}

TEST_F(Mappings, SizeLimit) {
  config_int[CFG_MAX_MAPPING_SIZE] = 3;
  mapping_t *m = int_mapping({1, 2, 3});
  svalue four = num(4), two = num(2);
  EXPECT_EQ(error_of([&] { find_for_insert(m, &four, false); }), "*Mapping exceeded maximum allowed size of 3.\n");
  EXPECT_EQ(m->count, 3u);
  *find_for_insert(m, &two, true) = make_number(-2);  // existing keys still take values
  EXPECT_EQ(lookup_int(m, 2)->u.number, -2);

  // An aggregate over the limit is released before the error.
  svalue pairs[] = {num(1), num(1), num(2), num(2), num(3), num(3), num(4), num(4)};
  EXPECT_EQ(error_of([&] { load_mapping_from_aggregate(pairs, 8); }),
            "*Mapping exceeded maximum allowed size of 3.\n");
  // A union over the limit releases its partial copy.
  mapping_t *other = allocate_mapping(0);
  svalue nine = num(9);
  *find_for_insert(other, &nine, false) = make_number(9);
  EXPECT_EQ(error_of([&] { add_mapping(m, other); }), "*Mapping exceeded maximum allowed size of 3.\n");
  free_mapping(other);
  free_mapping(m);
}

TEST_F(Mappings, DeleteAggregateUnionAndComposition) {
  mapping_t *m = int_mapping({1, 2, 17});
  uint32_t unfilled = m->unfilled;
  svalue key = num(17);
  mapping_delete(m, &key);  // chain 1 becomes empty again
  EXPECT_EQ(m->unfilled, unfilled + 1);
  key = num(99);
  mapping_delete(m, &key);  // absent: nothing happens
  EXPECT_EQ(keys_of(m), (std::vector<int32_t>{2, 1}));
  // The efun takes the mapping and the key off the stack and leaves nothing.
  push_mapping(m);
  push_number(2);
  call_efun("map_delete", 2);
  EXPECT_EQ(keys_of(m), (std::vector<int32_t>{1}));
  free_mapping(m);

  svalue pairs[] = {num(1), num(10), num(1), num(20)};
  m = load_mapping_from_aggregate(pairs, 4);
  EXPECT_EQ(m->count, 1u);
  EXPECT_EQ(lookup_int(m, 1)->u.number, 20);
  free_mapping(m);

  // The union keeps the right operand's value, whichever is larger.
  svalue small_pairs[] = {num(1), num(1)};
  svalue large_pairs[] = {num(1), num(2), num(3), num(3)};
  mapping_t *small = load_mapping_from_aggregate(small_pairs, 2);
  mapping_t *large = load_mapping_from_aggregate(large_pairs, 4);
  mapping_t *u = add_mapping(small, large);
  EXPECT_EQ(lookup_int(u, 1)->u.number, 2);
  EXPECT_EQ(u->count, 2u);
  free_mapping(u);
  u = add_mapping(large, small);
  EXPECT_EQ(lookup_int(u, 1)->u.number, 1);
  free_mapping(u);
  absorb_mapping(large, small);
  EXPECT_EQ(lookup_int(large, 1)->u.number, 1);
  free_mapping(small);
  free_mapping(large);

  svalue left_pairs[] = {num(10), num(1), num(20), num(2)};
  svalue right_pairs[] = {num(1), num(100)};
  mapping_t *left = load_mapping_from_aggregate(left_pairs, 4);
  mapping_t *right = load_mapping_from_aggregate(right_pairs, 2);
  mapping_t *comp = compose_mapping(left, right, true);
  EXPECT_EQ(keys_of(comp), (std::vector<int32_t>{10}));
  EXPECT_EQ(lookup_int(comp, 10)->u.number, 100);
  EXPECT_EQ(left->count, 2u);  // the copy left the operand alone
  free_mapping(comp);
  EXPECT_EQ(compose_mapping(left, right, false), left);
  EXPECT_EQ(left->count, 1u);
  free_mapping(left);
  free_mapping(right);
}

TEST_F(Mappings, MatchPath) {
  mapping_t *m = allocate_mapping(0);
  *insert_in_mapping(m, "/") = make_number(1);
  *insert_in_mapping(m, "/a/") = make_number(2);
  *insert_in_mapping(m, "/a/b/c") = make_number(3);
  const struct {
    const char *path;
    int want;  // -1: undefined
  } cases[] = {{"/a/b", 2}, {"/b", 1}, {"/a//b/c", 3}, {"//a", 1}, {"a/b", -1}, {"", -1}, {"/a", 1}};
  for (const auto &c : cases) {
    const svalue *v = match_path(m, c.path, strlen(c.path));
    if (c.want < 0)
      EXPECT_TRUE(is_undefined(v)) << c.path;
    else
      EXPECT_EQ(v->u.number, c.want) << c.path;
  }
  // The efun copies the value before its arguments go.
  push_refed_mapping(m);
  push_constant_string("/a/x");
  call_efun("match_path", 2);
  EXPECT_EQ(sp->u.number, 2);
  pop_stack();
}

TEST_F(Mappings, CallbackWorkers) {
  array_t *a = ints({11, 2, 13});
  test_callback digits([](svalue *args, int, svalue *out) {
    *out = make_number(args[0].u.number >= 10 ? 2 : 1);
    return true;
  });
  mapping_t *u = unique_mapping(a, digits.cb());
  const svalue *two = lookup_int(u, 2), *one = lookup_int(u, 1);
  ASSERT_EQ(two->type, T_ARRAY);
  EXPECT_EQ(int_items(two->u.arr), (std::vector<int32_t>{13, 11}));
  EXPECT_EQ(int_items(one->u.arr), (std::vector<int32_t>{2}));
  EXPECT_EQ(two->extra, 0u);
  free_mapping(u);
  test_callback none([](svalue *, int, svalue *) { return false; });
  u = unique_mapping(a, none.cb());
  EXPECT_EQ(u->count, 0u);
  free_mapping(u);
  free_array(a);

  mapping_t *m = int_mapping({1, 2, 3, 4});
  test_callback doubled([](svalue *args, int, svalue *out) {
    *out = make_number(args[1].u.number * 2);
    return true;
  });
  mapping_t *r = map_mapping(m, doubled.cb());
  EXPECT_EQ(lookup_int(r, 3)->u.number, 60);
  EXPECT_EQ(lookup_int(m, 3)->u.number, 30);
  free_mapping(r);

  // filter works on a snapshot: a callback that deletes entries of the
  // mapping being filtered cannot trip the walk.
  struct ctx_t {
    mapping_t *m;
  } ctx{m};
  test_callback even_and_delete([&ctx](svalue *args, int, svalue *out) {
    svalue k = args[0];
    mapping_delete(ctx.m, &k);
    *out = make_number(args[0].u.number % 2 == 0);
    return true;
  });
  r = filter_mapping(m, even_and_delete.cb());
  EXPECT_EQ(m->count, 0u);
  EXPECT_EQ(r->count, 2u);
  EXPECT_EQ(lookup_int(r, 4)->u.number, 40);
  free_mapping(r);
  free_mapping(m);

  m = int_mapping({1, 2});
  test_callback fails([](svalue *, int, svalue *) -> bool { error("boom\n"); });
  EXPECT_EQ(error_of([&] { map_mapping(m, fails.cb()); }), "*boom\n");
  EXPECT_EQ(error_of([&] { filter_mapping(m, fails.cb()); }), "*boom\n");
  free_mapping(m);
}

TEST_F(Mappings, Efuns) {
  push_number(-5);
  call_efun("allocate_mapping", 1);
  ASSERT_EQ(sp->type, T_MAPPING);
  EXPECT_EQ(sp->u.map->mask, 7u);
  mapping_t *m = sp->u.map;
  svalue k = cstr("x");
  *find_for_insert(m, &k, false) = make_number(1);
  free_svalue(&k);
  push_mapping(m);
  call_efun("keys", 1);
  EXPECT_EQ(str_items(sp->u.arr), (std::vector<std::string>{"x"}));
  pop_stack();
  push_mapping(m);
  call_efun("values", 1);
  EXPECT_EQ(int_items(sp->u.arr), (std::vector<int32_t>{1}));
  pop_stack();
  call_efun("sizeof", 1);
  EXPECT_EQ(sp->u.number, 1);
  pop_stack();
}

TEST_F(Mappings, ReclaimDropsDestructedKeys) {
  int32_t objects_at_start = tot_alloc_object;
  mapping_t *m = int_mapping({1, 2});
  svalue dead = object_value(true);
  *find_for_insert(m, &dead, false) = make_number(3);
  free_svalue(&dead);  // the mapping's key holds the last reference
  EXPECT_EQ(m->count, 3u);
  gc_mapping(m);
  EXPECT_EQ(m->count, 2u);
  EXPECT_EQ(tot_alloc_object, objects_at_start);
  EXPECT_EQ(keys_of(m), (std::vector<int32_t>{2, 1}));
  free_mapping(m);
}

TEST_F(Mappings, ResultBuildersOwnWhatTheyStore) {
  int32_t objects_at_start = tot_alloc_object;
  mapping_t *m = allocate_mapping(0);
  add_mapping_pair(m, "n", 5);
  add_mapping_string(m, "s", "text");
  add_mapping_malloced_string(m, "ms", int_string_copy("own"));
  char *shared = make_shared_string("shared-value");
  add_mapping_shared_string(m, "ss", shared);
  array_t *a = ints({1});
  add_mapping_array(m, "a", a);
  svalue ob = object_value(true);
  add_mapping_object(m, "o", ob.u.ob);
  add_mapping_pair(m, "n", 6);  // an existing key gets the new value
  EXPECT_EQ(m->count, 6u);
  EXPECT_EQ(find_string_in_mapping(m, "n")->u.number, 6);
  EXPECT_STREQ(find_string_in_mapping(m, "ms")->u.string, "own");
  EXPECT_EQ(COUNTED_REFS(shared), 2u);
  EXPECT_EQ(a->ref, 2u);
  EXPECT_EQ(ob.u.ob->ref, 2u);
  free_string(shared);
  free_array(a);
  free_svalue(&ob);
  free_mapping(m);
  EXPECT_EQ(findstring("shared-value"), nullptr);
  EXPECT_EQ(tot_alloc_object, objects_at_start);
}

TEST_F(Mappings, NotANumberKeysNeverMatch) {
  // A NaN equals nothing, itself included: every insertion is a new entry,
  // and grouping by NaN gives one group per element.
  mapping_t *m = allocate_mapping(0);
  svalue nan = real(std::nanf(""));
  *find_for_insert(m, &nan, false) = make_number(1);
  *find_for_insert(m, &nan, false) = make_number(2);
  EXPECT_EQ(m->count, 2u);
  EXPECT_TRUE(is_undefined(find_in_mapping(m, &nan)));
  free_mapping(m);

  array_t *a = ints({1, 2});
  test_callback to_nan([](svalue *, int, svalue *out) {
    *out = make_real(std::nanf(""));
    return true;
  });
  m = unique_mapping(a, to_nan.cb());
  EXPECT_EQ(m->count, 2u);
  for_each_mapping_node(m, [](mapping_node_t *n) { EXPECT_EQ(n->value.u.arr->size, 1u); });
  free_mapping(m);
  free_array(a);
}
