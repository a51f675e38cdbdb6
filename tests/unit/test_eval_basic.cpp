// The dispatch loop on hand-assembled code: integer arithmetic and its
// wrap, branches, ||/&&, push items, loops and the evaluation cost,
// foreach, indexing and lvalues, increments, aggregates and varargs
// spreading, and the read rule for destructed objects.
#include <climits>

#include "eval_fixture.h"
#include "values/buffer.h"

namespace {

// The tests share one path: an Asm assembles named functions, load() makes an object of them, and
// run() calls one by name and returns either a value or the error text. In func(), the first
// number is the argument count and the second the count of further locals; locals are numbered
// from 0 with the arguments first.
class Eval : public EvalTest {};

TEST_F(Eval, IntegerOperatorsWrap) {
  // Chosen for the edges: 65536 * 65536 is 2^32 and wraps to 0, a shift by 33 acts as a shift by
  // 33 - 32 = 1, and division truncates toward zero, so -7 / 2 is -3 with remainder -1. INT_MIN /
  // -1 has no int32 result and is undefined in plain C++, so the interpreter has to treat it
  // apart.
  const struct {
    int opcode;
    int32_t a, b, expect;
  } cases[] = {
      {F_ADD, INT_MAX, 1, INT_MIN},        {F_SUBTRACT, INT_MIN, 1, INT_MAX},
      {F_MULTIPLY, 65536, 65536, 0},       {F_MULTIPLY, -7, 6, -42},
      {F_DIVIDE, INT_MIN, -1, INT_MIN},    {F_DIVIDE, -7, 2, -3},
      {F_MOD, INT_MIN, -1, 0},             {F_MOD, -7, 2, -1},
      {F_LSH, 1, 33, 2},                   {F_RSH, -16, 2, -4},
      {F_AND, 12, 10, 8},                  {F_OR, 12, 10, 14},
      {F_XOR, 12, 10, 6},                  {F_EQ, 3, 3, 1},
      {F_NE, 3, 3, 0},                     {F_LT, -1, 0, 1},
      {F_LE, 2, 2, 1},                     {F_GT, 2, 2, 0},
      {F_GE, 2, 3, 0},
  };
  for (const auto &c : cases) {
    Asm a("ops.c");
    // The left operand is pushed first, which matters for subtraction, division, shifts and the
    // ordered comparisons.
    a.func("f", 0, 0).num(c.a).num(c.b).op(c.opcode).ret();
    object_t *ob = load(a, "ops");
    run_result r = run(ob, "f");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.number(), c.expect) << get_f_name(c.opcode) << " " << c.a << " " << c.b;
    EXPECT_EQ(r.value.subtype, 0);
  }
}

TEST_F(Eval, UnaryOperators) {
  // The negation of INT_MIN does not fit in 32 bits and wraps back to INT_MIN. F_NOT yields
  // exactly 0 or 1, so 7 becomes 0 and not some other false or true value.
  const struct {
    int opcode;
    int32_t a, expect;
  } cases[] = {
      {F_NEGATE, INT_MIN, INT_MIN}, {F_NEGATE, 5, -5}, {F_COMPL, 0, -1}, {F_NOT, 0, 1}, {F_NOT, 7, 0},
  };
  for (const auto &c : cases) {
    Asm a("un.c");
    a.func("f", 0, 0).num(c.a).op(c.opcode).ret();
    run_result r = run(load(a, "un"), "f");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.number(), c.expect) << get_f_name(c.opcode);
  }
  // ! of a string is 0.
  Asm a("un2.c");
  a.func("f", 0, 0).str("x").op(F_NOT).ret();
  EXPECT_EQ(run(load(a, "un2"), "f").number(), 0);
}

TEST_F(Eval, PushItemsAndConstants) {
  Asm a("push.c");
  // push: number 5, local 0, string 0; then aggregate them with -byte 3.
  a.string_index("hello");
  // F_PUSH takes an item count and then one byte per item: the high bits give the kind and the low
  // bits the value or index, so 0x45 is 0x40 plus 5, the number 5. F_NBYTE stores its operand
  // positive and pushes it negated. The 4 for F_AGGREGATE covers the three pushed items and the
  // -3.
  a.func("f", 1, 0).op(F_PUSH).b(3).b(0x45).b(0xC0).b(0x00).op(F_NBYTE).b(3).op(F_AGGREGATE).w(4).ret();
  run_result r = run(load(a, "push"), "f", {num(9)});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.value.type, T_ARRAY);
  array_t *arr = r.value.u.arr;
  ASSERT_EQ(arr->size, 4u);
  EXPECT_EQ(arr->item[0].u.number, 5);
  EXPECT_EQ(arr->item[1].u.number, 9);
  EXPECT_STREQ(arr->item[2].u.string, "hello");
  EXPECT_EQ(arr->item[3].u.number, -3);
}

