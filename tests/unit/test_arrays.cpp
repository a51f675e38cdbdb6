// Arrays: limits, the static empty array, explode/implode edges, set
// operations, the exact sort order, grouping, callbacks, and reference
// counts after every operation.
#include "container_test_util.h"

using namespace ctest;

using Arrays = Limits;

TEST_F(Arrays, AllocationLimitsAndTheEmptyArray) {
  EXPECT_EQ(allocate_array(0), &the_null_array);
  EXPECT_EQ(error_of([] { allocate_array(-1); }), "*Illegal array size.\n");
  EXPECT_EQ(error_of([&] { allocate_array(max_array_size + 1); }), "*Illegal array size.\n");
  EXPECT_EQ(num_arrays, arrays_at_start);

  // The size field is 32-bit: a configured maximum above 65535 holds.
  max_array_size = 100000;
  array_t *big = allocate_array(70000);
  EXPECT_EQ(big->size, 70000u);
  EXPECT_EQ(num_arrays, arrays_at_start + 1);
  EXPECT_EQ(total_array_size - array_bytes_at_start, 12 + 8 * 70000);
  big->item[69999] = make_number(7);
  array_t *both = add_array(big, ints({1, 2}));
  EXPECT_EQ(both->size, 70002u);
  EXPECT_EQ(both->item[69999].u.number, 7);
  EXPECT_EQ(both->item[70001].u.number, 2);
  free_array(both);

  // The empty array is handed out and released without ever being counted.
  push_array(null_array());
  svalue copy;
  assign_svalue_no_free(&copy, sp);
  EXPECT_EQ(the_null_array.ref, 0u);
  free_svalue(&copy);
  pop_stack();
  free_array(null_array());
  EXPECT_EQ(the_null_array.ref, 0u);
  EXPECT_EQ(the_null_array.size, 0u);
}

TEST_F(Arrays, ExplodeEdges) {
  const struct {
    const char *text, *delim;
    int max;
    std::vector<std::string> want;
  } cases[] = {
      {",a,,b,", ",", 100, {"a", "", "b"}},
      {"a,,", ",", 100, {"a", ""}},
      {",,,", ",", 100, {}},
      {"", ",", 100, {}},
      {"", "", 100, {}},
      {"abc", "", 100, {"a", "b", "c"}},
      {"abc", "", 2, {"a", "b"}},
      {"abc", "abcd", 100, {"abc"}},
      {"a--b----c", "--", 100, {"a", "b", "", "c"}},
      {"----a--", "--", 100, {"a"}},
      {"a---b", "--", 100, {"a", "-b"}},
      // More pieces than the maximum: the rest keeps its delimiters.
      {"a,b,c,d", ",", 3, {"a", "b", "c,d"}},
      // Exactly the maximum, ending with a delimiter: a single-character one
      // is cut off, a longer one stays on the last piece.
      {"a,b,", ",", 2, {"a", "b"}},
      {"a--b--", "--", 2, {"a", "b--"}},
      {"a--b", "--", 2, {"a", "b"}},
      {"a--b--c", "--", 2, {"a", "b--c"}},
  };
  for (const auto &c : cases) {
    max_array_size = c.max;
    array_t *a = explode_string(c.text, strlen(c.text), c.delim, strlen(c.delim));
    EXPECT_EQ(str_items(a), c.want) << '"' << c.text << "\" by \"" << c.delim << '"';
    for (uint32_t i = 0; i < a->size; i++) EXPECT_EQ(a->item[i].subtype, STRING_MALLOC);
    free_array(a);
  }
}

