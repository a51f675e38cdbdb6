// The grammar: which fragments parse, which errors each reports, error
// recovery and the parser stack limits.
#include <gtest/gtest.h>

#include <string>

#include "compiler/compile_msg.h"
#include "compiler/grammar.h"
#include "compiler/grammar_actions.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/trees.h"
#include "lex_fixture.h"

namespace {

// Compiles short source texts and compares the parser's result and its joined messages with what
// each row expects. A row goes through check to parse, which writes the text as t.c, starts the
// lexer, resets the grammar actions, runs parse_file and then releases the names and tree blocks,
// so the next row starts without them. The messages collect in one list shared with the lexer
// fixture, which parse empties first. A result of 0 means that the parser got to the end, even if
// it reported errors on the way; 1 means that it could not recover, and 2 that its stack
// overflowed.
struct parse_case {
  const char *source;
  const char *messages;  // every message, in order
  int result;            // parse_file's result
};

class GrammarTest : public lex_test::MudlibTest {
 protected:
  // The test framework calls this version in place of the base class's, so the base's has to be
  // called from here, and before any name is entered.
  static void SetUpTestSuite() {
    MudlibTest::SetUpTestSuite();
    // An efun, as the efun table would enter it.
    const char *efuns[] = {"write", "clone_object"};
    for (int i = 0; i < 2; i++) {
      // The names must be permanent: parse drops unused identifiers after every fragment, yet many
      // fragments later `write` still has to be known as an efun.
      ident_hash_elem *e = add_permanent_ident(efuns[i]);
      // A name that already has an efun number keeps it, so the made-up indexes 0 and 1 never
      // replace a real entry.
      if (e->dn.efun_num < 0) {
        // The flag is added with |= so that other bits already set on the name are kept.
        e->token |= IHE_EFUN;
        e->dn.efun_num = static_cast<int16_t>(i);
        e->sem_value = 1;
      }
    }
  }

  // Compiles the text as t.c and returns parse_file's result. The messages stay in the shared list
  // until the next call, so callers read them after this returns.
  int parse(const std::string &text) {
    lex_test::messages().clear();
    write("t.c", text);
    start("t.c");
    // Has to come before parse_file, so that the grammar actions start fresh even when the
    // previous fragment ended in the middle of a function.
    ga_reset();
    int r = parse_file();
    end_new_file();
    // The clean-up runs whatever the result was. From here on the function and variable names of
    // the fragment are gone, and after the next call its trees are too.
    free_unused_identifiers();
    release_tree_blocks();
    return r;
  }