// cond ? 1 : 2 through each conditional branch, for values that are and
// are not the integer 0.
TEST_F(Eval, ConditionalBranches) {
  // Only the integer 0 counts as zero for these branches; a string takes the non-zero side
  // whatever it holds. The v column is not read when string_value is set.
  const struct {
    int opcode;
    bool string_value;
    int32_t v, expect;  // 1: branch taken
  } cases[] = {
      {F_BRANCH_WHEN_ZERO, false, 0, 1},     {F_BRANCH_WHEN_ZERO, false, 3, 0},
      {F_BRANCH_WHEN_ZERO, true, 0, 0},      {F_BRANCH_WHEN_NON_ZERO, false, 0, 0},
      {F_BRANCH_WHEN_NON_ZERO, true, 0, 1},  {F_BRANCH_WHEN_NON_ZERO, false, -1, 1},
  };
  for (const auto &c : cases) {
    Asm a("br.c");
    a.func("f", 0, 0);
    if (c.string_value)
      a.str("");
    else
      a.num(c.v);
    // Falling through returns 0 and the jump to T returns 1, so the result tells directly whether
    // the branch was taken.
    a.op(c.opcode).fwd("T").op(F_CONST0).ret().label("T").op(F_CONST1).ret();
    run_result r = run(load(a, "br"), "f");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.number(), c.expect) << get_f_name(c.opcode) << " " << c.v;
  }
}

TEST_F(Eval, LogicalOperatorsKeepTheValue) {
  const struct {
    int opcode;
    int32_t left, expect;
  } cases[] = {
      {F_LOR, 7, 7}, {F_LOR, 0, 9}, {F_LAND, 0, 0}, {F_LAND, 7, 9},
  };
  for (const auto &c : cases) {
    Asm a("lg.c");
    // When the left value decides the outcome, the opcode jumps to E with that value still on the
    // stack, so 7 || 9 returns 7 rather than 1. Otherwise it goes on to push 9, and that becomes
    // the result.
    a.func("f", 0, 0).num(c.left).op(c.opcode).fwd("E").num(9).label("E").ret();
    run_result r = run(load(a, "lg"), "f");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.number(), c.expect) << get_f_name(c.opcode) << " " << c.left;
  }
}

// sum = 0; for (i = 0; i < n; i++) sum += i; return ({ eval_cost(), sum });
// 4 set-up + 1 branch + 1 first test + 10 * (3 body + 1 fused incr/test)
// + the eval_cost() call (2 instructions), with the limit as a number and
// as a local.
TEST_F(Eval, LoopAndEvalCost) {
  for (int form = 0; form < 2; form++) {
    Asm a("loop.c");
    a.func("f", 1, 2);
    // Local 0 is the argument n, local 1 is i and local 2 is sum. These four instructions are the
    // set-up part of the expected cost.
    a.op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).b(1).op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).b(2);
    // Entering at the test lets a loop with nothing to do skip its body. This first pass runs the
    // test without the increment, which is why it is charged separately.
    a.op(F_BRANCH).fwd("C");
    a.label("B").local(1).op(F_LOCAL_LVALUE).b(2).op(F_VOID_ADD_EQ);
    // The increment has to stand directly before the loop condition: the pair is charged as one
    // instruction per round, and anything placed between them would change the cost checked below.
    a.op(F_LOOP_INCR).b(1);
    a.label("C");
    if (form == 0)
      a.op(F_LOOP_COND_NUMBER).b(1).i32(10).bwd("B");
    else
      a.op(F_LOOP_COND_LOCAL).b(1).b(0).bwd("B");
    a.op(F_NBYTE).b(1).efun(EF_set_eval_limit, 1).local(2).op(F_AGGREGATE).w(2).ret();
    run_result r = run(load(a, "loop"), "f", {num(10)});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.value.type, T_ARRAY);
    // The call returns what is left of the budget, and 4 + 1 + 1 + 40 + 2 = 48 instructions have
    // been used by then. Adding or removing any instruction before the call shifts this number.
    // Both loop forms must cost the same.
    EXPECT_EQ(r.value.u.arr->item[0].u.number, max_cost - (4 + 1 + 1 + 40 + 2)) << "form " << form;
    EXPECT_EQ(r.value.u.arr->item[1].u.number, 45);
  }
}

