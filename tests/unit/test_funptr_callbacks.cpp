// The efuns that call Marl code per element, with function values and with
// function names (in the current object, in another object, by an object's
// name), and their argument errors.
#include "funptr_fixture.h"

namespace {

// Runs efuns that call back into Marl for each element and compares their results as text. The
// user object holds one small function per case and formats its result with sprintf's %O, so
// nested arrays and mappings can be checked as one string. The helper object supplies functions
// that are called by name from outside. Failed runs come back as text too, so they show up in the
// same comparison.
class CallbackEfunTest : public MarlObjectTest {
 protected:
  // Runs `fn` and gives the result as printed by sprintf's %O.
  std::string printed(object_t *ob, const char *fn) {
    run_result r = run(ob, fn);
    if (!r.ok) return "ERROR " + r.error;
    return r.text();
  }
};

// The element comes first and the efun's extra arguments after it: big() gets 5 and the limit 4
// from filter_name_obj, and 5 and the limit 8 from filter_name_str.
const char *const helper_source = R"(
int big(int x, int limit) { return x > limit; }
int twice(int x) { return x * 2; }
int id() { return 3; }
)";

// A name alone is looked up in the current object; an object or an object's name after it moves
// the lookup there. Extra arguments follow the element: bound_and_extra gives 1 + 3 * 10 + 4 * 100
// = 431 for its first element. For a mapping the callback gets key and value, so map_mapping
// stores 1 + 10 = 11 under 1.
const char *const user_source = R"(
object h;
void set_h(object o) { h = o; }
int odd(int x) { return x & 1; }
int above(int x, int limit) { return x > limit; }
int desc(int a, int b) { return b - a; }
int digits(int x) { return sizeof(x + ""); }
string show(mixed v) { return sprintf("%O", v); }

string filter_fp() { return show(filter(({ 1, 2, 3, 4, 5 }), (: $1 > $2 :), 2)); }
string filter_name() { return show(filter(({ 1, 2, 3, 4, 5 }), "odd")); }
string filter_name_obj() { return show(filter(({ 1, 5, 9 }), "big", h, 4)); }
string filter_name_str() { return show(filter(({ 1, 5, 9 }), "big", "/helper", 8)); }
string filter_map() { return show(filter(([ 1 : 10, 2 : 20, 3 : 30 ]), (: $1 != 2 :))); }
string map_fp() { return show(map(({ 1, 2, 3 }), (: $1 * $2 :), 10)); }
string map_name_obj() { return show(map(({ 1, 2, 3 }), "twice", h)); }
string map_missing() { return show(map(({ 1, 2, 3 }), "no_such_function")); }
string map_mapping() { return show(map(([ 1 : 10 ]), (: $1 + $2 :))); }
string map_string() { return map("abc", (: $1 == 'b' ? 'X' : 0 :)); }
string map_efun() { return show(map(({ "a", "bb" }), (: sizeof :))); }
string sort_fp() { return show(sort_array(({ 3, 1, 2 }), (: $1 - $2 :))); }
string sort_name() { return show(sort_array(({ 3, 1, 2 }), "desc")); }
string unique_fp() { return show(unique_array(({ 1, 2, 3, 4 }), (: $1 % 2 :))); }
string unique_skip() { return show(unique_array(({ 1, 2, 3, 4 }), (: $1 % 2 :), -1)); }
string unique_name() { return show(unique_array(({ h, 1, h }), "id")); }
string unique_mapping_fp() { return show(unique_mapping(({ 11, 2, 13 }), "digits")); }
string implode_fp() { return show(implode(({ 1, 2, 3 }), (: $1 + $2 :))); }
string implode_initial() { return show(implode(({ 1, 2, 3 }), (: $1 + $2 :), 10)); }
string implode_empty() { return show(implode(({ }), (: $1 + $2 :))); }
string implode_one() { return show(implode(({ "x" }), (: $1 + $2 :))); }
string bound_and_extra() { return show(map(({ 1, 2 }), (: $1 + $2 * 10 + $3 * 100 :), 3, 4)); }
mixed bad_object() { return filter(({ 1 }), "odd", 42); }
mixed unknown_object() { return filter(({ 1 }), "odd", "/nowhere"); }
mixed bad_map_string() { return map("abc", "odd", 42); }
mixed error_inside() { return map(({ 1, 0 }), (: 10 / $1 :)); }
)";

