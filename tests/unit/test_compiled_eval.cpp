// Compiled programs run by the evaluator: the instruction sequences, switch
// tables, function pointers, initialisers and inheritance entries that the
// compiler writes mean what the interpreter does with them.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "compiler/compile_msg.h"
#include "compiler/compiler.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "efun_call.h"
#include "eval_fixture.h"
#include "values/outbuf.h"

namespace {

// Short source texts are written to a temporary directory, compiled by the real compiler and run
// by the evaluator, and the values that come back are compared with the expected ones. The fixture
// keeps each compiled program under its name, so that a later source can inherit it through the
// lookup hook; an inherited program must therefore be compiled first. Variable initialisers run
// before an object is handed to the test. Compiler messages gather in one string, which is printed
// when a compilation fails.
std::string compile_messages;
void collect(const char *, const char *text) { compile_messages += text; }

// The lookup hook is a plain function and cannot see the fixture, so SetUp points this at the
// programs of the running test.
std::map<std::string, program_t *> *inheritable = nullptr;
// Keys are the bare names given to compile_object, so leading slashes are dropped: "/a" and "a"
// find the same program. An unknown name gives null.
program_t *find_compiled(const char *file) {
  std::string n = file;
  while (!n.empty() && n[0] == '/') n.erase(0, 1);
  auto it = inheritable->find(n);
  return it == inheritable->end() ? nullptr : it->second;
}

class CompiledEvalTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    // The identifier and define tables outlive a single test, so they are filled once per process;
    // the two lookups also skip tables that are already filled.
    static bool tables = false;
    if (!tables) {
      if (!lookup_ident("int")) init_identifiers();
      if (!lookup_define_text("VELMOR")) add_predefines();
      tables = true;
    }
    char tmpl[] = "/tmp/velmor_ceval_XXXXXX";
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array.
    root_ = mkdtemp(tmpl);
    old_cwd_ = std::filesystem::current_path();
    // Sources are written and opened by relative path, so the process moves into the new directory
    // for the length of the test.
    std::filesystem::current_path(root_);
    old_sink_ = set_compile_message_sink(collect);
    inheritable = &programs_;
    compile_inherit_lookup = find_compiled;
  }
  void TearDown() override {
    // The hook goes first, so that nothing can look up a program that is about to be freed.
    compile_inherit_lookup = nullptr;
    for (auto &e : programs_) free_prog(e.second, 1);
    programs_.clear();
    set_compile_message_sink(old_sink_);
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(root_);
    EvalTest::TearDown();
  }

  // Compiles `text` as `name` ".c" into an object (its initialisers run),
  // and keeps the program for inherit statements naming it.
  object_t *compile_object(const std::string &name, const std::string &text) {
    std::string path = name + ".c";
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // next lines open it for reading.
    std::ofstream(path) << text;
    compile_messages.clear();
    program_t *p = compile_file(open(path.c_str(), O_RDONLY), path.c_str());
    EXPECT_TRUE(p) << compile_messages;
    // EXPECT_TRUE does not stop the function, hence the explicit return; callers assert on the
    // object before using it.
    if (!p) return nullptr;
    // TearDown frees what is kept here. A second program under the same name would displace the
    // first, so names must differ within a test.
    programs_[name] = p;
    object_t *ob = make_object(name.c_str(), p);
    objects.push_back(ob);
    // The initialiser is looked for as the last compiled function, with a name starting with '#'.
    // The count is tested first because a program without functions has no last index.
    if (p->num_compiler_functions && compiler_function_name(p, p->num_compiler_functions - 1)[0] == '#') {
      run_result r = run(ob, "#global_init#");
      EXPECT_TRUE(r.ok) << r.error;
    }
    return ob;
  }

  std::filesystem::path root_, old_cwd_;
  compile_message_sink old_sink_ = nullptr;
  std::map<std::string, program_t *> programs_;
};

struct number_case {
  const char *source;  // defines f(int n)
  int n;
  int result;
};