TEST_F(Eval, SwitchThroughADirectTable) {
  Asm a("sw.c");
  // The three addresses after the kind byte are the table's start, its end and the default target.
  // The table lists one address per consecutive case and closes with the lowest case value, here
  // 1, so a value v selects entry v - 1.
  a.func("f", 1, 0).local(0).op(F_SWITCH).b(SWITCH_DIRECT).addr("TAB").addr("END").addr("D");
  a.label("C1").op(F_BYTE).b(10).ret();
  a.label("C2").op(F_BYTE).b(20).ret();
  a.label("C3").op(F_BYTE).b(30).ret();
  a.label("D").op(F_BYTE).b(99).ret();
  a.label("TAB").addr("C1").addr("C2").addr("C3").i32(1).label("END");
  object_t *ob = load(a, "sw");
  // 0 and 4 lie just outside the two ends of the table and must reach the default, while 1 to 3
  // cover each entry.
  const int32_t expect[][2] = {{0, 99}, {1, 10}, {2, 20}, {3, 30}, {4, 99}};
  for (const auto &c : expect) EXPECT_EQ(run(ob, "f", {num(c[0])}).number(), c[1]) << c[0];
}

TEST_F(Eval, WhileDecCountsDown) {
  // n = 5; while (n--) count++;  count's final value and n's.
  Asm a("wd.c");
  a.func("f", 0, 2).op(F_NUMBER).i32(5).op(F_VOID_ASSIGN_LOCAL).b(0);
  a.op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).b(1).op(F_BRANCH).fwd("C");
  a.label("B").op(F_LOCAL_LVALUE).b(1).op(F_INC);
  // The value is tested before it is decremented: 5, 4, 3, 2 and 1 run the body, and 0 ends the
  // loop but is still decremented. That gives a count of 5 and a final n of -1.
  a.label("C").op(F_WHILE_DEC).b(0).bwd("B");
  a.local(1).local(0).op(F_AGGREGATE).w(2).ret();
  run_result r = run(load(a, "wd"), "f");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.u.arr->item[0].u.number, 5);
  EXPECT_EQ(r.value.u.arr->item[1].u.number, -1);
}

TEST_F(Eval, TooLongEvaluation) {
  // The low limit makes the endless loop in f stop quickly, and it is also the 100 that the log
  // line must show.
  max_cost = 100;
  Asm a("spin.c");
  a.func("f", 0, 0).label("L").op(F_BBRANCH).bwd("L");
  // The catch in g must not swallow the cost error, or code could go on running past its limit.
  // The error leaves the catch with a message of its own.
  a.func("g", 0, 0).op(F_CATCH).fwd("E").call("f", 0).op(F_POP).op(F_END_CATCH).label("E").ret();
  object_t *ob = load(a, "spin");
  std::string log;
  run_result r = run_logged(ob, "f", &log);
  EXPECT_EQ(r.error, "*Too long evaluation. Execution aborted.\n");
  EXPECT_NE(log.find("object /spin: eval_cost too big 100\n"), std::string::npos) << log;
  EXPECT_EQ(max_eval_error, 0);  // cleared by the uncaught report
  r = run_logged(ob, "g", &log);
  EXPECT_EQ(r.error, "*Can't catch eval cost too big error.\n");
}

