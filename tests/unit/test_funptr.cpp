// Function values compiled from Marl source: every kind made and called
// with extra arguments, bound arguments and captures, binding and its
// refusals, destructed owners, the frames a call runs in, and the record's
// references.
#include "funptr_fixture.h"
#include "values/outbuf.h"
#include "efuns/value_printer.h"
#include "interpreter/simul_efun.h"

namespace {

// Compiles small Marl sources into objects, runs their functions and compares the results or the
// error texts. The pointer tests mostly use two objects: one built from maker_source makes the
// function value and so owns it, and one built from caller_source receives it, which keeps owner
// and caller apart. The run_result that returned a function value holds a reference to its record,
// so it has to stay in scope for as long as the test passes the value on.
class FunptrTest : public MarlObjectTest {};

// add3 weights its parameters by 1, 10 and 100, so the digits of a result show which argument
// landed where: (: add3, 1 :) called with 2 and 3 gives 1 + 20 + 300 = 321, the bound argument
// first. capture shows that $(a) is taken when the pointer is made: a is 3 then, and setting it to
// 9 later changes nothing, giving 30 + 4 + 500 = 534.
const char *const kinds_source = R"(
int add3(int a, int b, int c) { return a + b * 10 + c * 100; }
int glob = 7;
int g() { return glob; }

int local_extra() { return evaluate((: add3, 1 :), 2, 3); }
int local_plain() { return evaluate((: add3 :), 4, 5, 6); }
int efun_extra() { return evaluate((: sizeof :), ({ 1, 2, 3 })); }
int efun_bound() { return evaluate((: member_array, 3 :), ({ 1, 2, 3 })); }
mixed efun_default() { return evaluate((: this_object :)); }
int efun_default_object() { return pointerp(evaluate((: all_inventory :))); }
int functional_bound() { return evaluate((: $1 + $2 * 10 + $3 * 100 :), 1, 2, 3); }
int functional_extra_dropped() { return evaluate((: $1 :), 5, 6, 7); }
mixed functional_missing() { return evaluate((: $2 :), 5); }
int anon() { return evaluate(function(int x, int y) { int z = x * y; return z + 1; }, 6, 7); }
int capture() { int a = 3, b = 4; function f = (: $(a) * 10 + $(b) + $1 * 100 :); a = 9; return evaluate(f, 5); }
int uses_global() { return evaluate((: glob + $1 :), 1); }
int local_uses_global() { return evaluate((: g :)); }
mixed not_a_function() { return evaluate(42, 1, 2); }
int too_many() { return evaluate((: explode :), "a", "b", "c"); }
int proto();
int undefined_local() { return evaluate((: proto :)); }
mixed caught() { mixed e = catch(evaluate((: $1 / 0 :), 1)); return ({ e, evaluate((: $1 :), 4) }); }
function self;
int deep(int n) { return evaluate(self, n + 1); }
int recurse() { self = (: deep :); return deep(0); }
int functionp_kinds() {
  int *k = ({ functionp((: add3 :)), functionp((: sizeof :)), functionp((: $1 :)),
             functionp((: glob :)), functionp((: add3, 1 :)), functionp(3) });
  return k[0] * 1 + (k[1] == 3) * 10 + (k[2] == 5) * 100 + (k[3] == 0x45) * 1000 + (k[4] == 0x52) * 10000 + (k[5] == 0) * 100000;
}
)";