TEST_F(Arrays, ExplodeAndImplodeOfManyPieces) {
  // 1,000 words: more than the cutting remembers from the counting.
  for (std::string delim : {",", "--"}) {
    std::vector<std::string> words;
    std::string text;
    for (int i = 0; i < 1000; i++) {
      words.push_back("w" + std::to_string(i));
      text += (i ? delim : "") + words.back();
    }
    for (int max : {2000, 1000, 700, 513, 512, 511, 300}) {
      max_array_size = max;
      std::vector<std::string> want(words.begin(), words.begin() + std::min<size_t>(max, words.size()));
      if (max < 1000) {
        want.back().clear();
        for (int i = max - 1; i < 1000; i++) want.back() += (i > max - 1 ? delim : "") + words[i];
      }
      array_t *a = explode_string(text.data(), text.size(), delim.data(), delim.size());
      EXPECT_EQ(str_items(a), want) << "by \"" << delim << "\", at most " << max;
      char *joined = implode_string(a, delim.data(), delim.size());
      EXPECT_EQ(std::string(joined), text);
      free_malloced_string(joined);
      free_array(a);
    }
  }
}

TEST_F(Arrays, ImplodeWithStringAndFold) {
  array_t *a = make_array({num(1), mstr("a"), num(2), sstr("b")});
  char *s = implode_string(a, "-", 1);
  EXPECT_STREQ(s, "a-b");
  free_malloced_string(s);
  s = implode_string(null_array(), "-", 1);
  EXPECT_STREQ(s, "");
  free_malloced_string(s);
  free_array(a);

  test_callback add([](svalue *args, int, svalue *out) {
    *out = make_number(args[0].u.number + args[1].u.number);
    return true;
  });
  array_t *nums = ints({1, 2, 3});
  push_number(0);  // the result slot
  implode_array(add.cb(), nums, sp, false);
  EXPECT_EQ(sp->u.number, 6);
  *sp = make_number(10);
  implode_array(add.cb(), nums, sp, true);
  EXPECT_EQ(sp->u.number, 16);
  implode_array(add.cb(), null_array(), sp, false);
  EXPECT_EQ(sp->u.number, 0);
  test_callback none([](svalue *, int, svalue *) { return false; });
  implode_array(none.cb(), nums, sp, false);
  EXPECT_EQ(sp->u.number, 0);
  pop_stack();
  free_array(nums);

  // The efun: a third argument with a string delimiter is refused.
  push_array(make_array({mstr("x")}));
  free_array(sp->u.arr);  // the stack keeps the only reference
  push_constant_string(",");
  push_number(1);
  EXPECT_EQ(efun_error("implode", 3),
            "*Third argument to implode() is illegal with implode(array, string)\n");
}

TEST_F(Arrays, MemberArray) {
  array_t *a = make_array({mstr("a"), mstr("b"), sstr("b"), num(1)});
  svalue b = cstr("b");
  EXPECT_EQ(member_array(&b, a, 2), 2);
  EXPECT_EQ(member_array(&b, a, 0), 1);
  svalue one_f = real(1.0f), one = num(1);
  EXPECT_EQ(member_array(&one_f, a, 0), -1);  // types differ
  EXPECT_EQ(member_array(&one, a, 0), 3);
  EXPECT_EQ(member_array(&one, a, 4), -1);
  free_array(a);

  const struct {
    int32_t item, start;
    int want;
  } in_string[] = {{'c', 0, 2}, {'a', 1, -1}, {0, 0, 3}, {'b', 3, -1}};
  for (const auto &c : in_string) {
    push_number(c.item);
    push_constant_string("abc");
    push_number(c.start);
    call_efun("member_array", 3);
    EXPECT_EQ(sp->u.number, c.want) << c.item << " from " << c.start;
    pop_stack();
  }
  push_number('a');
  push_constant_string("abc");
  push_number(4);
  EXPECT_EQ(efun_error("member_array", 3),
            "*Index to start search from in member_array() is > string length.\n");
  push_number('a');
  push_constant_string("abc");
  push_number(-1);
  EXPECT_EQ(efun_error("member_array", 3), "*Bad argument 3 to member_array()\n");
}