TEST_F(Eval, ForeachOverArrayStringAndMapping) {
  // sum of the elements, of the characters, and of keys * 100 + values.
  Asm a("fe.c");
  a.variables(1);
  a.func("arr", 1, 2).op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).b(2);
  // The operands are a flags byte and two variable numbers; with flags 0 only the last one, local
  // 1, is used. The branch goes to F_NEXT_FOREACH first, which stores the next element and jumps
  // back to B as long as there is one, so an empty container never enters the body.
  a.local(0).op(F_FOREACH).b(0).b(1).op(F_BRANCH).fwd("N");
  a.label("B").local(1).op(F_LOCAL_LVALUE).b(2).op(F_VOID_ADD_EQ);
  a.label("N").op(F_NEXT_FOREACH).bwd("B").local(2).ret();
  // flags 0x04: key and value locals; 0x05: key global, value local;
  // 0x06: key local, value global.
  for (int flags : {0x04, 0x05, 0x06}) {
    // The name doubles as a label suffix, because all functions are assembled into one Asm and arr
    // already uses B and N.
    std::string fn = "map" + std::to_string(flags);
    a.func(fn.c_str(), 1, 3).op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).b(3);
    // Bit 1 turns the key operand from a local into a global number and bit 2 does the same for
    // the value. The object has a single global, number 0, so the two bits are not tried together.
    a.local(0).op(F_FOREACH).b(flags).b((flags & 1) ? 0 : 1).b((flags & 2) ? 0 : 2).op(F_BRANCH).fwd("N" + fn);
    a.label("B" + fn);
    if (flags & 1) a.global(0); else a.local(1);
    a.num(100).op(F_MULTIPLY);
    if (flags & 2) a.global(0); else a.local(2);
    a.op(F_ADD).op(F_LOCAL_LVALUE).b(3).op(F_VOID_ADD_EQ);
    a.label("N" + fn).op(F_NEXT_FOREACH).bwd("B" + fn).local(3).ret();
  }
  object_t *ob = load(a, "fe");

  array_t *arr = allocate_array(4);
  for (int i = 0; i < 4; i++) arr->item[i] = make_number(i + 1);
  svalue av = {T_ARRAY, 0, 0, {}};
  av.u.arr = arr;
  // 1 + 2 + 3 + 4 = 10. The array is still freed by the test afterwards, so the run must leave the
  // test's own reference in place.
  EXPECT_EQ(run(ob, "arr", {av}).number(), 10);
  free_array(arr);
  EXPECT_EQ(run(ob, "arr", {cstr("AB")}).number(), 65 + 66);

  mapping_t *m = allocate_mapping(4);
  for (int k = 1; k <= 3; k++) {
    svalue key = make_number(k);
    *find_for_insert(m, &key, false) = make_number(k * 2);
  }
  svalue mv = {T_MAPPING, 0, 0, {}};
  mv.u.map = m;
  for (int flags : {0x04, 0x05, 0x06}) {
    std::string fn = "map" + std::to_string(flags);
    run_result r = run(ob, fn.c_str(), {mv});
    ASSERT_TRUE(r.ok) << r.error;
    // The keys 1 to 3 give (1 + 2 + 3) * 100 = 600 and the values 2 + 4 + 6 = 12. A sum is used
    // because it does not depend on the order in which the mapping is walked.
    EXPECT_EQ(r.number(), 600 + 12) << fn;
  }
  // One variable over a mapping visits its keys.
  EXPECT_EQ(run(ob, "arr", {mv}).number(), 6);
  free_mapping(m);

  run_result bad = run(ob, "arr", {num(3)});
  // rfind with position 0 is a starts-with check: it matches the fixed beginning and ignores
  // whatever the message adds after the 3.
  EXPECT_EQ(bad.error.rfind("*Bad argument 2 to foreach\nExpected: array Got: 3", 0), 0u) << bad.error;
}

