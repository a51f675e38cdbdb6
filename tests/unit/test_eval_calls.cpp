// Calls: call_other between objects, visibility, shadows, varargs,
// inheritance offsets, origins and previous objects, the lookup cache, the
// master applies, the variable initialiser and spreading arrays into
// arguments.
#include <cstring>
#include <vector>

#include "eval_fixture.h"
#include "objects/object.h"
#include "objects/otable.h"
#include "values/outbuf.h"

namespace {

// Each test assembles small programs opcode by opcode with Asm, loads them as objects, starts a
// function through run() or a direct apply, and checks the value, error text or counters that
// result. Calls from one object to another are made by the bytecode itself, so the driver only
// starts the outermost function and the interpreter builds the rest of the call chain. Several
// tests set flags, shadow links or reference counts by hand to reach a state directly, and flags
// and links set that way are undone before the test ends. str_of() turns a non-string into "<?>",
// so a wrong type fails the comparison instead of reading the wrong union member.
class Calls : public EvalTest {
 protected:
  static std::string str_of(const svalue &v) { return v.type == T_STRING ? v.u.string : "<?>"; }
};

TEST_F(Calls, CallOtherBetweenObjects) {
  Asm b("b.c");
  b.func("g", 1, 0).local(0).num(2).op(F_MULTIPLY).ret();
  b.func("s", 0, 0, DECL_STATIC).op(F_CONST1).ret();
  b.func("p", 0, 0, DECL_PROTECTED).op(F_CONST1).ret();
  b.func("self", 0, 0).efun(EF_this_object, 0).str("s").efunv(EF_call_other, 2).ret();
  load(b, "b");
  Asm a("a.c");
  // The count given to efunv covers everything pushed: target, function name and one argument make
  // 3. The 5 reaches g as its local 0 and comes back as 10.
  a.func("f", 0, 0).str("b").str("g").num(5).efunv(EF_call_other, 3).ret();
  a.func("st", 0, 0).str("b").str("s").efunv(EF_call_other, 2).ret();
  // The name with a leading slash reaches the object loaded as "b", and a protected function,
  // unlike a static one, answers a call from another object.
  a.func("pr", 0, 0).str("/b").str("p").efunv(EF_call_other, 2).ret();
  a.func("none", 0, 0).str("b").str("nothing").efunv(EF_call_other, 2).ret();
  a.func("lost", 0, 0).str("nowhere").str("g").efunv(EF_call_other, 2).ret();
  object_t *oa = load(a, "a");
  EXPECT_EQ(run(oa, "f").number(), 10);
  EXPECT_EQ(run(oa, "pr").number(), 1);
  // A static function: refused from outside, run from the object itself,
  // before and after the refusal (the cached entry decides both ways).
  object_t *ob = objects[0];
  EXPECT_EQ(run(ob, "self").number(), 1);
  // A refused call is not an error: the run succeeds and the caller gets an undefined value, the
  // same as for a function that does not exist.
  run_result refused = run(oa, "st");
  ASSERT_TRUE(refused.ok);
  EXPECT_TRUE(is_undefined(&refused.value));
  EXPECT_EQ(run(ob, "self").number(), 1);
  EXPECT_EQ(run(ob, "s").number(), 1);  // the driver may call it
  run_result none = run(oa, "none");
  EXPECT_TRUE(is_undefined(&none.value));
  // A target name that leads to no object raises an error, whereas a missing function in an
  // existing object only gives undefined.
  EXPECT_EQ(run(oa, "lost").error, "*call_other() couldn't find object\n");
}

TEST_F(Calls, CallOtherByNameCountsEveryLookupInTheTable) {
  // The last name looked up is remembered, yet every call counts in the
  // object table's statistics as the lookup it stands for.
  Asm b("b.c");
  b.func("g", 1, 0).local(0).num(2).op(F_MULTIPLY).ret();
  load(b, "b");
  Asm a("a.c");
  a.func("f", 0, 0).str("/b.c").str("g").num(5).efunv(EF_call_other, 3).ret();
  object_t *oa = load(a, "a");
  // Each row holds how far the five counters moved during one run, because the totals already
  // include lookups made before it.
  std::vector<std::vector<uint32_t>> deltas;
  for (int i = 0; i < 3; i++) {
    std::vector<uint32_t> before = {obj_searches, obj_probes, objs_found, user_obj_lookups, user_obj_found};
    EXPECT_EQ(run(oa, "f").number(), 10);
    deltas.push_back({obj_searches - before[0], obj_probes - before[1], objs_found - before[2],
                      user_obj_lookups - before[3], user_obj_found - before[4]});
  }
  // One call is one search that probes one entry and finds it, counted both in the general and in
  // the user counters. The later rows must match even though the name is remembered by then.
  EXPECT_EQ(deltas[0], (std::vector<uint32_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(deltas[1], deltas[0]);
  EXPECT_EQ(deltas[2], deltas[0]);
}

TEST_F(Calls, CallOtherOnAnArrayAndWithAnArrayName) {
  Asm b("b.c");
  b.func("g", 2, 0).local(0).local(1).op(F_ADD).ret();
  object_t *ob = load(b, "b");
  Asm a("a.c");
  // call_other(({ b, "missing", 3 }), "g", 1, 2)
  a.func("all", 1, 0).local(0).str("g").num(1).num(2).efunv(EF_call_other, 4).ret();
  // call_other(b, ({ "g", 10 }), 5)
  a.func("named", 1, 0).local(0).str("g").num(10).op(F_AGGREGATE).w(2).num(5).efunv(EF_call_other, 3).ret();
  object_t *oa = load(a, "a");
  array_t *targets = allocate_array(3);
  targets->item[0] = obj(ob);
  // The array slot is one more holder of ob, so the reference count has to rise with it.
  ob->ref++;
  targets->item[1].type = T_STRING;
  targets->item[1].subtype = STRING_SHARED;
  targets->item[1].u.string = make_shared_string("missing");
  targets->item[2] = num(3);
  svalue tv = {T_ARRAY, 0, 0, {}};
  tv.u.arr = targets;
  run_result r = run(oa, "all", {tv});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.value.type, T_ARRAY);
  ASSERT_EQ(r.value.u.arr->size, 3u);
  // Only the first target can be called and gives 1 + 2 = 3. The unknown name and the number give
  // 0 without an error, so the result keeps one element per target in the same order.
  EXPECT_EQ(r.value.u.arr->item[0].u.number, 3);
  EXPECT_EQ(r.value.u.arr->item[1].u.number, 0);
  EXPECT_EQ(r.value.u.arr->item[2].u.number, 0);
  free_array(targets);
  // The 10 packed beside the name and the 5 passed after it both become arguments of g, hence 15.
  EXPECT_EQ(run(oa, "named", {obj(ob)}).number(), 15);
}

TEST_F(Calls, ShadowsTakeTheCall) {
  Asm o("o.c");
  o.func("f", 0, 0).str("O").ret();
  o.func("g", 0, 0).str("Og").ret();
  object_t *oo = load(o, "o");
  Asm s("s.c");
  s.func("f", 0, 0).str("S").ret();
  // The shadow calls the object beneath it by name. This has to reach o's own f, since sending it
  // to the shadow again would return "S".
  s.func("under", 0, 0).str("o").str("f").efunv(EF_call_other, 2).ret();
  object_t *os = load(s, "s");
  Asm a("a.c");
  a.func("f", 0, 0).str("o").str("f").efunv(EF_call_other, 2).ret();
  a.func("g", 0, 0).str("o").str("g").efunv(EF_call_other, 2).ret();
  object_t *oa = load(a, "a");
  // The two links are a pair: shadowed leads from the object to its shadow, shadowing leads back.
  // Both are set here directly, without any efun.
  object_ext(oo)->shadowed = os;
  object_ext(os)->shadowing = oo;
  EXPECT_EQ(run(oa, "f").text(), "S");
  // The shadow has no g, so the call falls through to the shadowed object.
  EXPECT_EQ(run(oa, "g").text(), "Og");
  EXPECT_EQ(run(os, "under").text(), "O");
  object_ext(oo)->shadowed = nullptr;
  object_ext(os)->shadowing = nullptr;
  // The same call made after unlinking must give "O", so the earlier "S" may not stick to the name
  // or to a cached entry.
  EXPECT_EQ(run(oa, "f").text(), "O");
}

TEST_F(Calls, ArgumentFitting) {
  Asm a("v.c");
  // Two parameters and one local: slots 0 and 1 take arguments, slot 2 is the local. A third
  // argument has to be dropped and not end up in slot 2.
  a.func("two", 2, 1).local(0).local(1).local(2).op(F_AGGREGATE).w(3).ret();
  a.func("rest", 2, 0, FUNC_TRUE_VARARGS).local(0).local(1).op(F_AGGREGATE).w(2).ret();
  object_t *ob = load(a, "v");
  run_result r = run(ob, "two", {num(1), num(2), num(3)});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.u.arr->item[0].u.number, 1);
  EXPECT_EQ(r.value.u.arr->item[1].u.number, 2);
  EXPECT_TRUE(is_undefined(&r.value.u.arr->item[2]));  // a fresh local
  // A missing argument is filled in as undefined, not as a plain 0.
  r = run(ob, "two", {num(1)});
  EXPECT_TRUE(is_undefined(&r.value.u.arr->item[1]));
  // With nothing left over for it, the last parameter of a true varargs function is an empty array
  // and not undefined.
  r = run(ob, "rest", {num(1)});
  ASSERT_EQ(r.value.u.arr->item[1].type, T_ARRAY);
  EXPECT_EQ(r.value.u.arr->item[1].u.arr->size, 0u);
  // The 1 stays in slot 0 and the other three are gathered, so item[2] of the gathered array is 4.
  r = run(ob, "rest", {num(1), num(2), num(3), num(4)});
  ASSERT_EQ(r.value.u.arr->item[1].type, T_ARRAY);
  EXPECT_EQ(r.value.u.arr->item[1].u.arr->size, 3u);
  EXPECT_EQ(r.value.u.arr->item[1].u.arr->item[2].u.number, 4);
}

TEST_F(Calls, InheritedCodeReachesTheMostDerivedFunction) {
  Asm p("p.c");
  p.variables(1);
  p.func("h", 0, 0).op(F_CONST1).ret();
  // This call is assembled in p, where h returns 1. Run in an object of c it must reach c's h,
  // which is why f gives 2 below.
  p.func("f", 0, 0).call("h", 0).ret();
  p.func("setv", 1, 0).local(0).op(F_GLOBAL_LVALUE).b(0).op(F_VOID_ASSIGN).op(F_RETURN_ZERO);
  program_t *pp = p.build();
  Asm c("c.c");
  c.inherit(pp);
  c.variables(1);
  int h_in_p = 0;  // runtime index of h in p
  c.func("h", 0, 0).num(2).ret();
  // An inherited call names h by its index in p, so the override in c does not take it and the
  // result is 1.
  c.func("g", 0, 0).op(F_CALL_INHERITED).b(0).w(h_in_p).b(0).ret();
  // Inherited variables come first in the object: index 0 is p's variable and index 1 is c's own.
  // The 7 written by setv therefore shows up as the second element.
  c.func("own", 0, 0).global(1).global(0).op(F_AGGREGATE).w(2).ret();
  object_t *oc = load(c, "c");
  free_prog(pp, 1);  // the child holds it
  EXPECT_EQ(run(oc, "f").number(), 2);
  EXPECT_EQ(run(oc, "g").number(), 1);
  ASSERT_TRUE(run(oc, "setv", {num(7)}).ok);
  EXPECT_EQ(oc->variables[0].u.number, 7);  // the inherited program's slot
  run_result r = run(oc, "own");
  EXPECT_EQ(r.value.u.arr->item[1].u.number, 7);
  // The answer is the program that holds the code: p.c for f, which is only inherited, and c.c for
  // the overridden h.
  EXPECT_STREQ(function_exists("f", oc, 0), "p.c");
  EXPECT_STREQ(function_exists("h", oc, 0), "c.c");
}

TEST_F(Calls, OriginsAndPreviousObjects) {
  Asm c("c.c");
  // who returns three values: its origin, the array of all previous objects, and
  // previous_object(1).
  c.func("who", 0, 0).efun(EF_origin, 0).op(F_NBYTE).b(1).efun(EF_previous_object, 1).op(F_CONST1)
      .efun(EF_previous_object, 1).op(F_AGGREGATE).w(3).ret();
  object_t *oc = load(c, "c");
  Asm b("b.c");
  b.func("mid", 0, 0).str("c").str("who").efunv(EF_call_other, 2).ret();
  object_t *ob = load(b, "b");
  Asm a("a.c");
  a.func("f", 0, 0).str("b").str("mid").efunv(EF_call_other, 2).ret();
  object_t *oa = load(a, "a");

  run_result r = run(oc, "who");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(str_of(r.value.u.arr->item[0]), "driver");
  // A call from the driver has no calling object, so the list is empty.
  EXPECT_EQ(r.value.u.arr->item[1].u.arr->size, 0u);

  // The chain is a.f, b.mid, c.who. Seen from who, previous object 0 is b and 1 is a.
  r = run(oa, "f");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(str_of(r.value.u.arr->item[0]), "call_other");
  array_t *prev = r.value.u.arr->item[1].u.arr;
  ASSERT_EQ(prev->size, 2u);
  EXPECT_EQ(prev->item[0].u.ob, ob);  // innermost first
  EXPECT_EQ(prev->item[1].u.ob, oa);
  EXPECT_EQ(r.value.u.arr->item[2].u.ob, oa);  // previous_object(1)
}

TEST_F(Calls, FunctionExistsRules) {
  Asm b("dir/b.c");
  b.func("create", 0, 0).op(F_RETURN_ZERO);
  b.func("hid", 0, 0, DECL_STATIC).op(F_RETURN_ZERO);
  object_t *ob = load(b, "dir/b");
  Asm a("a.c");
  a.func("f", 2, 0).local(0).local(1).efunv(EF_function_exists, 2).ret();
  object_t *oa = load(a, "a");
  // The efun reports an object-style name, with a leading slash and without ".c", while the C++
  // function at the end of this test returns the program name as it is stored.
  EXPECT_EQ(run(oa, "f", {cstr("create"), obj(ob)}).text(), "/dir/b");
  // A static function is hidden from the efun, which gives 0 as it does for a name nobody defines.
  // Passing 1 as the last argument of the C++ function finds it.
  EXPECT_EQ(run(oa, "f", {cstr("hid"), obj(ob)}).number(), 0);
  EXPECT_EQ(run(oa, "f", {cstr("#global_init#"), obj(ob)}).number(), 0);
  EXPECT_EQ(run(oa, "f", {cstr("no such name at all"), obj(ob)}).number(), 0);
  EXPECT_STREQ(function_exists("hid", ob, 1), "dir/b.c");
}

TEST_F(Calls, MasterApplies) {
  // Having no master at all is told apart from nullptr, which below stands for a master without
  // the function or, in the safe variant, for a call that failed.
  EXPECT_EQ(apply_master_ob("anything", 0), APPLY_NO_MASTER);
  push_number(1);
  EXPECT_EQ(safe_apply_master_ob("anything", 1), APPLY_NO_MASTER);
  Asm m("master.c");
  m.func("valid", 1, 0).local(0).num(1).op(F_ADD).ret();
  m.func("boom", 0, 0).str("x").efun(EF_error, 1).op(F_RETURN_ZERO);
  master_ob = load(m, "master");
  EXPECT_EQ(apply_master_ob("missing", 0), nullptr);
  push_number(41);
  svalue *r = apply_master_ob("valid", 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->u.number, 42);
  ::testing::internal::CaptureStderr();
  // The safe variant turns the error into nullptr but still reports it on stderr, and the frames
  // of the failed call must be gone afterwards.
  EXPECT_EQ(safe_apply_master_ob("boom", 0), nullptr);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("No error handler for error: *x\n"), std::string::npos) << log;
  EXPECT_TRUE(control_stack_empty());
}

