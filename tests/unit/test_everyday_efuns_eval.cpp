// String, value and variable efuns called from running code: the
// evaluator's dispatch supplies the arguments (defaults, counted calls),
// and the variable efuns work on the object that runs.
#include "eval_fixture.h"

namespace {

class EverydayEfuns : public EvalTest {};

TEST_F(EverydayEfuns, StringEfunsFromCode) {
  Asm a("strings.c");
  a.func("srch", 0, 0).str("abcabc").str("bc").num(1).efun(EF_strsrch, 3).ret();
  a.func("range", 0, 0).str("aaaa").str("a").str("b").num(2).num(3).efunv(EF_replace_string, 5).ret();
  a.func("bad", 0, 0).str("aaaa").str("a").str("b").str("x").efunv(EF_replace_string, 4).ret();
  a.func("plural", 0, 0).str("a knife").efun(EF_pluralize, 1).ret();
  a.func("kind", 0, 0).num(3).efun(EF_typeof, 1).ret();
  object_t *ob = load(a, "strings");
  EXPECT_EQ(run(ob, "srch").number(), 4);
  EXPECT_EQ(run(ob, "range").text(), "abba");
  EXPECT_EQ(run(ob, "bad").error, "*Bad argument 4 to replace_string()\nExpected: int Got: \"x\".\n");
  EXPECT_EQ(run(ob, "plural").text(), "knives");
  EXPECT_EQ(run(ob, "kind").text(), "int");
}

TEST_F(EverydayEfuns, VariablesOfTheRunningObject) {
  Asm a("vars.c");
  a.variables(2);  // v0, v1
  a.func("set", 0, 0).str("v1").num(42).efun(EF_store_variable, 2).str("v1").efun(EF_fetch_variable, 1).ret();
  a.func("direct", 0, 0).global(1).ret();
  a.func("unknown", 0, 0).str("zz").efun(EF_fetch_variable, 1).ret();
  object_t *ob = load(a, "vars");
  EXPECT_EQ(run(ob, "set").number(), 42);
  EXPECT_EQ(run(ob, "direct").number(), 42);
  EXPECT_EQ(run(ob, "unknown").error, "*No variable named 'zz'!\n");
}

}  // namespace
