// The value printer: the rendering of every kind, nesting and its limits,
// mapping order, objects through the master's object_name, and Marl code
// in that apply changing or failing under the printer.
#include <string>

#include "container_test_util.h"
#include "efuns/funptr_view.h"
#include "efuns/value_printer.h"
#include "interpreter/bad_argument.h"
#include "objects/pending_refs.h"
#include "values/buffer.h"
#include "values/class.h"
#include "values/outbuf.h"

using namespace ctest;

namespace {

struct scoped_outbuf {
  outbuffer_t out;
  scoped_outbuf() { outbuf_zero(&out); }
  ~scoped_outbuf() { outbuf_free(&out); }
};

std::string printed(const svalue *v, int indent = 0, bool trailing_comma = false, bool no_indent = false) {
  scoped_outbuf b;
  svalue_to_string(v, &b.out, indent, trailing_comma, no_indent);
  return b.out.buffer ? b.out.buffer : "";
}

svalue map_value(mapping_t *m) {
  svalue v{};
  v.type = T_MAPPING;
  v.u.map = m;
  return v;
}

// Inserts key -> value, taking over the value's reference.
void put(mapping_t *m, svalue key, svalue value) {
  svalue *slot = find_for_insert(m, &key, false);
  free_svalue(&key);
  *slot = value;
}

// An array nested `depth` levels deep around the number 7.
svalue nested(int depth) {
  svalue v = num(7);
  for (int i = 0; i < depth; i++) v = arr_value(make_array({v}));
  return v;
}

// A stand-in master: what its object_name apply returns, and what it does
// on the way.
struct fake_master {
  static inline const char *answer = nullptr;  // null: the function is missing
  static inline bool present = true;
  static inline bool guard_seen = false;
  static inline std::function<void()> side_effect;
  static svalue result;

  static svalue *apply(const char *fun, int num_arg) {
    EXPECT_STREQ(fun, "object_name");
    EXPECT_EQ(num_arg, 1);
    EXPECT_EQ(sp->type, T_OBJECT);
    guard_seen = in_object_name_apply();
    pop_n_elems(num_arg);
    if (side_effect) side_effect();
    if (!present) return APPLY_NO_MASTER;
    if (!answer) return nullptr;
    result = cstr(answer);
    return &result;
  }
};
svalue fake_master::result;

class Printer : public Limits {
 protected:
  printer_master_apply_fn saved_apply = nullptr;
  void SetUp() override {
    Limits::SetUp();
    saved_apply = printer_master_apply;
    printer_master_apply = fake_master::apply;
    fake_master::answer = nullptr;
    fake_master::present = true;
    fake_master::guard_seen = false;
    fake_master::side_effect = nullptr;
  }
  void TearDown() override {
    printer_master_apply = saved_apply;
    fake_master::side_effect = nullptr;
    Limits::TearDown();
  }
};

// A live object named `name`; the value owns the record's one reference.
svalue named_object(const char *name) {
  svalue v = object_value(false);
  v.u.ob->name = int_alloc_cstring(name);
  return v;
}
void release_object(svalue *v) {
  v->u.ob->flags |= O_DESTRUCTED;
  free_cstring(v->u.ob->name);
  v->u.ob->name = nullptr;
  free_svalue(v);
}

}  // namespace

TEST_F(Printer, ScalarsAndPlainKinds) {
  buffer_t *b = allocate_buffer(3);
  svalue buf{};
  buf.type = T_BUFFER;
  buf.u.buf = b;
  svalue invalid{};
  svalue garbage{};
  garbage.type = T_LVALUE_BYTE;
  svalue target = num(5);
  svalue lv{};
  lv.type = T_LVALUE;
  lv.u.lvalue = &target;
  const struct {
    svalue v;
    const char *want;
  } cases[] = {
      {num(42), "42"},
      {num(-2147483647 - 1), "-2147483648"},
      {real(1.5f), "1.5"},
      {real(0.1f), "0.1"},
      {real(1e10f), "1e+10"},
      {real(-0.0f), "-0"},
      // Strings print as they are: no escapes.
      {cstr("a\"b\n\tc"), "\"a\"b\n\tc\""},
      {cstr(""), "\"\""},
      {buf, "<buffer>"},
      {invalid, "T_INVALID"},
      {garbage, "!ERROR: GARBAGE SVALUE!"},
      // The target of an lvalue prints at indent + 2.
      {lv, "lvalue:   5"},
  };
  for (const auto &c : cases) EXPECT_EQ(printed(&c.v), c.want);
  free_buffer(b);
}