TEST_F(Calls, SafeApplyIntoADestructedObject) {
  Asm b("b.c");
  b.func("f", 0, 0).op(F_CONST1).ret();
  object_t *ob = load(b, "b");
  // Only the flag is set, so the object and its f still exist and the refusal can come from
  // nothing but the flag. It is cleared again at the end.
  ob->flags |= O_DESTRUCTED;
  push_number(1);
  EXPECT_EQ(safe_apply("f", ob, 1, ORIGIN_DRIVER), nullptr);
  ob->flags &= ~O_DESTRUCTED;
}

TEST_F(Calls, CacheReport) {
  Asm b("b.c");
  b.func("f", 0, 0).op(F_CONST1).ret();
  object_t *ob = load(b, "b");
  // Both counters are running totals, so only their growth during this test is compared.
  unsigned long hits = apply_low_cache_hits, lookups = apply_low_call_others;
  run(ob, "f");
  run(ob, "f");
  run(ob, "nope");
  run(ob, "nope");
  EXPECT_EQ(apply_low_call_others - lookups, 4u);
  // The second run of each pair is the hit: f misses then hits, and so does "nope". The absence of
  // a function is cached too.
  EXPECT_EQ(apply_low_cache_hits - hits, 2u);
  outbuffer_t out;
  outbuf_zero(&out);
  print_cache_stats(&out);
  std::string text(out.buffer, out.real_size);
  outbuf_free(&out);
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("Function cache information\n-------------------------------\n% cache hits:    ", 0), 0u)
      << text;
  EXPECT_NE(text.find("\ncache size:            2048\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n% collisions:    "), std::string::npos);
}

