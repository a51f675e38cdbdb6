// Errors: catch and throw with their exact values, the uncatchable errors
// (recursion depth, value stack, evaluation cost), the report to the
// master's error_handler (also for the errors that exhaust a limit), the
// debug-log trace, call_stack, and the state an unwind resets.
#include <functional>
#include <string>

#include "eval_fixture.h"
#include "interpreter/lvalue.h"
#include "efuns/efun.h"

namespace {

// These tests make assembled functions fail and check the exact error text, who is told about it
// and what state is left behind. catching() puts a body between F_CATCH and F_END_CATCH, so the
// function returns what the catch yields. make_master() installs a master that stores each report
// in its own variables, where a test reads it after the run; without a master the report goes to
// the debug log. Tests that exhaust a limit also check that the limit is back at its normal value,
// because later runs depend on it.
class Errors : public EvalTest {
 protected:
  // catch(<body>) as a function "f" with one argument.
  object_t *catching(const std::function<void(Asm &)> &body, const char *name = "c") {
    Asm a("c.c");
    // F_CATCH carries the distance to E, where the run goes on after an error. The normal path
    // arrives there too, through F_END_CATCH, and both leave one value on the stack for the
    // return.
    a.func("f", 1, 0).op(F_CATCH).fwd("E");
    body(a);
    a.op(F_END_CATCH).label("E").ret();
    return load(a, name);
  }

  // A master whose error_handler keeps the error text, the caught flag and
  // the trace size in its variables 0..2 and returns its variable 3.
  object_t *make_master() {
    Asm m("secure/master.c");
    m.variables(4);
    m.func("error_handler", 2, 0);
    // The key is pushed before the mapping, which is the order F_INDEX takes them in.
    m.str("error").local(0).op(F_INDEX).op(F_GLOBAL_LVALUE).b(0).op(F_VOID_ASSIGN);
    m.local(1).op(F_GLOBAL_LVALUE).b(1).op(F_VOID_ASSIGN);
    m.str("trace").local(0).op(F_INDEX).efun(EF_sizeof, 1).op(F_GLOBAL_LVALUE).b(2).op(F_VOID_ASSIGN);
    // Variable 3 is the handler's answer. It stays 0, so the handler returns no text, unless a
    // test stores a string there.
    m.global(3).ret();
    master_ob = load(m, "secure/master");
    return master_ob;
  }
};

TEST_F(Errors, CatchValues) {
  // error() puts "*" in front and adds a newline only if the text lacks one: "x" becomes "*x\n",
  // while "a\n\n" keeps its two. throw hands over its value unchanged, so a thrown 0 looks the
  // same as a body that finished normally.
  const struct {
    const char *what;
    std::function<void(Asm &)> body;
    bool is_string;
    std::string text;
    int number;
  } cases[] = {
      {"error", [](Asm &a) { a.str("x").efun(EF_error, 1); }, true, "*x\n", 0},
      {"error of nothing", [](Asm &a) { a.str("").efun(EF_error, 1); }, true, "*\n", 0},
      {"two newlines", [](Asm &a) { a.str("a\n\n").efun(EF_error, 1); }, true, "*a\n\n", 0},
      {"plain", [](Asm &a) { a.op(F_CONST1).op(F_POP); }, false, "", 0},
      {"throw string", [](Asm &a) { a.str("s").efun(EF_throw, 1); }, true, "s", 0},
      {"throw 0", [](Asm &a) { a.op(F_CONST0).efun(EF_throw, 1); }, false, "", 0},
      {"throw 7", [](Asm &a) { a.num(7).efun(EF_throw, 1); }, false, "", 7},
      {"runtime", [](Asm &a) { a.num(9).str("ab").op(F_INDEX).op(F_POP); }, true, "*String index out of bounds.\n", 0},
  };
  for (const auto &c : cases) {
    run_result r = run(catching(c.body), "f", {num(0)});
    ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
    if (c.is_string) {
      EXPECT_EQ(r.text(), c.text) << c.what;
    } else {
      ASSERT_EQ(r.value.type, T_INT) << c.what;
      EXPECT_EQ(r.number(), c.number) << c.what;
    }
    // The caught value now belongs to the result, and the global must not go on holding a string.
    EXPECT_EQ(catch_value.type, T_INT);
  }
}

TEST_F(Errors, ThrowWithoutCatchAndLongMessages) {
  Asm a("t.c");
  a.func("f", 0, 0).op(F_CONST1).efun(EF_throw, 1).op(F_RETURN_ZERO);
  a.func("long", 1, 0).local(0).efun(EF_error, 1).op(F_RETURN_ZERO);
  object_t *ob = load(a, "t");
  EXPECT_EQ(run(ob, "f").error, "*Throw with no catch.\n");
  std::string big(3000, 'q');
  svalue v = {T_STRING, STRING_MALLOC, 0, {}};
  v.u.string = int_string_copy(big.c_str());
  run_result r = run(ob, "long", {v});
  free_svalue(&v);
  // The 3000 characters are cut so that the whole message, with the star in front and the newline
  // at the end, is 2047 long.
  EXPECT_EQ(r.error.size(), 2047u);
  EXPECT_EQ(r.error.back(), '\n');
}

TEST_F(Errors, CatchRestoresTheCaller) {
  Asm a("r.c");
  // g fails with three unused values on the stack, which the unwind has to drop together with g's
  // frame.
  a.func("g", 0, 0).op(F_CONST1).op(F_CONST1).op(F_CONST1).str("deep").efun(EF_error, 1).op(F_RETURN_ZERO);
  // f(x): catch(g()); return x;
  a.func("f", 1, 1).op(F_CATCH).fwd("E").call("g", 0).op(F_POP).op(F_END_CATCH).label("E").op(F_POP).local(0).ret();
  // Getting 77 back shows that local 0 is again f's own argument, so both the frame and the stack
  // position of the caller were restored.
  run_result r = run(load(a, "r"), "f", {num(77)});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.number(), 77);
}