TEST_F(FunptrTest, EveryKindCalledWithExtraArguments) {
  object_t *ob = compile_object("kinds", kinds_source);
  ASSERT_TRUE(ob);
  // For functionp_kinds, the five comparisons give 10 + 100 + 1000 + 10000 + 100000 = 111110 when
  // all hold, and the plain add3 pointer adds its own kind, 0x42. With a bound argument the kind
  // is 0x52.
  struct {
    const char *fn;
    int expect;
  } cases[] = {
      {"local_extra", 321},      {"local_plain", 654},
      {"efun_extra", 3},         {"efun_bound", 2},
      {"functional_bound", 321}, {"functional_extra_dropped", 5},
      {"anon", 43},              {"capture", 534},
      {"uses_global", 8},        {"local_uses_global", 7},
      {"not_a_function", 42},    {"efun_default_object", 1},    {"functionp_kinds", 111110 + 0x42},
  };
  for (auto &c : cases) {
    run_result r = run(ob, c.fn);
    // Stops at the first failed run, so that its error text is shown instead of a misleading
    // number.
    ASSERT_TRUE(r.ok) << c.fn << ": " << r.error;
    EXPECT_EQ(r.number(), c.expect) << c.fn;
  }
  run_result r = run(ob, "efun_default");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.value.type, T_OBJECT);
  EXPECT_EQ(r.value.u.ob, ob);
  run_result missing = run(ob, "functional_missing");
  ASSERT_TRUE(missing.ok) << missing.error;
  // A $2 that the caller did not pass must be the undefined value; comparing with 0 alone would
  // not tell the two apart.
  EXPECT_TRUE(is_undefined(&missing.value));
  run_result many = run(ob, "too_many");
  EXPECT_EQ(many.error, "*Too many arguments to efun explode in efun pointer.\n");
  // proto() has only a prototype, so the source compiles and the missing body is reported when the
  // function runs.
  EXPECT_EQ(run(ob, "undefined_local").error, "*Undefined function: proto\n");
  // An error inside a pointer call unwinds its frames; the next call works.
  run_result c = run(ob, "caught");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_STREQ(c.value.u.arr->item[0].u.const_string, "*Division by zero\n");
  // The second element is evaluated after the caught division error, so 4 shows that the evaluator
  // still works within the same call.
  EXPECT_EQ(c.value.u.arr->item[1].u.number, 4);
  // deep() calls itself through the global self without end, so the depth limit has to stop it.
  // The next line then runs on the same object to show that the frames were taken down.
  EXPECT_EQ(run(ob, "recurse").error, "*Too deep recursion.\n");
  EXPECT_EQ(run(ob, "local_extra").number(), 321);
}

}  // namespace

namespace {

// Each function returns one kind of function value. The who variants report the caller, the origin
// and the current object from inside the call, once in a functional's own expression and once in a
// named function reached through a pointer.
const char *const maker_source = R"(
int glob = 5;
int seven() { return 7; }
function functional() { return (: $1 + 1 :); }
function with_global() { return (: glob :); }
function local_fn() { return (: seven :); }
function efun_fn() { return (: this_object :); }
function who_functional() { return (: ({ previous_object(), origin(), this_object() }) :); }
mixed *who() { return ({ previous_object(), origin(), this_object() }); }
function who_local() { return (: who :); }
function who_efun() { return (: previous_object :); }
function origin_efun() { return (: origin :); }
function bound_array() { return (: $1 :); }
)";

// call() spreads its extra arguments into evaluate(). call_bound() passes none, so a functional
// that uses $1 sees it undefined there.
const char *const caller_source = R"(
mixed call(function f, mixed *args...) { return evaluate(f, args...); }
mixed rebind(function f, object ob) { return bind(f, ob); }
mixed call_bound(function f) { return evaluate(bind(f, this_object())); }
object owner(function f) { return function_owner(f); }
int kind(function f) { return functionp(f); }
int same(function f, function g) { return f == g; }
)";

svalue fn_value(const run_result &r) {
  // EXPECT is used because ASSERT works only in functions that return void; a failed run is
  // reported here and the test goes on.
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.type, T_FUNCTION);
  return r.value;
}

// A value made in a is evaluated from b, so a mix-up of owner and caller shows up as the wrong
// object.
TEST_F(FunptrTest, FramesOfACallThroughAPointer) {
  object_t *a = compile_object("a", maker_source);
  object_t *b = compile_object("b", caller_source);
  ASSERT_TRUE(a && b);
  struct {
    const char *maker;
    const char *origin;
  } cases[] = {{"who_functional", "functional"}, {"who_local", "local"}};
  for (auto &c : cases) {
    run_result f = run(a, c.maker);
    run_result r = run(b, "call", {fn_value(f)});
    ASSERT_TRUE(r.ok) << c.maker << ": " << r.error;
    ASSERT_EQ(r.value.type, T_ARRAY);
    array_t *w = r.value.u.arr;
    // The size is asserted before the three elements are read by index.
    ASSERT_EQ(w->size, 3u);
    EXPECT_EQ(w->item[0].u.ob, b) << c.maker << ": previous_object() is the caller";
    EXPECT_STREQ(w->item[1].u.const_string, c.origin);
    EXPECT_EQ(w->item[2].u.ob, a) << c.maker << ": the owner runs it";
  }
  // An efun pointer runs with the owner as current object, called from the caller.
  run_result pe = run(a, "who_efun");
  run_result prev = run(b, "call", {fn_value(pe)});
  ASSERT_EQ(prev.value.type, T_OBJECT);
  EXPECT_EQ(prev.value.u.ob, b);
  run_result oe = run(a, "origin_efun");
  run_result org = run(b, "call", {fn_value(oe)});
  // An efun pointer reports its own origin text, unlike the "functional" and "local" of the loop
  // above.
  EXPECT_EQ(org.text(), "function pointer");
  run_result te = run(a, "efun_fn");
  run_result self = run(b, "call", {fn_value(te)});
  ASSERT_EQ(self.value.type, T_OBJECT);
  EXPECT_EQ(self.value.u.ob, a);
}