TEST_F(Calls, VariableInitialiser) {
  Asm a("init.c");
  a.variables(1);
  a.func("f", 0, 0).global(0).ret();
  a.func("#global_init#", 0, 0, DECL_PRIVATE).num(42).op(F_GLOBAL_LVALUE).b(0).op(F_VOID_ASSIGN).op(F_RETURN_ZERO);
  object_t *ob = load(a, "init");
  // The flag is set by hand so that its clearing by the initialiser can be observed.
  ob->flags |= O_RESET_STATE;
  EXPECT_EQ(call___INIT(ob), 0);
  EXPECT_EQ(ob->variables[0].u.number, 42);
  EXPECT_FALSE(ob->flags & O_RESET_STATE);
  EXPECT_TRUE(control_stack_empty());
}

TEST_F(Calls, CallFunctionRunsInTheCurrentObject) {
  Asm a("hb.c");
  a.variables(1);
  a.func("heart_beat", 0, 0).op(F_GLOBAL_LVALUE).b(0).op(F_INC).op(F_RETURN_ZERO);
  object_t *ob = load(a, "hb");
  ob->variables[0] = num(0);
  // call_function() gets a program and an index but no object, so the caller must set
  // current_object for the increments to land in ob's variables.
  current_object = ob;
  error_context ctx;
  call_function(ob->prog, a.runtime_index("heart_beat"));
  call_function(ob->prog, a.runtime_index("heart_beat"));
  current_object = nullptr;
  EXPECT_EQ(ob->variables[0].u.number, 2);
}