TEST_F(CompiledEvalTest, IntegerPrograms) {
  // Locals such as s are used without being set, so many rows also rely on them starting at 0. In
  // the switch with n = 3, case 3 falls through into case 4 and gives 5. In the nested loops j
  // counts only as 0, 1, 3 and 4, so i from 0 to 7 adds 0+1+2+2+3+4+4+4 = 20. The range assignment
  // turns the array into ({ 1, 7, 4 }), hence 3 * 100 + 7.
  const number_case cases[] = {
      {"int f(int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }", 15, 610},
      {"int f(int n) { int i, s; for (i = 0; i < n; i++) s += i; return s; }", 10, 45},
      {"int f(int n) { int s; while (n--) s += 2; return s; }", 7, 14},
      {"int f(int n) { int s; do { s++; } while (s < n); return s; }", 4, 4},
      {"int f(int n) { int i, j, s; for (i = 0; i < n; i++) for (j = 0; j < i; j++) { if (j == 2) continue; "
       "if (j > 4) break; s++; } return s; }",
       8, 20},
      {"int f(int n) { switch (n) { case 1: return 10; case 2..4: return 20; case 7: case 8: return 30; } return -1; }", 3,
       20},
      {"int f(int n) { switch (n) { case 3: n++; case 4: n++; break; case 5: case 6: return 0; default: n = 100; } "
       "return n; }",
       3, 5},
      {"int f(int n) { switch (n) { case 3: case 4: case 5: return n * 2; } return 0; }", 6, 0},
      {"int f(int n) { switch (n) { default: return 5; } }", 1, 5},
      {"int f(int n) { switch (n) { case -5..-1: return 1; case 0: return 2; case 1..100: return 3; } return 4; }", -3, 1},
      {"int f(int n) { switch (n) { case -5..-1: return 1; case 0: return 2; case 1..100: return 3; } return 4; }", 101,
       4},
      {"int f(int n) { int s; foreach (int x in ({ 1, 2, 3, n })) { if (x == 2) continue; s += x; } return s; }", 10, 14},
      {"int f(int n) { int s; foreach (int x in ({ 1, 2, 3 })) foreach (int y in ({ 10, 20 })) if (y == n) return x * y; "
       "return s; }",
       20, 20},
      {"int f(int n) { mapping m = ([ \"a\" : 1, \"b\" : n ]); int s; foreach (string k, int v in m) s += v; return s; }",
       5, 6},
      {"int f(int n) { return n || 7 || 8; }", 0, 7},
      {"int f(int n) { return n && 7 && 8; }", 1, 8},
      {"int f(int n) { return n > 3 ? n << 1 : -n; }", 5, 10},
      {"int f(int n) { mixed e = catch(error(\"x\")); return e == \"*x\\n\" ? n : -1; }", 9, 9},
      {"int f(int n) { int *a = ({ 1, 2, 3, 4 }); a[1..2] = ({ n }); return sizeof(a) * 100 + a[1]; }", 7, 307},
      {"class p { int x; int y; } int f(int n) { class p v = new(class p, y: n); v->x = 2; return v->x * v->y; }", 5, 10},
      {"varargs int g(int *a...) { return sizeof(a); } int f(int n) { return g(1, ({ 2, 3 })..., n); }", 0, 4},
      {"int f(int n) { return (-2147483647 - 1) / -1 == -2147483648 && (-2147483647 - 1) % -1 == 0 ? n : 0; }", 3, 3},
  };
  for (const auto &c : cases) {
    // The row's index makes the name, t0, t1 and so on, which keeps the programs apart in the map.
    object_t *ob = compile_object("t" + std::to_string(&c - cases), c.source);
    ASSERT_TRUE(ob) << c.source;
    run_result r = run(ob, "f", {num(c.n)});
    ASSERT_TRUE(r.ok) << c.source << ": " << r.error;
    EXPECT_EQ(r.number(), c.result) << c.source;
  }
}

TEST_F(CompiledEvalTest, StringSwitch) {
  object_t *ob = compile_object("s", "int f(string s) { switch (s) { case \"a\": return 1; case \"bb\": return 2; "
                                     "case 0: return 3; default: return 4; } }");
  ASSERT_TRUE(ob);
  EXPECT_EQ(run(ob, "f", {cstr("bb")}).number(), 2);
  EXPECT_EQ(run(ob, "f", {cstr("a")}).number(), 1);
  EXPECT_EQ(run(ob, "f", {cstr("zz")}).number(), 4);
  // The number 0 has its own branch and must not end up in default, as the unlisted string "zz"
  // does.
  EXPECT_EQ(run(ob, "f", {num(0)}).number(), 3);
}