TEST_F(CallbackEfunTest, FunctionValuesAndNames) {
  object_t *h = compile_object("helper", helper_source);
  object_t *u = compile_object("user", user_source);
  ASSERT_TRUE(h && u);
  // The cases that name h need this first; without it h is 0.
  run(u, "set_h", {obj(h)});
  // Some results mark special cases. map_missing gives zeros, not an error, for a name that is not
  // found. unique_fp loses the even numbers because their group value is 0, the value skipped by
  // default; unique_skip passes -1 and keeps both groups. unique_name leaves out the 1, which is
  // not an object to call id() in. In map_string a callback result of 0 keeps the character.
  struct {
    const char *fn;
    const char *expect;
  } cases[] = {
      {"filter_fp", "({ /* sizeof() == 3 */\n  3,\n  4,\n  5\n})"},
      {"filter_name", "({ /* sizeof() == 3 */\n  1,\n  3,\n  5\n})"},
      {"filter_name_obj", "({ /* sizeof() == 2 */\n  5,\n  9\n})"},
      {"filter_name_str", "({ /* sizeof() == 1 */\n  9\n})"},
      {"map_fp", "({ /* sizeof() == 3 */\n  10,\n  20,\n  30\n})"},
      {"map_name_obj", "({ /* sizeof() == 3 */\n  2,\n  4,\n  6\n})"},
      {"map_missing", "({ /* sizeof() == 3 */\n  0,\n  0,\n  0\n})"},
      {"map_mapping", "([ /* sizeof() == 1 */\n  1 : 11,\n])"},
      {"map_string", "aXc"},
      {"map_efun", "({ /* sizeof() == 2 */\n  1,\n  2\n})"},
      {"sort_fp", "({ /* sizeof() == 3 */\n  1,\n  2,\n  3\n})"},
      {"sort_name", "({ /* sizeof() == 3 */\n  3,\n  2,\n  1\n})"},
      {"unique_fp", "({ /* sizeof() == 1 */\n  ({ /* sizeof() == 2 */\n    1,\n    3\n  })\n})"},
      {"unique_skip",
       "({ /* sizeof() == 2 */\n  ({ /* sizeof() == 2 */\n    1,\n    3\n  }),\n  ({ /* sizeof() == 2 */\n    2,\n    4\n  })\n})"},
      {"unique_name", "({ /* sizeof() == 1 */\n  ({ /* sizeof() == 2 */\n    helper,\n    helper\n  })\n})"},
      {"implode_fp", "6"},
      {"implode_initial", "16"},
      {"implode_empty", "0"},
      {"implode_one", "\"x\""},
      {"bound_and_extra", "({ /* sizeof() == 2 */\n  431,\n  432\n})"},
  };
  // EXPECT lets the loop go on, so one run reports every case that fails.
  for (auto &c : cases) EXPECT_EQ(printed(u, c.fn), c.expect) << c.fn;

  // unique_mapping: 2 digits for 13 and 11 (last element first), 1 for 2.
  std::string um = printed(u, "unique_mapping_fp");
  // Each group is searched for on its own, so the test does not depend on the order in which the
  // mapping prints its keys.
  EXPECT_NE(um.find("2 : ({ /* sizeof() == 2 */\n      13,\n      11\n    })"), std::string::npos) << um;
  EXPECT_NE(um.find("1 : ({ /* sizeof() == 1 */\n      2\n    })"), std::string::npos) << um;
  std::string fm = printed(u, "filter_map");
  EXPECT_NE(fm.find("sizeof() == 2"), std::string::npos) << fm;
  // The size shows that one pair went, and this line shows that it was the pair with key 2.
  EXPECT_EQ(fm.find("2 : 20"), std::string::npos) << fm;
}

TEST_F(CallbackEfunTest, ArgumentErrors) {
  object_t *u = compile_object("user", user_source);
  ASSERT_TRUE(u);
  // A third argument that is no object and an object name that cannot be found give the same kind
  // of error, each quoting the value it got.
  EXPECT_EQ(run(u, "bad_object").error, "*Bad argument 3 to filter()\nExpected: string or object Got: 42.\n");
  EXPECT_EQ(run(u, "unknown_object").error,
            "*Bad argument 3 to filter()\nExpected: string or object Got: \"/nowhere\".\n");
  EXPECT_EQ(run(u, "bad_map_string").error, "*Bad argument 3 to map_string.\n");
  // An error inside a callback unwinds the efun's temporaries too (ASan
  // and the fixture's empty-stack check see to that).
  EXPECT_EQ(run(u, "error_inside").error, "*Division by zero\n");
}

TEST_F(CallbackEfunTest, ObjectDestructedDuringCallback) {
  object_t *h = compile_object("helper", helper_source);
  ASSERT_TRUE(h);
  // A name resolved in an object that is destructed before the call.
  efun_callback_t cb{};
  cb.name = "twice";
  cb.ob = h;
  destruct(h);
  // Made before the argument is pushed, so that restore() can bring the evaluator back to this
  // point after the throw.
  error_context ctx;
  std::string msg;
  try {
    push_number(1);
    call_efun_callback(&cb, 1);
  } catch (const marl_error &e) {
    ctx.restore();
    msg = e.message;
  }
  // If nothing was thrown, msg is still empty and this check fails, so no separate check for the
  // throw is needed.
  EXPECT_EQ(msg, "*Object destructed during efun callback.\n");
}

}  // namespace