  // Compares the whole message text, so an extra or reordered message fails as well as a missing
  // one. The checks do not stop the test, so the later rows still run; the source is printed
  // because nothing else tells which row failed.
  void check(const parse_case &c) {
    int r = parse(c.source);
    EXPECT_EQ(all_messages(), c.messages) << "source: " << c.source;
    EXPECT_EQ(r, c.result) << "source: " << c.source;
  }
};

// Some rows sit on an edge: `case 5..3` is an empty range and still accepted, a comma may trail in
// an array, a mapping or an argument list, and `continue` inside a switch is fine as long as a
// loop surrounds it. In the last row, `asm` ends the input, or the words after it would be a parse
// error.
TEST_F(GrammarTest, ValidFragments) {
  const char *valid[] = {
      "int f() { }",
      "int x = 3; string *s; static private mapping m; float q = 1.5;",
      "inherit \"/std/room\"; private inherit \"/std/\" + \"base\";",
      "int f(); varargs void g(int x, int y); nomask public: int z;",
      "void create() { int i; for (i = 0; i < 10; i++) { if (i) continue; else break; } }",
      "mixed f(int a, mixed *b...) { return ({ a, b })[0]; }",
      "void f(int x) { switch (x) { case 1: break; case 2..5: x++; break; case 5..3: default: return; } }",
      "void f(string s) { switch (s) { case \"a\": case 0: break; case \"b\" \"c\": case (\"d\" + \"e\"): } }",
      "void f(int x) { switch (x) { case 1 + 2 * 3: case -1: case ~0: case !0: case (4): case 1 << 3 | 2 & 7 ^ 1: "
      "case 2 == 2: case 3 != 3: case 1 < 2: case 2 >= 1: case 9 % 4 / 2 - 1 >> 1: break; } }",
      "void f() { mapping m = ([ \"a\" : 1, \"b\" : 2, ]); mixed *a = ({ 1, 2, 3, }); a[1..2] = ({}); "
      "a[<1] = 2; a[2..] = a[<3..<1]; a[<2..] = a[0..<2]; a[1][2] = m[\"a\"]; (a = a)[0] = 1; }",
      "void g() {} void f() { function p = (: g :); p = (: g, 1 :); p = (: $1 + $2 :); "
      "p = function(int x) { return x; }; (*p)(1); p = (: write :); p = (: write, \"x\" :); }",
      "void f() { int x; function p = (: $(x) + $1 :); }",
      "class point { int x, y; string *names; } void f() { class point p = new(class point, x : 1, y : 2); "
      "p->x = 3; p = new(class point); }",
      "void f(object ob) { ob->move(\"x\", 1); new(\"/obj/thing\"); efun::write(1); efun::new(\"x\"); }",
      "void g(); void f() { mixed e = catch(g()); e = catch { g(); }; time_expression { g(); }; "
      "e = time_expression(g()); }",
      "void f(string s) { int a; string b; sscanf(s, \"%d %s\", a, b); parse_command(s, 0, \"%s\", b); }",
      "void f() { foreach (int x in ({1,2})) { if (x) break; } foreach (string k, mixed v in ([ ])) continue; }",
      "int g; void f() { int y; foreach (y in ({})) ; foreach (g, y in ([])) ; }",
      "void f() { int i; do { i++; --i; i--; ++i; } while (i < 3); while (i--) ; }",
      "void f() { mixed x; int y = (int)x; float z = (float)x; string *s = (string *)x; }",
      "int f(int a) { return a ? a + 1 : a << 2 | 3 && !a || ~a, -a; }",
      "void f(int x) { if (x) ; else f(1); if (x) { } if (x) f(2); else if (!x) f(3); else { f(4); } }",
      "void f(int x) { x += 1; x -= 1; x *= 2; x /= 2; x %= 3; x &= 1; x |= 2; x ^= 3; x <<= 1; x >>= 1; }",
      "void f() { while (1) { switch (2) { case 1: break; case 2: continue; } } }",
      "varargs void f(int a, mixed b) { f(a, b...); f(a, b, ); }",
      "void f() { mixed *a = @@END\nline one\nline two\nEND; string s = @END\ntext\nEND; }",
      "int x; asm this is never read",
  };
  // No row turns warnings on, so the empty message text proves that there are no errors, not that
  // the code would compile without warnings.
  for (const char *src : valid) check({src, "", 0});
}

// Every row here has result 0: these errors come from the checks made while parsing, and the
// parser itself carries on. That is why `case 1/0: case 1%0:` can report both faults, while using
// the undefined `y` twice gives one message. A switch is enough for `break` but not for
// `continue`, and a loop outside a catch block helps neither.
TEST_F(GrammarTest, StatementAndDeclarationErrors) {
  const parse_case cases[] = {
      {"void f() { break; }", "t.c line 1: break statement outside loop\n", 0},
      {"void f() { continue; }", "t.c line 1: continue statement outside loop\n", 0},
      {"void f() { switch (1) { case 1: continue; } }", "t.c line 1: continue statement outside loop\n", 0},
      {"void f() { while (1) { catch { break; }; } }",
       "t.c line 1: Cannot break out of catch { } or time_expression { }\n", 0},
      {"void f() { while (1) time_expression { continue; }; }",
       "t.c line 1: Cannot continue out of catch { } or time_expression { }\n", 0},
      {"void f(int x) { switch (x) { case \"a\": case 1: } }", "t.c line 1: Mixed case label list not allowed\n", 0},
      {"void f(int x) { switch (x) { case 1: case \"a\": } }", "t.c line 1: Mixed case label list not allowed\n", 0},
      {"void f(int x) { switch (x) { default: default: } }", "t.c line 1: Duplicate default\n", 0},
      {"void f(int x) { switch (x) { case \"a\"..\"b\": } }",
       "t.c line 1: String case labels not allowed as range bounds\n", 0},
      {"void f(int x) { switch (x) { case 1/0: case 1%0: } }",
       "t.c line 1: Division by zero\nt.c line 1: Modulo by zero\n", 0},
      {"void x;", "t.c line 1: Illegal to declare global variable of type void.\n", 0},
      {"x;", "t.c line 1: Missing type for global variable declaration\n", 0},
      {"int x += 3;", "t.c line 1: Only '=' is legal in initializers.\n", 0},
      {"void f() { int x += 1; }", "t.c line 1: Only '=' is allowed in initializers.\n", 0},
      {"void f() { for (int i += 0; ; ) ; }", "t.c line 1: Only '=' is allowed in initializers.\n", 0},
      {"void f() { void x; }", "t.c line 1: Illegal to declare local variable of type void.\n", 0},
      {"void f(void x) {}", "t.c line 1: Illegal to declare argument of type void.\n", 0},
      {"int f(x) {}", "t.c line 1: Missing type for argument\n", 0},
      {"void f(int x) { int x; }", "t.c line 1: Illegal to redeclare local name 'x'\n", 0},
      {"class c { void m; }", "t.c line 1: Illegal to declare class member of type void.\n", 0},
      {"void g() {} void f() { class g p; }", "t.c line 1: Undefined class 'g'\n", 0},
      {"void f() { y = 1; y = 2; }", "t.c line 1: Undefined variable 'y'\n", 0},
      {"void f() { mixed p = int(int x) { return x; }; }", "t.c line 1: Reserved type name unexpected.\n", 0},
      {"void f() { function p = function(int) { }; }", "t.c line 1: Missing name for function argument\n", 0},
      {"void f() { function p = function(mixed x...) { }; }",
       "t.c line 1: Anonymous varargs functions aren't implemented\n", 0},
      {"void f() { int x; function p = (: x :); }",
       "t.c line 1: Illegal to use local variable in a functional.\n", 0},
      {"void f() { int x; function p = (: x + 1 :); }",
       "t.c line 1: Illegal to use local variable in functional.\n", 0},
      {"void f() { efun::nosuch(); }", "t.c line 1: Unknown efun: nosuch\n", 0},
      // The :: forms parse; with nothing inherited none of them resolves.
      {"void f() { ::create(); room::init(); object::destroy(); }",
       "t.c line 1: No such inherited function ::create\nt.c line 1: No such inherited function room::init\n"
       "t.c line 1: No such inherited function object::destroy\n",
       0},
      {"void f() { $(1); }", "t.c line 1: $var illegal outside of function pointer.\n", 0},
      {"void f() { foreach (nope in ({})) ; }", "t.c line 1: 'nope' is not a local or a global variable.\n", 0},
      {"void f() { function p = function(int x) { return $1; }; }",
       "t.c line 1: $var illegal inside anonymous function pointer.\n", 0},
      {"int g; void f() { function p = function(int x) { return $(g); }; }",
       "t.c line 1: $var illegal inside anonymous function pointer.\n", 0},
      // A functional inside an anonymous function takes its own $(...) values.
      {"void f() { function p = function(int x) { return (: $(x) + $1 :); }; }", "", 0},
  };
  for (const auto &c : cases) check(c);
}

TEST_F(GrammarTest, WarningsNeedThePragma) {
  const parse_case cases[] = {
      {"void f() {};", "", 0},
      {"#pragma warnings\nvoid f() {};", "t.c line 2: Warning: Extra ';'. Ignored.\n", 0},
      {"#pragma warnings\nint f() { return; }", "t.c line 2: Warning: Non-void functions must return a value.\n", 0},
      {"#pragma warnings\nvoid f() { return; }", "", 0},
      {"#pragma warnings\nvoid f(mixed *a) { a[-1]; a[1..-1]; }",
       "t.c line 2: Warning: A negative constant in arr[x] no longer means indexing from the end.  Use arr[<x]\n"
       "t.c line 2: Warning: A negative constant as the second element of arr[x..y] no longer means indexing from "
       "the end.  Use arr[x..<y]\n",
       0},
      {"#pragma warnings\nvoid f() { function p = (: \"str\" :); }",
       "t.c line 2: Warning: Function pointer returning string constant is NOT a function call\n", 0},
      {"#pragma warnings\nvoid f(int a...) {}",
       "t.c line 2: Warning: Variable to hold remainder of arguments should be an array.\n", 0},
  };
  for (const auto &c : cases) check(c);
}

// Result 0 with a parse error means that the parser found its way back; 1 means that it ran out of
// input or had no state to resume in. In the two-function row the parser takes in `}`, `void`, `g`
// and more before the second fault, so that one is reported again, unlike the fault right after
// the first ';'.
TEST_F(GrammarTest, ErrorRecovery) {
  const parse_case cases[] = {
      {"int x; void f() { x x; }", "t.c line 1: parse error\n", 0},
      // Recovery skips to the next ';'; errors within three tokens of the
      // first are not reported again.
      {"int x, y; void f() { x x; y y; }", "t.c line 1: parse error\n", 0},
      {"int x, y; void f() { x x; }\nvoid g() { y y; }", "t.c line 1: parse error\nt.c line 2: parse error\n", 0},
      {"void f() { 1 = 2; }", "t.c line 1: parse error\nt.c line 1: Illegal LHS\n", 0},
      {"int x; void f() { x . x; }", "t.c line 1: parse error\n", 0},
      // After '=' the error token is taken as a bad left-hand side, which
      // then waits for another '=' until the end of the file.
      {"int x; int f() { x = ; }", "t.c line 1: parse error\n", 1},
      // Outside a function body no state takes the error token.
      {"int f() { return 1; };;", "t.c line 1: parse error\n", 1},
      {"int f() garbage\nint x;", "t.c line 1: parse error\n", 1},
      {"void f() {", "t.c line 1: parse error\n", 1},
      {"int x", "t.c line 1: parse error\n", 1},
  };
  for (const auto &c : cases) check(c);

  // Only the first six errors of a compile are reported.
  std::string many = "int x;\n";
  for (int i = 0; i < 8; i++) many += "void f" + std::to_string(i) + "() { x x; }\n";
  parse(many);
  EXPECT_EQ(lex_test::messages().size(), 6u);
  // The sixth fault is the one in f5, so it is the first errors that are kept and not the last.
  EXPECT_EQ(lex_test::messages().back(), "t.c line 7: parse error\n");
}

// Overflow has its own result, 2, apart from the 1 of a failed recovery.
TEST_F(GrammarTest, ParserStackLimits) {
  // Nesting within the 600 states parses; deeper nesting overflows.
  std::string ok = "void f() { mixed x = " + std::string(150, '(') + "1" + std::string(150, ')') + "; }";
  check({ok.c_str(), "", 0});
  std::string open, close;
  for (int i = 0; i < 7; i++) {
    open += std::string(100, '(') + "\n";
    close += std::string(100, ')') + "\n";
  }
  std::string deep = "void f() { mixed x = " + open + "1" + close + "; }";
  // The parser stops at the overflow, so the closing brackets are never reached and no second
  // message follows.
  check({deep.c_str(), "t.c line 6: parser stack overflow\n", 2});
  // Statement lists are right-recursive: each statement of a block stays on
  // the stack until the block ends.
  std::string stmts = "void f() {\n";
  // 700 empty statements are more than the 600 states, although nothing here is nested.
  for (int i = 0; i < 700; i++) stmts += " ;\n";
  stmts += "}\n";
  EXPECT_EQ(parse(stmts), 2);
  // Looks for the text alone, so the test does not depend on the line at which the statements fill
  // the stack.
  EXPECT_NE(all_messages().find("parser stack overflow"), std::string::npos);
}

TEST_F(GrammarTest, NamesDeclaredWhileParsing) {
  // A local declared in a block is gone after it; the function stays known.
  parse("void g() { { int a; a = 1; } a = 2; }");
  // The message is for the assignment after the inner block. If the local outlived its block, the
  // text would be empty.
  EXPECT_EQ(all_messages(), "t.c line 1: Undefined variable 'a'\n");
  EXPECT_EQ(lookup_ident("g"), nullptr);  // dropped after the compile
}

}  // namespace