TEST_F(Printer, IndentTrailingCommaAndNoIndent) {
  svalue n = num(1);
  EXPECT_EQ(printed(&n, 4), "    1");
  EXPECT_EQ(printed(&n, 4, true), "    1,\n");
  EXPECT_EQ(printed(&n, 4, true, true), "1,\n");
  // Past an indent of 20 only "..." is written: no spaces, no comma.
  EXPECT_EQ(printed(&n, 20), std::string(20, ' ') + "1");
  EXPECT_EQ(printed(&n, 21, true), "...");
}

TEST_F(Printer, ArraysAndMappingsNest) {
  svalue empty_arr = arr_value(null_array());
  EXPECT_EQ(printed(&empty_arr), "({ })");
  svalue empty_map = map_value(allocate_mapping(0));
  EXPECT_EQ(printed(&empty_map), "([ ])");
  free_svalue(&empty_map);

  mapping_t *m = allocate_mapping(0);
  put(m, mstr("a"), num(2));
  svalue v = arr_value(make_array({num(1), map_value(m)}));
  EXPECT_EQ(printed(&v),
            "({ /* sizeof() == 2 */\n"
            "  1,\n"
            "  ([ /* sizeof() == 1 */\n"
            "    \"a\" : 2,\n"
            "  ])\n"
            "})");
  // At an indent, the closing brackets line up with it.
  EXPECT_EQ(printed(&v, 2, true),
            "  ({ /* sizeof() == 2 */\n"
            "    1,\n"
            "    ([ /* sizeof() == 1 */\n"
            "      \"a\" : 2,\n"
            "    ])\n"
            "  }),\n");
  free_svalue(&v);

  // A mapping value that is itself a container starts right after " : ".
  mapping_t *outer = allocate_mapping(0);
  put(outer, num(1), arr_value(ints({5})));
  svalue o = map_value(outer);
  EXPECT_EQ(printed(&o),
            "([ /* sizeof() == 1 */\n"
            "  1 : ({ /* sizeof() == 1 */\n"
            "      5\n"
            "    }),\n"
            "])");
  free_svalue(&o);
}

TEST_F(Printer, MappingEntriesInAscendingChainOrder) {
  // Chain index (key >> 4) & 7: 1 in chain 0, 16 in 1, 32 in 2; inside a
  // chain the newest entry comes first.
  mapping_t *m = allocate_mapping(0);
  for (int k : {32, 16, 1, 2}) put(m, num(k), num(k * 10));
  svalue v = map_value(m);
  EXPECT_EQ(printed(&v),
            "([ /* sizeof() == 4 */\n"
            "  2 : 20,\n"
            "  1 : 10,\n"
            "  16 : 160,\n"
            "  32 : 320,\n"
            "])");
  free_svalue(&v);
}

TEST_F(Printer, DeepNestingStopsAtTheIndentLimit) {
  // Levels print at indents 0, 2, ..., 20; the twelfth level is "...".
  svalue v = nested(12);
  std::string want;
  for (int i = 0; i < 11; i++) want += std::string(2 * i, ' ') + "({ /* sizeof() == 1 */\n";
  want += "...";
  for (int i = 10; i >= 0; i--) want += "\n" + std::string(2 * i, ' ') + "})";
  EXPECT_EQ(printed(&v), want);
  free_svalue(&v);

  // A very deep structure costs no more than the limit.
  svalue deep = nested(5000);
  EXPECT_NE(printed(&deep).find("..."), std::string::npos);
  free_svalue(&deep);
}

TEST_F(Printer, OutputStopsWhenTheBufferIsFull) {
  // 200 references to one array of 200 arrays of 200 numbers would be
  // millions of lines; the walk ends once 65535 characters are written.
  array_t *leaf = allocate_array(200);
  array_t *mid = allocate_array(200);
  for (uint32_t i = 0; i < mid->size; i++) mid->item[i] = arr_value(ref_array(leaf));
  array_t *top = allocate_array(200);
  for (uint32_t i = 0; i < top->size; i++) top->item[i] = arr_value(ref_array(mid));
  free_array(leaf);
  free_array(mid);
  svalue v = arr_value(top);
  EXPECT_EQ(printed(&v).size(), static_cast<size_t>(OUTBUF_MAX));
  free_svalue(&v);
}

TEST_F(Printer, Classes) {
  push_number(5);
  svalue one{};
  one.type = T_CLASS;
  one.u.cls = allocate_class(1, true);
  EXPECT_EQ(printed(&one), "CLASS( 1 element\n  5\n )");
  push_number(1);
  push_constant_string("x");
  svalue two{};
  two.type = T_CLASS;
  two.u.cls = allocate_class(2, true);
  EXPECT_EQ(printed(&two, 2), "  CLASS( 2 elements\n    1,\n    \"x\"\n   )");
  svalue none{};
  none.type = T_CLASS;
  none.u.cls = allocate_class(0, false);
  EXPECT_EQ(printed(&none), "CLASS( 0 elements\n\n )");
  free_svalue(&one);
  free_svalue(&two);
  free_svalue(&none);
}