// Runs with no master object, where only the kind of the pointer decides whether it may move to
// another owner.
TEST_F(FunptrTest, BindingAndItsRefusals) {
  object_t *a = compile_object("a", maker_source);
  object_t *b = compile_object("b", caller_source);
  ASSERT_TRUE(a && b);
  run_result f = run(a, "functional");
  // Binding to the owner gives the same record back.
  run_result same = run(b, "rebind", {fn_value(f), obj(a)});
  ASSERT_TRUE(same.ok) << same.error;
  // The record's address is compared, not its contents, to tell the same record from an equal
  // copy.
  EXPECT_EQ(same.value.u.fp, f.value.u.fp);
  // Without a master anyone may bind; the copy belongs to the new owner.
  run_result moved = run(b, "rebind", {fn_value(f), obj(b)});
  ASSERT_TRUE(moved.ok) << moved.error;
  EXPECT_NE(moved.value.u.fp, f.value.u.fp);
  run_result owner = run(b, "owner", {moved.value});
  EXPECT_EQ(owner.value.u.ob, b);
  // The copy works in b because its expression uses only its argument: 41 + 1 = 42.
  run_result result = run(b, "call", {moved.value, num(41)});
  EXPECT_EQ(result.number(), 42);

  // These pointers reach seven() and glob, which exist in a's program but not in b's. That is why
  // bind() refuses them while it accepts the functional above.
  struct {
    const char *maker;
    const char *error;
  } refused[] = {
      {"local_fn", "*Illegal to rebind a pointer to a local function.\n"},
      {"with_global", "*Illegal to rebind a functional that references globals or local functions.\n"},
  };
  for (auto &c : refused) {
    run_result p = run(a, c.maker);
    run_result r = run(b, "rebind", {fn_value(p), obj(b)});
    EXPECT_EQ(r.error, c.error) << c.maker;
  }
}

// Binding goes through three masters in turn: one that answers with its allow variable, the same
// one after a change, and one that has no valid_bind at all.
TEST_F(FunptrTest, TheMasterDecidesOnBinding) {
  object_t *a = compile_object("a", maker_source);
  object_t *b = compile_object("b", caller_source);
  object_t *m = compile_object("master", R"(
int allow;
int valid_bind(object binder, object old_owner, object new_owner) { return allow; }
void set_allow(int n) { allow = n; }
)");
  object_t *bare = compile_object("bare_master", "int x;\n");
  ASSERT_TRUE(a && b && m && bare);
  run_result f = run(a, "functional");
  const char *denied = "*Master object denied permission to bind() function pointer.\n";
  master_ob = m;
  // allow has not been set yet and is 0, so the first answer is a refusal.
  EXPECT_EQ(run(b, "rebind", {fn_value(f), obj(b)}).error, denied);
  run(m, "set_allow", {num(1)});
  run_result ok = run(b, "rebind", {fn_value(f), obj(b)});
  EXPECT_TRUE(ok.ok) << ok.error;
  // Binding to the owner asks nobody.
  run(m, "set_allow", {num(0)});
  // allow is 0 again, so success here can only mean that valid_bind's answer was not used.
  EXPECT_TRUE(run(b, "rebind", {fn_value(f), obj(a)}).ok);
  master_ob = bare;  // a master without valid_bind refuses
  EXPECT_EQ(run(b, "rebind", {fn_value(f), obj(b)}).error, denied);
  // Back to no master, the state that BindingAndItsRefusals relies on. A failed ASSERT after
  // master_ob was set would return early and skip this; the checks in between are EXPECTs.
  master_ob = nullptr;
}

TEST_F(FunptrTest, ADestructedOwner) {
  object_t *a = compile_object("a", maker_source);
  object_t *b = compile_object("b", caller_source);
  ASSERT_TRUE(a && b);
  run_result f = run(a, "functional");
  // Read before the destruct, because the check below is relative: the kind of an ownerless
  // pointer is the old kind plus 32.
  run_result kind_before = run(b, "kind", {fn_value(f)});
  destruct(a);
  EXPECT_EQ(run(b, "call", {fn_value(f), num(1)}).error, "*Owner (/a) of function pointer is destructed.\n");
  run_result owner = run(b, "owner", {fn_value(f)});
  ASSERT_TRUE(owner.ok) << owner.error;
  // The owner is reported as 0, not as an object, and asking for it is no error, unlike calling
  // the pointer.
  EXPECT_EQ(owner.number(), 0);
  EXPECT_EQ(run(b, "kind", {fn_value(f)}).number(), kind_before.number() + 32);
  // Binding it elsewhere makes it callable again.
  run_result r = run(b, "call_bound", {fn_value(f)});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.number(), 1);  // $1 is undefined (0) + 1
}