// The keys are taken once: a key deleted by the body is still visited,
// with the undefined value.
TEST_F(Eval, ForeachOverAMappingThatLosesItsKeys) {
  Asm a("fd.c");
  a.variables(1);
  // visits = 0; sum = 0; foreach (k, v in m) { visits++; sum += v; last = v;
  //   map_delete(m, 1); map_delete(m, 2); } return ({ visits, sum });
  a.func("f", 1, 4).op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).b(3).op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).b(4);
  a.local(0).op(F_FOREACH).b(FOREACH_MAPPING).b(1).b(2).op(F_BRANCH).fwd("N");
  a.label("B").op(F_LOCAL_LVALUE).b(3).op(F_INC);
  a.local(2).op(F_LOCAL_LVALUE).b(4).op(F_VOID_ADD_EQ);
  // The global outlives the call, so the test can look at the value of the last visit after the
  // run has ended.
  a.local(2).op(F_GLOBAL_LVALUE).b(0).op(F_VOID_ASSIGN);
  // Both keys go on the first visit, whichever comes first, so the second visit is sure to find
  // its key missing.
  a.local(0).op(F_CONST1).efun(EF_map_delete, 2).local(0).op(F_BYTE).b(2).efun(EF_map_delete, 2);
  a.label("N").op(F_NEXT_FOREACH).bwd("B").local(3).local(4).op(F_AGGREGATE).w(2).ret();
  object_t *ob = load(a, "fd");
  mapping_t *m = allocate_mapping(4);
  for (int k = 1; k <= 2; k++) {
    svalue key = make_number(k);
    *find_for_insert(m, &key, false) = make_number(k * 10);
  }
  svalue mv = {T_MAPPING, 0, 0, {}};
  mv.u.map = m;
  run_result r = run(ob, "f", {mv});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.u.arr->item[0].u.number, 2);
  // Only the first visit finds a real value; the second adds nothing. The sum is therefore 10 or
  // 20 depending on the mapping's order, and 30 would mean that the deletion was not seen.
  int32_t sum = r.value.u.arr->item[1].u.number;
  EXPECT_TRUE(sum == 10 || sum == 20) << sum;
  EXPECT_TRUE(is_undefined(&ob->variables[0]));
  EXPECT_EQ(m->count, 0u);
  free_mapping(m);
}

TEST_F(Eval, ForeachCountsBeyondSixteenBits) {
  Asm a("big.c");
  a.func("count", 1, 2).op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).b(2);
  a.local(0).op(F_FOREACH).b(0).b(1).op(F_BRANCH).fwd("N");
  a.label("B").op(F_LOCAL_LVALUE).b(2).op(F_INC);
  a.label("N").op(F_NEXT_FOREACH).bwd("B").local(2).ret();
  object_t *ob = load(a, "big");
  // 70000 is above 65535, the largest 16-bit count; a counter of that width would stop at 70000 -
  // 65536 = 4464 rounds. The string below checks the same for characters.
  array_t *arr = allocate_array(70000);
  svalue av = {T_ARRAY, 0, 0, {}};
  av.u.arr = arr;
  EXPECT_EQ(run(ob, "count", {av}).number(), 70000);
  free_array(arr);
  std::string s(70001, 'x');
  // This value owns the malloc'd copy made on the next line, so it is released through free_svalue
  // once the run is over.
  svalue sv = {T_STRING, STRING_MALLOC, 0, {}};
  sv.u.string = int_string_copy(s.c_str());
  EXPECT_EQ(run(ob, "count", {sv}).number(), 70001);
  free_svalue(&sv);
}

TEST_F(Eval, IndexingEdges) {
  Asm a("ix.c");
  // The index goes on the stack first and the container on top of it; F_INDEX and F_RINDEX both
  // expect that order.
  a.func("idx", 2, 0).local(1).local(0).op(F_INDEX).ret();
  a.func("ridx", 2, 0).local(1).local(0).op(F_RINDEX).ret();
  object_t *ob = load(a, "ix");
  // Reading a string at its own length is allowed and gives 0, so index 3 of "abc" succeeds while
  // 4 fails. F_RINDEX counts from the end starting at 1, so 1 gives 'c'.
  const struct {
    const char *fn;
    svalue c, i;
    const char *error;  // null: expect `value`
    int32_t value;
  } cases[] = {
      {"idx", cstr("abc"), num(1), nullptr, 'b'},
      {"idx", cstr("abc"), num(3), nullptr, 0},
      {"idx", cstr("abc"), num(4), "*String index out of bounds.\n", 0},
      {"idx", cstr("abc"), num(-1), "*String index out of bounds.\n", 0},
      {"idx", cstr("abc"), cstr("x"), "*String indexes must be integers.\n", 0},
      {"ridx", cstr("abc"), num(1), nullptr, 'c'},
      {"idx", num(0), num(1), "*Value being indexed is zero.\n", 0},
      {"idx", num(5), num(1), "*Cannot index value of type 'int'.\n", 0},
  };
  for (const auto &c : cases) {
    run_result r = run(ob, c.fn, {c.c, c.i});
    if (c.error) {
      EXPECT_EQ(r.error, c.error);
    } else {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.number(), c.value);
    }
  }
  array_t *arr = allocate_array(3);
  svalue av = {T_ARRAY, 0, 0, {}};
  av.u.arr = arr;
  // Unlike a string, an array has no readable slot at its length: index 3 of 3 elements is already
  // an error.
  EXPECT_EQ(run(ob, "idx", {av, num(3)}).error, "*Array index out of bounds.\n");
  EXPECT_EQ(run(ob, "idx", {av, num(-1)}).error, "*Array index must be positive or zero.\n");
  // Counted from the end this is 3 - 4 = -1, yet it is reported as out of bounds, not with the
  // message for a negative index.
  EXPECT_EQ(run(ob, "ridx", {av, num(4)}).error, "*Array index out of bounds.\n");
  free_array(arr);
}