// rec() { v0++; rec(); }: the driver's call and 49 nested ones fit.
TEST_F(Errors, TooDeepRecursion) {
  Asm a("deep.c");
  a.variables(1);
  // The counter rises before the nested call, so it tells how many frames were really entered.
  a.func("rec", 0, 0).op(F_GLOBAL_LVALUE).b(0).op(F_INC).call("rec", 0).ret();
  a.func("guarded", 0, 0).op(F_CATCH).fwd("E").call("rec", 0).op(F_POP).op(F_END_CATCH).label("E").ret();
  object_t *ob = load(a, "deep");
  ob->variables[0] = num(0);
  EXPECT_EQ(run(ob, "rec").error, "*Too deep recursion.\n");
  EXPECT_EQ(ob->variables[0].u.number, 50);
  EXPECT_EQ(too_deep_error, 0);
  // The catch does not yield a value here. The error goes on through it with a different text and
  // ends the run.
  EXPECT_EQ(run(ob, "guarded").error, "*Can't catch too deep recursion error.\n");
  EXPECT_EQ(call_depth_limit, MAX_CALL_DEPTH);
}

TEST_F(Errors, ValueStackLimit) {
  // The two counts lie on either side of the limit: 995 zeros still fit, and one more push
  // overflows.
  for (int n : {995, 996}) {
    Asm a("st.c");
    a.func("f", 0, 0);
    for (int i = 0; i < n; i++) a.op(F_CONST0);
    a.ret();
    a.func("guarded", 0, 0).op(F_CATCH).fwd("E").call("f", 0).op(F_POP).op(F_END_CATCH).label("E").ret();
    object_t *ob = load(a, "st");
    run_result r = run(ob, "f");
    if (n == 995) {
      EXPECT_TRUE(r.ok) << r.error;
    } else {
      EXPECT_EQ(r.error, "*stack overflow\n");
      // f's pushes start one frame deeper here, but the catch frame holds no values.
      EXPECT_EQ(run(ob, "guarded").error, "*Can't catch too deep recursion error.\n");
    }
  }
  // The end of the stack must be back in its normal place, or later runs would meet the limit
  // somewhere else.
  EXPECT_EQ(end_of_stack, normal_end_of_stack);
}