TEST_F(Calls, SpreadingArraysIntoArguments) {
  Asm b("spread.c");
  // args(x...) returns its arguments as an array.
  b.func("args", 1, 0, FUNC_TRUE_VARARGS).local(0).ret();
  // The coded count of 1 stands for the array itself. Once expanded, the call must pass 1 - 1 + 3
  // = 3 arguments.
  b.func("f", 1, 0).local(0).op(F_EXPAND_VARARGS).b(0).call("args", 1).ret();
  // The aggregate is coded for two values, the 1 and the array. Three elements make it 2 - 1 + 3 =
  // 4, and an empty array makes it 2 - 1 + 0 = 1.
  b.func("g", 1, 0).op(F_CONST1).local(0).op(F_EXPAND_VARARGS).b(0).op(F_AGGREGATE).w(2).ret();
  object_t *ob = load(b, "spread");
  array_t *three = allocate_array(3);
  for (int i = 0; i < 3; i++) three->item[i] = num(i + 1);
  svalue tv = {T_ARRAY, 0, 0, {}};
  tv.u.arr = three;
  run_result r = run(ob, "f", {tv});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.u.arr->size, 3u);
  r = run(ob, "g", {tv});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.u.arr->size, 4u);
  free_array(three);
  svalue empty = {T_ARRAY, 0, 0, {}};
  empty.u.arr = null_array();
  r = run(ob, "g", {empty});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.u.arr->size, 1u);
  EXPECT_EQ(run(ob, "f", {num(1)}).error, "*Item being expanded with ... is not an array\n");
  // 2000 elements do not fit on the value stack, so the expansion has to stop with an error
  // instead of writing past the end.
  array_t *big = allocate_array(2000);
  svalue bv = {T_ARRAY, 0, 0, {}};
  bv.u.arr = big;
  EXPECT_EQ(run(ob, "f", {bv}).error, "*stack overflow\n");
  free_array(big);
  // A failed expansion may not leave extra arguments counted, or the next call would take too many
  // values from the stack.
  EXPECT_EQ(num_varargs, 0);
}