// The arguments of set are container, index and new value. The value is pushed first, then the
// index, then the lvalue of the container, which F_INDEX_LVALUE narrows to one element for the
// assignment or increment that follows.
TEST_F(Eval, IndexedAndByteLvalues) {
  Asm a("lv.c");
  // a[i] = v; return a;
  a.func("set", 3, 0).local(2).local(1).op(F_LOCAL_LVALUE).b(0).op(F_INDEX_LVALUE).op(F_VOID_ASSIGN).local(0).ret();
  // ++a[i]; return a;
  a.func("bump", 2, 0).local(1).op(F_LOCAL_LVALUE).b(0).op(F_INDEX_LVALUE).op(F_PRE_INC).op(F_POP).local(0).ret();
  object_t *ob = load(a, "lv");
  array_t *arr = allocate_array(3);
  svalue av = {T_ARRAY, 0, 0, {}};
  av.u.arr = arr;
  EXPECT_EQ(run(ob, "set", {av, num(3), num(1)}).error, "*Array index out of bounds\n");
  run_result r = run(ob, "set", {av, num(2), num(7)});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(arr->item[2].u.number, 7);  // arrays are shared by reference
  free_array(arr);

  r = run(ob, "set", {cstr("abc"), num(1), num('X')});
  // For strings the check is on the returned local.
  EXPECT_EQ(r.text(), "aXc");
  EXPECT_EQ(run(ob, "set", {cstr("abc"), num(1), num(0)}).error, "*Strings cannot contain 0 bytes.\n");
  // Index 3 of "abc" can be read, as IndexingEdges shows, but it cannot be assigned.
  EXPECT_EQ(run(ob, "set", {cstr("abc"), num(3), num('x')}).error, "*Index out of bounds in string index lvalue.\n");
  EXPECT_EQ(run(ob, "set", {cstr("abc"), num(1), cstr("x")}).error, "*Illegal rhs to char lvalue\n");
  // Incrementing the byte 0xff gives 256, which is 0 in eight bits, and a 0 byte would end the
  // string early. The same step on a buffer below is legal, since a buffer may hold zeros.
  svalue one = cstr("\xff");
  EXPECT_EQ(run(ob, "bump", {one, num(0)}).error, "*Strings cannot contain 0 bytes.\n");

  buffer_t *b = allocate_buffer(2);
  b->item[0] = 255;
  svalue bv = {T_BUFFER, 0, 0, {}};
  bv.u.buf = b;
  r = run(ob, "bump", {bv, num(0)});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(b->item[0], 0);  // a buffer byte wraps
  free_buffer(b);

  mapping_t *m = allocate_mapping(2);
  svalue mv = {T_MAPPING, 0, 0, {}};
  mv.u.map = m;
  // The mapping starts out empty, so assigning through the lvalue has to insert the key "k" as
  // well as store the 4.
  ASSERT_TRUE(run(ob, "set", {mv, cstr("k"), num(4)}).ok);
  EXPECT_EQ(find_string_in_mapping(m, "k")->u.number, 4);
  free_mapping(m);
}