TEST_F(Arrays, SubtractAndIntersectByKey) {
  array_t *r = subtract_array(ints({1, 2, 2, 3}), ints({2}));
  EXPECT_EQ(int_items(r), (std::vector<int32_t>{1, 3}));
  free_array(r);
  r = intersect_array(ints({1, 3}), ints({3, 1, 2, 1}));
  EXPECT_EQ(int_items(r), (std::vector<int32_t>{1, 1, 3}));
  free_array(r);

  // Strings compare by text whatever their kind; a float never equals an
  // int; a string the table never saw cannot be in b.
  r = subtract_array(make_array({mstr("x"), mstr("never-shared-text"), num(1), real(2.0f)}),
                     make_array({sstr("x"), real(1.0f), num(2)}));
  ASSERT_EQ(r->size, 3u);
  EXPECT_STREQ(r->item[0].u.string, "never-shared-text");
  EXPECT_EQ(r->item[1].type, T_INT);
  EXPECT_EQ(r->item[2].type, T_FLOAT);
  free_array(r);
  r = intersect_array(make_array({cstr("k"), num(5)}), make_array({mstr("k"), real(5.0f), mstr("k")}));
  EXPECT_EQ(str_items(r), (std::vector<std::string>{"k", "k"}));
  free_array(r);

  // Empty operands; a shared operand is left as it was.
  array_t *kept = ints({4, 5});
  ref_array(kept);
  r = subtract_array(kept, null_array());
  EXPECT_NE(r, kept);
  EXPECT_EQ(kept->ref, 1u);
  free_array(r);
  r = intersect_array(kept, null_array());
  EXPECT_EQ(r, null_array());  // and kept's last reference went with it
}

TEST_F(Arrays, AdditionAndRanges) {
  max_array_size = 4;
  array_t *a = ints({1, 2, 3});
  array_t *b = ints({4, 5});
  EXPECT_EQ(error_of([&] { add_array(a, b); }), "*result of array addition is greater than maximum array size.\n");
  EXPECT_EQ(a->ref, 1u);  // nothing consumed by the refusal
  free_array(b);

  // Adding an array to itself when the operands hold its only references.
  array_t *s = make_array({mstr("p"), num(1)});
  ref_array(s);
  array_t *twice = add_array(s, s);
  ASSERT_EQ(twice->size, 4u);
  EXPECT_EQ(twice->ref, 1u);
  EXPECT_EQ(twice->item[0].u.string, twice->item[2].u.string);
  EXPECT_EQ(COUNTED_REFS(twice->item[0].u.string), 2u);
  free_array(twice);

  // A shared left operand is copied; the right one's elements are moved.
  ref_array(a);
  array_t *sum = add_array(a, ints({9}));
  EXPECT_EQ(int_items(sum), (std::vector<int32_t>{1, 2, 3, 9}));
  EXPECT_EQ(a->ref, 1u);
  free_array(sum);

  array_t *sl = slice_array(ref_array(a), -5, 1);
  EXPECT_EQ(int_items(sl), (std::vector<int32_t>{1, 2}));
  free_array(sl);
  EXPECT_EQ(slice_array(ref_array(a), 2, 1), null_array());
  sl = slice_array(a, 1, 99);  // sole owner: the record is reused
  EXPECT_EQ(int_items(sl), (std::vector<int32_t>{2, 3}));
  free_array(sl);
}

TEST_F(Arrays, BuiltinSortOrderAndErrors) {
  array_t *a = ints({3, 1, 2});
  array_t *r = builtin_sort_array(a, -1);
  EXPECT_EQ(int_items(r), (std::vector<int32_t>{3, 2, 1}));
  free_array(r);
  r = builtin_sort_array(a, 1);
  EXPECT_EQ(int_items(r), (std::vector<int32_t>{1, 2, 3}));
  free_array(r);
  EXPECT_EQ(int_items(a), (std::vector<int32_t>{3, 1, 2}));  // the input is untouched
  free_array(a);

  a = make_array({mstr("pear"), mstr("apple"), mstr("Zebra")});
  r = builtin_sort_array(a, 0);
  EXPECT_EQ(str_items(r), (std::vector<std::string>{"Zebra", "apple", "pear"}));
  free_array(r);
  free_array(a);

  a = make_array({arr_value(ints({2, 0})), arr_value(ints({1, 9}))});
  r = builtin_sort_array(a, 1);
  EXPECT_EQ(r->item[0].u.arr->item[0].u.number, 1);
  free_array(r);
  free_array(a);

  const struct {
    array_t *input;
    const char *message;
  } errors[] = {
      {make_array({num(1), mstr("s")}),
       "*built-in sort_array() can only handle homogeneous arrays of strings/ints/floats/arrays\n"},
      {make_array({arr_value(ints({1})), arr_value(null_array())}),
       "*Illegal to have empty array in array for sort_array()\n"},
      {make_array({arr_value(make_array({arr_value(ints({1}))})), arr_value(make_array({arr_value(ints({2}))}))}),
       "*sort_array() cannot handle arrays of arrays whose 1st elems\naren't strings/ints/floats\n"},
  };
  for (const auto &e : errors) {
    EXPECT_EQ(error_of([&] { builtin_sort_array(e.input, 1); }), e.message);
    free_array(e.input);
  }
}