// funp_ref_count counts functional records, not the references to them: f and the last apply's
// result share one record, and the count is 1.
TEST_F(FunptrTest, AFunctionalKeepsItsProgram) {
  object_t *a = compile_object("a", maker_source);
  ASSERT_TRUE(a);
  // A plain pointer that holds no reference, so it is read only while a is still there.
  program_t *p = a->prog;
  run_result f = run(a, "functional");
  ASSERT_EQ(f.value.type, T_FUNCTION);
  EXPECT_EQ(p->funp_ref_count, 1u);
  EXPECT_EQ(p, f.value.u.fp->prog);
  {
    run_result g = run(a, "functional");
    // g is a second record made by a second run of the same function, so the count goes to 2.
    // Leaving the block drops g, but not yet the record.
    EXPECT_EQ(p->funp_ref_count, 2u);
  }
  // The last apply's result holds one more copy.
  free_svalue(&apply_ret_value);
  // The slot is overwritten after the free, or the next free of it would release the same value
  // twice.
  apply_ret_value = const0;
  EXPECT_EQ(p->funp_ref_count, 1u);
  run_result l = run(a, "local_fn");  // other kinds hold no program count
  EXPECT_EQ(p->funp_ref_count, 1u);
  // The owner goes, the program stays while the pointer lives (ASan
  // checks that nothing is used after it is freed).
  destruct(a);
  // Finishes the destruct, so from here on only f keeps the program that call_bound runs.
  complete_destructions();
  object_t *b = compile_object("b", caller_source);
  run_result r = run(b, "call_bound", {fn_value(f)});
  EXPECT_EQ(r.number(), 1);
}

TEST_F(FunptrTest, PrintedForms) {
  object_t *ob = compile_object("p", R"(
int add3(int a, int b, int c) { return a; }
mixed *all() { return ({ (: add3, 1, "x" :), (: sizeof :), (: $1 + $2 :), (: write, 5 :) }); }
)");
  ASSERT_TRUE(ob);
  run_result r = run(ob, "all");
  ASSERT_TRUE(r.ok) << r.error;
  // Bound arguments print as values, with strings quoted. A functional prints a placeholder and
  // its parameters, not its source.
  const char *expect[] = {"(: add3, 1, \"x\" :)", "(: sizeof :)", "(: <code>($1, $2) :)", "(: write, 5 :)"};
  for (int i = 0; i < 4; i++) {
    outbuffer_t out;
    outbuf_zero(&out);
    svalue_to_string(&r.value.u.arr->item[i], &out, 0, false, false);
    // An empty buffer may be null, and a std::string must not be built from a null pointer.
    EXPECT_EQ(std::string(out.buffer ? out.buffer : ""), expect[i]);
    outbuf_free(&out);
  }
}

}  // namespace

namespace {

TEST_F(FunptrTest, SimulEfunPointers) {
  object_t *sim = compile_object("sefun", R"(
int fp_test_twice(int x, int y) { return x * 2 + y; }
mixed *fp_test_who() { return ({ previous_object(), origin() }); }
)");
  ASSERT_TRUE(sim);
  // Must come before u is compiled: u declares neither fp_test function, so the names can only be
  // found through the simul efun object.
  set_simul_efun(sim);
  object_t *u = compile_object("u", R"(
int call() { return evaluate((: fp_test_twice, 5 :), 1); }
mixed *who() { return evaluate((: fp_test_who :)); }
function ptr() { return (: fp_test_twice, 5 :); }
)");
  ASSERT_TRUE(u);
  // The bound 5 comes before the call's 1, so the result is 5 * 2 + 1 = 11.
  EXPECT_EQ(run(u, "call").number(), 11);
  run_result w = run(u, "who");
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.value.u.arr->item[0].u.ob, u);
  EXPECT_STREQ(w.value.u.arr->item[1].u.const_string, "simul");
  run_result p = run(u, "ptr");
  ASSERT_EQ(p.value.type, T_FUNCTION);
  outbuffer_t out;
  outbuf_zero(&out);
  svalue_to_string(&p.value, &out, 0, false, false);
  EXPECT_STREQ(out.buffer, "(: fp_test_twice, 5 :)");
  outbuf_free(&out);
  // The global is cleared before the reference is dropped, so it does not point at an object that
  // may be gone.
  simul_efun_ob = nullptr;
  free_object(sim, "test");
}

}  // namespace