// a[s..e] = v through each range lvalue form; returns a.
TEST_F(Eval, RangeLvalues) {
  Asm a("rg.c");
  const struct {
    const char *fn;
    int opcode;
  } forms[] = {{"nn", F_NN_RANGE_LVALUE}, {"rn", F_RN_RANGE_LVALUE}, {"nr", F_NR_RANGE_LVALUE}, {"rr", F_RR_RANGE_LVALUE}};
  // The stack order is new value, start, end, then the lvalue of the target. The two letters of a
  // form belong to start and end: n counts from the front, r from the back.
  for (const auto &f : forms)
    a.func(f.fn, 4, 0).local(1).local(2).local(3).op(F_LOCAL_LVALUE).b(0).op(f.opcode).op(F_VOID_ASSIGN).local(0).ret();
  object_t *ob = load(a, "rg");
  // In the r forms, an index i on "abcd" means 4 - i: rr with 2 and 1 covers positions 2 to 3 and
  // gives "abQ". The end is inclusive, so start 4 with end 3 is an empty range at the tail, and
  // assigning to it appends.
  const struct {
    const char *fn;
    const char *target, *value;
    int s, e;
    const char *expect;  // the result, or the error
  } cases[] = {
      {"nn", "abcd", "XY", 1, 2, "aXYd"},
      {"nn", "abcd", "Z", 1, 2, "aZd"},
      {"nn", "abcd", "", 0, 3, ""},
      {"nn", "abcd", "12", 4, 3, "abcd12"},
      {"rn", "abcd", "Q", 3, 1, "aQcd"},
      {"nr", "abcd", "Q", 0, 2, "Qd"},
      {"rr", "abcd", "Q", 2, 1, "abQ"},
      {"nn", "abcd", "Q", 0, 4, "*The 2nd index to range lvalue must be >= -1 and < sizeof(indexed value)\n"},
      {"nn", "abcd", "Q", 5, 1, "*The 1st index to range lvalue must be >= 0 and <= sizeof(indexed value)\n"},
  };
  for (const auto &c : cases) {
    run_result r = run(ob, c.fn, {cstr(c.target), cstr(c.value), num(c.s), num(c.e)});
    // A leading '*' marks an expected error, so a result that itself starts with '*' cannot be put
    // in this table.
    if (c.expect[0] == '*')
      EXPECT_EQ(r.error, c.expect) << c.fn << " " << c.s << " " << c.e;
    else
      EXPECT_EQ(r.text(), c.expect) << c.fn << " " << c.s << " " << c.e << " " << r.error;
  }
  EXPECT_EQ(run(ob, "nn", {cstr("abcd"), num(1), num(0), num(1)}).error, "*Illegal rhs to string range lvalue.\n");
  EXPECT_EQ(run(ob, "nn", {num(1), num(1), num(0), num(0)}).error, "*Range lvalue on illegal type\n");

  array_t *arr = allocate_array(4), *rhs = allocate_array(1);
  for (int i = 0; i < 4; i++) arr->item[i] = num(i + 1);
  rhs->item[0] = num(9);
  svalue av = {T_ARRAY, 0, 0, {}}, rv = {T_ARRAY, 0, 0, {}};
  av.u.arr = arr;
  rv.u.arr = rhs;
  run_result r = run(ob, "nn", {av, rv, num(1), num(2)});
  ASSERT_EQ(r.value.type, T_ARRAY) << r.error;
  // Two of the four elements give way to one, so the size is 4 - 2 + 1 = 3 and the old last
  // element, 4, moves from index 3 to index 2.
  ASSERT_EQ(r.value.u.arr->size, 3u);
  EXPECT_EQ(r.value.u.arr->item[1].u.number, 9);
  EXPECT_EQ(r.value.u.arr->item[2].u.number, 4);
  free_array(arr);
  free_array(rhs);

  buffer_t *b = allocate_buffer(3), *bz = allocate_buffer(2);
  bz->item[0] = 7;
  bz->item[1] = 8;
  svalue bv = {T_BUFFER, 0, 0, {}}, zv = {T_BUFFER, 0, 0, {}};
  bv.u.buf = b;
  zv.u.buf = bz;
  r = run(ob, "nn", {bv, zv, num(1), num(2)});
  ASSERT_EQ(r.value.type, T_BUFFER) << r.error;
  EXPECT_EQ(r.value.u.buf->item[1], 7);
  EXPECT_EQ(b->item[2], 8);  // same length: written in place
  free_buffer(b);
  free_buffer(bz);
}