// Arrays of ints or of strings, whose equal elements cannot be told apart,
// may be sorted another way; the result must be the one of the quicksort
// scheme in both directions, duplicates and all.
TEST_F(Arrays, BuiltinSortOfIntsAndStringsMatchesTheScheme) {
  auto by_scheme = [](array_t *a, int how) {
    std::vector<svalue> v(a->item, a->item + a->size);
    quickSort(v.data(), static_cast<int64_t>(v.size()),
              [](const svalue *x, const svalue *y, void *ctx) {
                int c = sort_array_cmp(x, y);
                return *static_cast<int *>(ctx) >= 0 ? c : -c;
              },
              &how);
    return v;
  };
  auto from_vector = [](const std::vector<svalue> &items) {
    array_t *a = allocate_empty_array(static_cast<int64_t>(items.size()));
    for (size_t i = 0; i < items.size(); i++) a->item[i] = items[i];
    return a;
  };
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int distinct : {1, 3, 1000}) {
    std::vector<svalue> items;
    for (int i = 0; i < 500; i++) items.push_back(num(static_cast<int32_t>(next() % distinct) - distinct / 2));
    array_t *ia = from_vector(items);
    items.clear();
    for (int i = 0; i < 300; i++) items.push_back(mstr(("w" + std::to_string(next() % distinct)).c_str()));
    array_t *sa = from_vector(items);
    for (int how : {1, -1}) {
      array_t *r = builtin_sort_array(ia, how);
      std::vector<svalue> want = by_scheme(ia, how);
      ASSERT_EQ(r->size, want.size());
      for (uint32_t i = 0; i < r->size; i++) EXPECT_EQ(r->item[i].u.number, want[i].u.number) << i;
      free_array(r);
      r = builtin_sort_array(sa, how);
      want = by_scheme(sa, how);
      for (uint32_t i = 0; i < r->size; i++)
        EXPECT_STREQ(r->item[i].u.const_string, want[i].u.const_string) << i;
      free_array(r);
    }
    free_array(ia);
    free_array(sa);
  }
}

TEST_F(Arrays, CallbackSortFollowsTheQuicksortScheme) {
  // Pairs ({ key, tag }) compared by key only: the order of equal keys is
  // the one this quicksort gives (b d c a), not the stable one (b d a c).
  array_t *a = make_array({arr_value(make_array({num(1), mstr("a")})), arr_value(make_array({num(0), mstr("b")})),
                           arr_value(make_array({num(1), mstr("c")})), arr_value(make_array({num(0), mstr("d")}))});
  test_callback by_key([](svalue *args, int, svalue *out) {
    *out = make_number(args[0].u.arr->item[0].u.number - args[1].u.arr->item[0].u.number);
    return true;
  });
  array_t *r = sort_array_by(a, by_key.cb());
  std::string tags;
  for (uint32_t i = 0; i < r->size; i++) tags += r->item[i].u.arr->item[1].u.string;
  EXPECT_EQ(tags, "bdca");
  free_array(r);

  // An error in a comparison frees the copy being sorted.
  test_callback fails([](svalue *, int, svalue *) -> bool { error("cmp failed\n"); });
  EXPECT_EQ(error_of([&] { sort_array_by(a, fails.cb()); }), "*cmp failed\n");
  free_array(a);
}