TEST_F(Errors, ReportsReachTheMaster) {
  object_t *m = make_master();
  Asm a("w.c");
  a.variables(1);
  a.func("plain", 0, 0).str("oops").efun(EF_error, 1).op(F_RETURN_ZERO);
  a.func("caught", 0, 0).op(F_CATCH).fwd("E").str("inner").efun(EF_error, 1).op(F_END_CATCH).label("E").ret();
  a.func("rec", 0, 0).call("rec", 0).ret();
  a.func("fill", 0, 0);
  // The count is the one that just overflows in ValueStackLimit.
  for (int i = 0; i < 996; i++) a.op(F_CONST0);
  a.ret();
  object_t *ob = load(a, "w");
  // Trace sizes count control frames. "caught" has 2, one for the function and one for its catch,
  // and "rec" has the 50 that fit before the limit.
  const struct {
    const char *fn;
    const char *error;
    int caught;
    int trace;  // frames in the trace
  } cases[] = {
      {"plain", "*oops\n", 0, 1},
      {"caught", "*inner\n", 1, 2},
      {"rec", "*Too deep recursion.\n", 0, 50},
      {"fill", "*stack overflow\n", 0, 1},
  };
  for (const auto &c : cases) {
    // The last report is cleared first, so that one left by the case before cannot pass for a new
    // one. The slot may hold a string, which has to be freed before it is overwritten.
    free_svalue(&m->variables[0]);
    m->variables[0] = const0;
    m->variables[1] = const0;
    run(ob, c.fn);
    ASSERT_EQ(m->variables[0].type, T_STRING) << c.fn;
    EXPECT_STREQ(m->variables[0].u.string, c.error) << c.fn;
    EXPECT_EQ(m->variables[1].u.number, c.caught) << c.fn;
    EXPECT_EQ(m->variables[2].u.number, c.trace) << c.fn;
  }
  // The handler ran even after "rec" and "fill" had used up a limit. Whatever room it was given,
  // both limits must be normal again.
  EXPECT_EQ(call_depth_limit, MAX_CALL_DEPTH);
  EXPECT_EQ(end_of_stack, normal_end_of_stack);

  // A string result goes to the debug log as it is.
  m->variables[3].type = T_STRING;
  m->variables[3].subtype = STRING_CONSTANT;
  m->variables[3].u.const_string = "handled by the master\n";
  std::string log;
  run_logged(ob, "plain", &log);
  EXPECT_EQ(log, "handled by the master\n");
  // The slot goes back to 0, so the master no longer refers to the constant text.
  m->variables[3] = const0;
}

TEST_F(Errors, ErrorInTheErrorHandler) {
  Asm m("secure/master.c");
  // The handler fails while it is reporting another error. The caller must still see the first
  // one, "*oops", and the second appears only in the log.
  m.func("error_handler", 2, 0).str("bad handler").efun(EF_error, 1).op(F_RETURN_ZERO);
  master_ob = load(m, "secure/master");
  Asm a("w.c");
  a.func("plain", 0, 0).str("oops").efun(EF_error, 1).op(F_RETURN_ZERO);
  std::string log;
  run_result r = run_logged(load(a, "w"), "plain", &log);
  EXPECT_EQ(r.error, "*oops\n");
  EXPECT_NE(log.find("Error in error handler: *bad handler\n"), std::string::npos) << log;
  EXPECT_TRUE(control_stack_empty());
}

TEST_F(Errors, DebugLogTraceWithoutAMaster) {
  Asm a("lib/t.c");
  a.declare("inner", 0, 0);
  a.func("outer", 0, 0).call("inner", 0).ret();
  a.next_line().next_line();
  a.func("inner", 0, 0).str("bad").efun(EF_error, 1).op(F_RETURN_ZERO);
  std::string log;
  run_result r = run_logged(load(a, "lib/t"), "outer", &log);
  EXPECT_EQ(r.error, "*bad\n");
  // The header gives the place of the error, and the frames follow from the outermost to the
  // innermost, with names padded on the left to a fixed width.
  const char *expect =
      "No error handler for error: *bad\n"
      "program: /lib/t.c, object: /lib/t, file: /lib/t.c:3\n"
      "'          outer' in '             lib/t.c' ('               lib/t') /lib/t.c:1\n"
      "'          inner' in '             lib/t.c' ('               lib/t') /lib/t.c:3\n";
  EXPECT_EQ(log, expect);
}