TEST_F(Eval, ClassesAndMappings) {
  Asm a("cl.c");
  // Two members make 0 and 1 the valid member numbers; the function far reads number 2, the first
  // one past the end.
  a.klass("pair", 2);
  // p = new(class pair, 1, 2); p->m1 = 5; return ({ p->m0, p->m1 });
  a.func("f", 0, 1).op(F_CONST1).op(F_BYTE).b(2).op(F_NEW_CLASS).b(0).op(F_VOID_ASSIGN_LOCAL).b(0);
  // The instance is pushed as a plain value, not as an lvalue. That is enough because instances
  // are shared by reference, so the write shows up when local 0 is read again.
  a.op(F_BYTE).b(5).local(0).op(F_MEMBER_LVALUE).b(1).op(F_VOID_ASSIGN);
  a.local(0).op(F_MEMBER).b(0).local(0).op(F_MEMBER).b(1).op(F_AGGREGATE).w(2).ret();
  a.func("empty", 0, 0).op(F_NEW_EMPTY_CLASS).b(0).op(F_MEMBER).b(1).ret();
  a.func("far", 0, 0).op(F_NEW_EMPTY_CLASS).b(0).op(F_MEMBER).b(2).ret();
  a.func("notclass", 0, 0).op(F_CONST1).op(F_MEMBER).b(0).ret();
  // ([ "a": 1, "b": 2 ])["b"]
  a.func("map", 0, 0).str("b").str("a").op(F_CONST1).str("b").op(F_BYTE).b(2).op(F_AGGREGATE_ASSOC).w(4).op(F_INDEX).ret();
  object_t *ob = load(a, "cl");
  run_result r = run(ob, "f");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.u.arr->item[0].u.number, 1);
  EXPECT_EQ(r.value.u.arr->item[1].u.number, 5);
  EXPECT_EQ(run(ob, "empty").number(), 0);
  EXPECT_EQ(run(ob, "far").error, "*Class has no corresponding member.\n");
  EXPECT_EQ(run(ob, "notclass").error, "*Tried to take a member of something that isn't a class.\n");
  // The 4 given to F_AGGREGATE_ASSOC counts keys and values together, two pairs here. The index
  // "b" is pushed before the pairs, so that the finished mapping ends up on top of it.
  EXPECT_EQ(run(ob, "map").number(), 2);
}

TEST_F(Eval, IncrementForms) {
  const struct {
    int opcode;
    bool is_float;
    // A double holds every int32 exactly, so INT_MAX and INT_MIN survive the table; a float column
    // would round INT_MAX.
    double start, result, after;
  } cases[] = {
      {F_PRE_INC, true, 1.5, 2.5, 2.5},  {F_POST_INC, true, 1.5, 1.5, 2.5},
      {F_PRE_DEC, false, 3, 2, 2},       {F_POST_DEC, false, 3, 3, 2},
      {F_POST_INC, false, INT_MAX, INT_MAX, INT_MIN},
  };
  for (const auto &c : cases) {
    Asm a("inc.c");
    // The pair returned is the value of the expression and then the variable itself, read after
    // the step. Only both together tell the pre forms from the post forms.
    a.func("f", 1, 0).op(F_LOCAL_LVALUE).b(0).op(c.opcode).local(0).op(F_AGGREGATE).w(2).ret();
    svalue start = c.is_float ? make_real(static_cast<float>(c.start)) : num(static_cast<int32_t>(c.start));
    run_result r = run(load(a, "inc"), "f", {start});
    ASSERT_TRUE(r.ok) << r.error;
    const svalue *res = &r.value.u.arr->item[0], *after = &r.value.u.arr->item[1];
    if (c.is_float) {
      EXPECT_EQ(res->type, T_FLOAT);
      EXPECT_FLOAT_EQ(res->u.real, static_cast<float>(c.result));
      EXPECT_FLOAT_EQ(after->u.real, static_cast<float>(c.after));
    } else {
      EXPECT_EQ(res->u.number, static_cast<int32_t>(c.result));
      EXPECT_EQ(after->u.number, static_cast<int32_t>(c.after));
    }
  }
  Asm a("inc2.c");
  // F_INC leaves no value behind, unlike the pre and post forms, so the function ends with
  // F_RETURN_ZERO rather than returning a result from the stack.
  a.func("f", 1, 0).op(F_LOCAL_LVALUE).b(0).op(F_INC).op(F_RETURN_ZERO);
  EXPECT_EQ(run(load(a, "inc2"), "f", {cstr("s")}).error, "*++ of non-numeric argument\n");
}

}  // namespace