TEST_F(Arrays, UniqueFilterAndMap) {
  array_t *a = ints({1, 2, 3, 4});
  test_callback mod2([](svalue *args, int, svalue *out) {
    *out = make_number(args[0].u.number % 2);
    return true;
  });
  svalue skip = num(0);
  array_t *g = unique_array(a, mod2.cb(), &skip);
  ASSERT_EQ(g->size, 1u);
  EXPECT_EQ(int_items(g->item[0].u.arr), (std::vector<int32_t>{1, 3}));
  free_array(g);
  skip = num(-1);
  g = unique_array(a, mod2.cb(), &skip);
  ASSERT_EQ(g->size, 2u);
  EXPECT_EQ(int_items(g->item[0].u.arr), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(int_items(g->item[1].u.arr), (std::vector<int32_t>{2, 4}));
  free_array(g);

  // Keys group by value: strings by text, whatever their kind.
  array_t *words = make_array({mstr("x1"), mstr("y"), mstr("x2")});
  test_callback first_char([](svalue *args, int, svalue *out) {
    char text[2] = {args[0].u.string[0], 0};
    *out = mstr(text);
    return true;
  });
  g = unique_array(words, first_char.cb(), &skip);
  ASSERT_EQ(g->size, 2u);
  EXPECT_EQ(str_items(g->item[0].u.arr), (std::vector<std::string>{"x1", "x2"}));
  free_array(g);
  free_array(words);

  array_t *f = filter_array(a, mod2.cb());
  EXPECT_EQ(int_items(f), (std::vector<int32_t>{1, 3}));
  free_array(f);

  test_callback stop_at_3([](svalue *args, int, svalue *out) {
    if (args[0].u.number == 3) return false;
    *out = make_number(args[0].u.number * 10);
    return true;
  });
  array_t *m = map_array(a, stop_at_3.cb());
  EXPECT_EQ(int_items(m), (std::vector<int32_t>{10, 20, 0, 0}));
  free_array(m);

  test_callback fails([](svalue *, int, svalue *) -> bool { error("boom\n"); });
  EXPECT_EQ(error_of([&] { map_array(a, fails.cb()); }), "*boom\n");
  EXPECT_EQ(error_of([&] { filter_array(a, fails.cb()); }), "*boom\n");
  EXPECT_EQ(error_of([&] { unique_array(a, fails.cb(), &skip); }), "*boom\n");
  free_array(a);

  test_callback upper([](svalue *args, int, svalue *out) {
    int c = args[0].u.number;
    *out = make_number(c == 'b' ? 256 : (c >= 'a' && c <= 'z' ? c - 32 : 0));
    return true;
  });
  char *s = map_string("abc!", 4, upper.cb());
  EXPECT_STREQ(s, "AbC!");  // 256 has a low byte of 0: the character stays
  free_malloced_string(s);
}

TEST_F(Arrays, EfunsAllocateSizeofExplode) {
  push_number(3);
  call_efun("allocate", 1);
  ASSERT_EQ(sp->type, T_ARRAY);
  EXPECT_EQ(int_items(sp->u.arr), (std::vector<int32_t>{0, 0, 0}));
  call_efun("sizeof", 1);
  EXPECT_EQ(sp->u.number, 3);
  pop_stack();

  push_constant_string("a b  c");
  push_constant_string(" ");
  call_efun("explode", 2);
  EXPECT_EQ(str_items(sp->u.arr), (std::vector<std::string>{"a", "b", "", "c"}));
  push_constant_string("+");
  call_efun("implode", 2);
  EXPECT_STREQ(sp->u.string, "a+b++c");
  call_efun("sizeof", 1);
  EXPECT_EQ(sp->u.number, 6);
  pop_stack();
  push_number(-1);
  EXPECT_EQ(efun_error("allocate", 1), "*Illegal array size.\n");
}

TEST_F(Arrays, ListBuilderCutsAtTheMaximum) {
  max_array_size = 3;
  array_builder list;
  svalue s = mstr("item");
  for (int i = 0; i < 5; i++) list.add(&s);
  EXPECT_TRUE(list.full());
  EXPECT_EQ(list.size(), 3u);
  array_t *a = list.finish();
  EXPECT_EQ(str_items(a), (std::vector<std::string>{"item", "item", "item"}));
  EXPECT_EQ(COUNTED_REFS(s.u.string), 4u);
  free_array(a);
  free_svalue(&s);
  EXPECT_EQ(array_builder().finish(), null_array());
  {
    array_builder abandoned;  // an error unwinding through releases the copies
    svalue inner = arr_value(ints({1}));
    abandoned.add(&inner);
    free_svalue(&inner);
  }
}

TEST_F(Arrays, DeeplyNestedArraysFreeWithoutRecursion) {
  array_t *outer = allocate_array(1);
  array_t *inner = outer;
  for (int i = 0; i < 200000; i++) {
    array_t *next = allocate_array(1);
    inner->item[0] = arr_value(next);
    inner = next;
  }
  EXPECT_EQ(num_arrays - arrays_at_start, 200001);
  free_array(outer);
}

TEST_F(Arrays, SortArrayEfunBuiltInOrder) {
  push_refed_array(make_array({real(2.5f), real(-1.0f), real(0.0f)}));
  push_number(1);
  call_efun("sort_array", 2);
  ASSERT_EQ(sp->u.arr->size, 3u);
  EXPECT_EQ(sp->u.arr->item[0].u.real, -1.0f);
  EXPECT_EQ(sp->u.arr->item[2].u.real, 2.5f);
  pop_stack();
}

TEST_F(Arrays, DestructedObjectsCountAsZero) {
  int32_t objects_at_start = tot_alloc_object;
  svalue dead = object_value(true);
  object_t *dead_ob = dead.u.ob;

  // check_for_destr releases the reference and leaves 0.
  array_t *a = make_array({num(1), dead});
  dead_ob->ref++;  // a second holder, so the record survives the check
  check_for_destr(a);
  EXPECT_EQ(a->item[1].type, T_INT);
  EXPECT_EQ(dead_ob->ref, 1u);
  free_array(a);

  // Set operations see it as 0 on either side.
  dead_ob->ref++;
  a = subtract_array(make_array({svalue{T_OBJECT, 0, 0, {.ob = dead_ob}}, num(2)}), ints({0}));
  EXPECT_EQ(int_items(a), (std::vector<int32_t>{2}));
  free_array(a);
  dead_ob->ref++;
  a = intersect_array(make_array({svalue{T_OBJECT, 0, 0, {.ob = dead_ob}}}), ints({5, 0}));
  EXPECT_EQ(int_items(a), (std::vector<int32_t>{0}));
  free_array(a);

  // member_array replaces it on the way and then matches 0; implode skips it.
  dead_ob->ref++;
  a = make_array({mstr("x"), svalue{T_OBJECT, 0, 0, {.ob = dead_ob}}, mstr("y")});
  svalue zero = num(0);
  EXPECT_EQ(member_array(&zero, a, 0), 1);
  EXPECT_EQ(a->item[1].type, T_INT);
  char *s = implode_string(a, ",", 1);
  EXPECT_STREQ(s, "x,y");
  free_malloced_string(s);
  free_array(a);

  EXPECT_EQ(dead_ob->ref, 1u);
  free_svalue(&dead);
  EXPECT_EQ(tot_alloc_object, objects_at_start);
}

TEST_F(Arrays, StackOverflowInsideAWorkerLeaksNothing) {
  array_t *a = ints({1, 2, 3});
  test_callback id([](svalue *args, int, svalue *out) {
    *out = args[0];
    return true;
  });
  // Leave room for exactly one more value: the worker's temporary fits,
  // the first callback argument does not (and with no room at all the
  // worker refuses before allocating).
  for (int room : {1, 0}) {
    svalue *base = sp;
    while (end_of_stack - sp > room + 1) push_number(0);
    EXPECT_EQ(error_of([&] { map_array(a, id.cb()); }), "*stack overflow\n");
    EXPECT_EQ(error_of([&] { free_array(builtin_sort_array(a, 1)); }), room ? "" : "*stack overflow\n");
    pop_n_elems(static_cast<int>(sp - base));
    too_deep_error = 0;
  }
  free_array(a);
}