TEST_F(Calls, UndefinedFunction) {
  Asm a("u.c");
  // Declaring without a body lets f be assembled with a call to it, so the failure appears only
  // when the call runs.
  a.declare("later", 0, 0);
  a.func("f", 0, 0).call("later", 0).ret();
  EXPECT_EQ(run(load(a, "u"), "f").error, "*Undefined function: later\n");
}

TEST_F(Calls, DestructedObjectsInVariablesReadAsZero) {
  Asm x("x.c");
  x.func("f", 0, 0).op(F_RETURN_ZERO);
  object_t *ox = load(x, "x");
  Asm a("a.c");
  a.variables(2);
  // The variables are read by the plain global opcodes and once more through F_PUSH, since each
  // way of reading has to check for destructed objects.
  a.func("read", 0, 0).global(0).global(1).op(F_PUSH).b(1).b(0x80).op(F_AGGREGATE).w(3).ret();
  a.func("take", 1, 0).op(F_TRANSFER_LOCAL).b(0).ret();
  object_t *oa = load(a, "a");
  for (int i = 0; i < 2; i++) {
    oa->variables[i] = obj(ox);
    ox->ref++;
  }
  ox->flags |= O_DESTRUCTED;
  run_result r = run(oa, "read");
  ASSERT_TRUE(r.ok) << r.error;
  for (int i = 0; i < 3; i++) EXPECT_EQ(r.value.u.arr->item[i].type, T_INT) << i;
  // Reading also replaces the object in the variable itself, not only in the pushed copy.
  EXPECT_EQ(oa->variables[0].type, T_INT);
  EXPECT_EQ(oa->variables[1].type, T_INT);
  // Moving a local onto the stack is another way of reading, and it needs the same check.
  EXPECT_EQ(run(oa, "take", {obj(ox)}).value.type, T_INT);
  ox->flags &= ~O_DESTRUCTED;
}

}  // namespace