TEST_F(Errors, CallStackInsideACatch) {
  Asm a("cs.c");
  a.variables(2);
  // call_stack(2) gives function names and call_stack(3) origins. g keeps them in variables
  // because create discards g's return value and finishes with that of the catch.
  a.func("g", 0, 0).op(F_BYTE).b(2).efun(EF_call_stack, 1).op(F_GLOBAL_LVALUE).b(0).op(F_VOID_ASSIGN);
  a.op(F_BYTE).b(3).efun(EF_call_stack, 1).op(F_GLOBAL_LVALUE).b(1).op(F_VOID_ASSIGN).op(F_RETURN_ZERO);
  a.func("create", 0, 0).op(F_CATCH).fwd("E").call("g", 0).op(F_POP).op(F_END_CATCH).label("E").ret();
  a.func("bad", 0, 0).op(F_BYTE).b(4).efun(EF_call_stack, 1).ret();
  object_t *ob = load(a, "cs");
  ASSERT_TRUE(run(ob, "create").ok);
  ASSERT_EQ(ob->variables[0].type, T_ARRAY);
  array_t *names = ob->variables[0].u.arr;
  // The catch has a frame of its own between g and create, and the innermost frame comes first.
  ASSERT_EQ(names->size, 3u);
  EXPECT_STREQ(names->item[0].u.string, "g");
  EXPECT_STREQ(names->item[1].u.string, "CATCH");
  EXPECT_STREQ(names->item[2].u.string, "create");
  array_t *origins = ob->variables[1].u.arr;
  EXPECT_STREQ(origins->item[0].u.string, "local");
  EXPECT_STREQ(origins->item[2].u.string, "driver");
  EXPECT_EQ(run(ob, "bad").error, "*First argument of call_stack() must be 0, 1, 2, or 3.\n");
}

TEST_F(Errors, UnwindingResetsPerCallState) {
  error_context ctx;
  try {
    // These globals normally hold values only while a call is being prepared or a range assigned.
    // Setting them by hand imitates an error that strikes halfway.
    num_varargs = 3;
    call_origin = ORIGIN_CALL_OTHER;
    st_num_arg = 2;
    // The address of const0 serves only as something other than null, so that the reset can be
    // seen.
    global_lvalue_range.owner = &const0;
    error("x\n");
  } catch (const marl_error &) {
    ctx.restore();
  }
  // A leftover value would be taken by the next call as its own, for example 3 extra arguments.
  EXPECT_EQ(num_varargs, 0);
  EXPECT_EQ(call_origin, 0);
  EXPECT_EQ(st_num_arg, 0);
  EXPECT_EQ(global_lvalue_range.owner, nullptr);
}

// This sits outside the test so that the hook lambdas can count without capturing anything.
int uncaught_seen = 0;

TEST_F(Errors, UncaughtHookRunsOnlyForUncaughtErrors) {
  Asm a("hk.c");
  a.func("plain", 0, 0).str("x").efun(EF_error, 1).op(F_RETURN_ZERO);
  a.func("caught", 0, 0).op(F_CATCH).fwd("E").str("y").efun(EF_error, 1).op(F_END_CATCH).label("E").ret();
  object_t *ob = load(a, "hk");
  uncaught_seen = 0;
  uncaught_error_done = [] { uncaught_seen++; };
  // A caught error never reaches the hook, so the count stays 0 here and rises to 1 with the
  // uncaught one.
  run(ob, "caught");
  EXPECT_EQ(uncaught_seen, 0);
  run(ob, "plain");
  EXPECT_EQ(uncaught_seen, 1);
  // An error while the handling finishes is suppressed, and the next error
  // is handled normally again.
  uncaught_error_done = [] {
    // The count is 1 when this hook is first called, so that call raises the error and leaves 2.
    // Later calls see a larger number and do nothing.
    if (uncaught_seen++ == 1) error("late\n");
  };
  std::string log;
  // The error raised by the hook replaces the first one as the outcome of the run.
  EXPECT_EQ(run_logged(ob, "plain", &log).error, "*late\n");
  EXPECT_NE(log.find("Error '*late\n' while trying to print error trace -- trace suppressed.\n"), std::string::npos)
      << log;
  // If this counter stayed above 0, the next error would be taken for one raised during error
  // handling and its trace suppressed.
  EXPECT_EQ(num_error, 0);
  run_logged(ob, "plain", &log);
  EXPECT_NE(log.find("No error handler for error: *x\n"), std::string::npos) << log;
  // The hook is global and would otherwise stay in place for the tests that follow.
  uncaught_error_done = nullptr;
}

TEST_F(Errors, LocationTexts) {
  EXPECT_STREQ(get_line_number(nullptr, nullptr), "(no program)");
  ::testing::internal::CaptureStderr();
  // Nothing is running at this point, so each part of the location has to print "(none)" without
  // touching a null program or object.
  debug_message_with_location("x: ");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "x: program: (none), object: (none), file: (none)\n");
}

}  // namespace