TEST_F(CompiledEvalTest, InitialisersAndInheritance) {
  ASSERT_TRUE(compile_object("a", "int x = 5; int f() { return 1; } int g() { return f() * 100 + x; }"));
  ASSERT_TRUE(compile_object("b", "int y = 7; int f() { return 2; }"));
  object_t *ob = compile_object("c", "inherit \"a\"; inherit \"b\"; int z = 9; "
                                     "int h() { return g() * 1000 + ::f() * 100 + b::f() * 10 + z + y; }");
  ASSERT_TRUE(ob);
  // a's own call of f reaches b's f; x and y were set by the inherited
  // initialisers.
  run_result r = run(ob, "h");
  ASSERT_TRUE(r.ok) << r.error;
  // g gives 2 * 100 + 5 = 205 because its call of f lands in b. The plain ::f() contributes 1 *
  // 100, so it picks the f of a, the first inherit, while b::f() contributes 2 * 10.
  EXPECT_EQ(r.number(), 205 * 1000 + 100 + 20 + 9 + 7);
  // An f defined in the inheriting program replaces a's for the call inside g: 3 * 100 + 5.
  object_t *d = compile_object("d", "inherit \"a\"; int f() { return 3; }");
  ASSERT_TRUE(d);
  EXPECT_EQ(run(d, "g").number(), 305);
}

// A return inside catch or time_expression leaves nothing of those blocks
// behind: the caller gets the value and the stacks are clean.  The compiler
// emits the plain return there (the instruction count is observable); the
// evaluator's return has to close the catch and release what the blocks
// keep on the stack.  Enabled once the evaluator does.
TEST_F(CompiledEvalTest, ReturnInsideCatch) {
  object_t *ob = compile_object("rc", "int f(int n) { catch { if (n) return n + 1; }; return -1; } "
                                      "int g(int n) { time_expression { return n * 2; }; } "
                                      "int h(int n) { return f(n) + g(n) + f(0); }");
  ASSERT_TRUE(ob);
  run_result r = run(ob, "h", {num(4)});
  ASSERT_TRUE(r.ok) << r.error;
  // f(4) returns 5 from inside catch and g(4) returns 8 from inside time_expression. f(0) comes
  // last and runs through its catch to -1, after both early returns have happened.
  EXPECT_EQ(r.number(), 5 + 8 - 1);
}

// A value as text: strings quoted, arrays in braces.
std::string shown(const svalue &v) {
  if (v.type == T_STRING) return std::string("\"") + v.u.string + "\"";
  if (v.type == T_INT) return std::to_string(v.u.number);
  // Other types become "?", so an unexpected one shows up as a text mismatch.
  if (v.type != T_ARRAY) return "?";
  std::string s = "({";
  for (uint32_t i = 0; i < v.u.arr->size; i++) {
    if (i) s += ",";
    s += shown(v.u.arr->item[i]);
  }
  return s + "})";
}

TEST_F(CompiledEvalTest, FunctionsAndVariablesEfuns) {
  ASSERT_TRUE(compile_object("base", "#pragma save_types\nint x = 1; static string *s; int f(int a, string b) { return a; }"));
  object_t *ob = compile_object("top", "inherit \"base\"; private mapping m; void g() { } int y = 2;");
  ASSERT_TRUE(ob);
  // Inherited entries come before the program's own. With flag 1 a function row holds the name,
  // the number of arguments, the return type and then the argument types, so g, which takes none,
  // ends after "void ".
  const char *cases[][2] = {
      {"functions 0", "({\"f\",\"g\"})"},
      {"functions 1", "({({\"f\",2,\"int \",\"int \",\"string \"}),({\"g\",0,\"void \"})})"},
      {"variables 0", "({\"x\",\"s\",\"m\",\"y\"})"},
      {"variables 1", "({({\"x\",\"int \"}),({\"s\",\"static string * \"}),({\"m\",\"private mapping \"}),({\"y\",\"int \"})})"},
  };
  for (const auto &c : cases) {
    std::string which = c[0];
    int flag = which.back() - '0';
    // Cuts the space and the digit, so "functions 1" becomes the name "functions" with flag 1; the
    // flag has to be a single digit.
    which.resize(which.size() - 2);
    efun_test::outcome r = efun_test::run(which.c_str(), {obj(ob), flag});
    ASSERT_FALSE(r.raised) << r.error;
    EXPECT_EQ(shown(r.v), c[1]) << c[0];
    r.release();
  }
}

// Two inherited variables of one name: the name refers to the second.
TEST_F(CompiledEvalTest, SameVariableFromTwoInherits) {
  ASSERT_TRUE(compile_object("va", "int x = 1; int ax() { return x; }"));
  ASSERT_TRUE(compile_object("vb", "int x = 2;"));
  object_t *ob = compile_object("vc", "inherit \"va\"; inherit \"vb\"; int f() { return x * 10 + ax(); }");
  ASSERT_TRUE(ob);
  // The x in vc is vb's 2, while ax still reads va's own 1: 2 * 10 + 1.
  EXPECT_EQ(run(ob, "f").number(), 21);
}

}  // namespace