TEST_F(Printer, ObjectsByNameAndTheMastersObjectName) {
  svalue dead = object_value(true);
  EXPECT_EQ(printed(&dead), "0");
  free_svalue(&dead);

  svalue ob = named_object("domains/town/guard#12");
  fake_master::present = false;
  EXPECT_EQ(printed(&ob), "domains/town/guard#12");
  fake_master::present = true;
  fake_master::answer = nullptr;  // the master has no object_name
  EXPECT_EQ(printed(&ob), "domains/town/guard#12");
  fake_master::answer = "the guard";
  EXPECT_EQ(printed(&ob), "domains/town/guard#12 (\"the guard\")");
  EXPECT_TRUE(fake_master::guard_seen);
  EXPECT_FALSE(in_object_name_apply());
  EXPECT_EQ(ref_count_of(&ob), 1u);
  release_object(&ob);
}

TEST_F(Printer, AnErrorInObjectNameLeavesNothingBehind) {
  svalue ob = named_object("obj/thing");
  fake_master::side_effect = [] { error("broken master\n"); };
  svalue v = arr_value(make_array({num(1), ob, arr_value(ints({2, 3}))}));
  ob.u.ob->ref++;
  EXPECT_EQ(error_of([&] { printed(&v); }), "*broken master\n");
  // The guard is down again and the values are as they were.
  EXPECT_FALSE(in_object_name_apply());
  EXPECT_EQ(v.u.arr->ref, 1u);
  EXPECT_EQ(ref_count_of(&ob), 2u);
  free_svalue(&v);
  release_object(&ob);
}

TEST_F(Printer, ObjectNameMayChangeWhatIsBeingPrinted) {
  // The master empties the mapping and the array being printed (dropping
  // the nested records' last references); the printer reads only what it
  // holds itself.
  svalue ob = named_object("obj/thing");
  ob.u.ob->ref++;
  mapping_t *m = allocate_mapping(0);
  put(m, mstr("inner"), arr_value(ints({1, 2})));
  put(m, num(0), ob);
  array_t *a = make_array({map_value(m), arr_value(ints({4}))});
  fake_master::answer = "thing";
  fake_master::side_effect = [a, m] {
    for (int k = 0; k < 40; k++) put(m, num(1000 + k * 16), num(k));  // the table grows
    svalue key = mstr("inner");
    mapping_delete(m, &key);
    free_svalue(&key);
    free_svalue(&a->item[1]);
    a->item[1] = num(9);
  };
  svalue v = arr_value(a);
  std::string text = printed(&v);
  EXPECT_NE(text.find("obj/thing (\"thing\")"), std::string::npos) << text;
  EXPECT_NE(text.find("({ /* sizeof() == 2 */\n        1,\n        2\n      })"), std::string::npos) << text;
  fake_master::side_effect = nullptr;
  free_svalue(&v);
  release_object(&ob);
}

TEST_F(Printer, FunctionPointers) {
  array_t *bound = make_array({num(3), cstr("x")});
  const struct {
    funptr_print_view fv;
    int indent;
    const char *want;
  } cases[] = {
      {{funptr_print_kind::efun, "write", 0, nullptr}, 0, "(: write :)"},
      {{funptr_print_kind::simul_efun, "tell_room", 0, nullptr}, 0, "(: tell_room :)"},
      {{funptr_print_kind::local, "do_it", 0, bound}, 0, "(: do_it, 3, \"x\" :)"},
      // Bound arguments print at the pointer's own indent.
      {{funptr_print_kind::local, "do_it", 0, bound}, 2, "(: do_it,   3,   \"x\" :)"},
      {{funptr_print_kind::functional, nullptr, 0, nullptr}, 0, "(: <code>() :)"},
      {{funptr_print_kind::functional, nullptr, 1, nullptr}, 0, "(: <code>($1) :)"},
      {{funptr_print_kind::functional, nullptr, 3, bound}, 0, "(: <code>($1, $2, $3), 3, \"x\" :)"},
  };
  for (const auto &c : cases) {
    scoped_outbuf b;
    funptr_view_to_string(c.fv, &b.out, c.indent);
    EXPECT_EQ(std::string(b.out.buffer), c.want);
  }
  free_array(bound);
}

TEST_F(Printer, ArgumentErrorsPrintTheValue) {
  push_refed_array(make_array({num(1), cstr("a")}));
  EXPECT_EQ(error_of([] { bad_argument(sp, T_INT, 1, 160); }),
            "*Bad argument 1 to crc32()\nExpected: int Got: ({ /* sizeof() == 2 */\n  1,\n  \"a\"\n}).\n");
  pop_stack();
}
