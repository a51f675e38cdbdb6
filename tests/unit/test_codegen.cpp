// The compiler's back end: generated code (compared as listings), compile
// errors and warnings, constant folding, inheritance, and the compiler's
// state after errors.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "compiler/compile_msg.h"
#include "compiler/compiler.h"
#include "compiler/disassembler.h"
#include "compiler/lex.h"
#include "compiler/program.h"
#include "interpreter/error.h"
#include "lex_fixture.h"
#include "values/outbuf.h"
#include "values/stralloc.h"

namespace {

// Programs the tests compiled, as the loader would know them, by name
// without leading slash and ".c".
std::map<std::string, program_t *> &loaded() {
  static std::map<std::string, program_t *> m;
  return m;
}

std::string normalise(const char *file) {
  std::string n = file;
  while (!n.empty() && n[0] == '/') n.erase(0, 1);
  if (n.size() > 2 && n.compare(n.size() - 2, 2, ".c") == 0) n.resize(n.size() - 2);
  return n;
}

program_t *lookup_loaded(const char *file) {
  auto it = loaded().find(normalise(file));
  return it == loaded().end() ? nullptr : it->second;
}

class CodegenTest : public lex_test::MudlibTest {
 protected:
  void SetUp() override {
    MudlibTest::SetUp();
    compile_inherit_lookup = lookup_loaded;
  }
  void TearDown() override {
    for (auto &e : loaded()) free_prog(e.second, 1);
    loaded().clear();
    compile_inherit_lookup = nullptr;
    MudlibTest::TearDown();
  }

  // Compiles `text` as `path`; null after errors.
  program_t *compile(const std::string &text, const std::string &path = "t.c") {
    lex_test::messages().clear();
    write(path, text);
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    return compile_file(fd, path.c_str());
  }

  // Compiles a program and registers it for inherit statements.
  program_t *load(const std::string &path, const std::string &text) {
    program_t *p = compile(text, path);
    EXPECT_TRUE(p) << path << ": " << all_messages();
    if (p) loaded()[normalise(path.c_str())] = p;
    return p;
  }

  static std::string listing(const program_t *p) {
    outbuffer_t out;
    outbuf_zero(&out);
    disassemble(&out, p);
    std::string s = out.buffer ? out.buffer : "";
    outbuf_free(&out);
    return s;
  }

  // The listing of a program compiled from `text` (empty after errors).
  std::string code_of(const std::string &text) {
    program_t *p = compile(text);
    if (!p) return "ERRORS: " + all_messages();
    std::string s = listing(p);
    free_prog(p, 1);
    return s;
  }

  // The messages of a compile that must fail.
  std::string errors_of(const std::string &text) {
    program_t *p = compile(text);
    if (p) free_prog(p, 1);
    return all_messages();
  }
};

struct listing_case {
  const char *source;
  const char *listing;
};

TEST_F(CodegenTest, InstructionSequences) {
  const listing_case cases[] = {
      // Small pushes merge into one instruction; the call's value is popped.
      {"void g(int a, int b, string c, int d); void f(int a, int b) { g(a, 1, \"x\", b); }",
       "\n;; Function f\n"
       "0000: push local 0, number 1, string 1, local 1\n"
       "0006: call g                0\n"
       "000a: pop \n"
       "000b: return_zero \n"},
      // Numbers by size; assignments to locals whose value is unused.
      {"void f() { int x; x = 300; x = -5; x = 64; x = 5; }",
       "\n;; Function f\n"
       "0000: number 300\n"
       "0005: (void)assign_local LV0\n"
       "0007: -byte -5\n"
       "0009: (void)assign_local LV0\n"
       "000b: byte 64\n"
       "000d: (void)assign_local LV0\n"
       "000f: byte 5\n"
       "0011: (void)assign_local LV0\n"
       "0013: return_zero \n"},
      {"void f() { int i; while (i < 10) i++; }",
       "\n;; Function f\n"
       "0000: branch 0005 (0006)\n"
       "0003: local_lvalue LV0\n"
       "0005: inc(x) \n"
       "0006: loop_cond_number LV0 < 10 bbranch_when_non_zero 0009 (0003)\n"
       "000e: return_zero \n"},
      {"void f() { for (;;) { } }",
       "\n;; Function f\n"
       "0000: bbranch 0001 (0000)\n"
       "0003: return_zero \n"},
      {"void g(int i); void f() { int i, j; for (i = 0; i < j; i++) g(i); }",
       "\n;; Function f\n"
       "0000: const0 \n"
       "0001: (void)assign_local LV0\n"
       "0003: branch 000b (000f)\n"
       "0006: local LV0\n"
       "0008: call g                0\n"
       "000c: pop \n"
       "000d: loop_incr LV0\n"
       "000f: loop_cond_local LV0 < LV1 bbranch_when_non_zero 000c (0006)\n"
       "0014: return_zero \n"},
      // A return inside two foreach loops ends both.
      {"int f(mixed *a) { foreach (mixed x in a) foreach (mixed y in a) return 0; }",
       "\n;; Function f\n"
       "0000: local LV0\n"
       "0002: foreach (array) local 1\n"
       "0005: branch 0010 (0016)\n"
       "0008: local LV0\n"
       "000a: foreach (array) local 2\n"
       "000d: branch 0005 (0013)\n"
       "0010: exit_foreach \n"
       "0011: exit_foreach \n"
       "0012: return_zero \n"
       "0013: next_foreach 0004 (0010)\n"
       "0016: next_foreach 000f (0008)\n"
       "0019: return_zero \n"},
      // Both short cuts of a chain land after its last operand.
      {"int f(int a, int b, int c) { return a || b || c; }",
       "\n;; Function f\n"
       "0000: local LV0\n"
       "0002: || 0009 (000c)\n"
       "0005: local LV1\n"
       "0007: || 0004 (000c)\n"
       "000a: local LV2\n"
       "000c: return \n"},
      // 3, 4, 5, 6 make a direct table; without a default the switch goes
      // past the table.
      {"void f(int x) { switch (x) { case 3: case 4: x++; case 5: case 6: break; } }",
       "\n;; Function f\n"
       "0000: local LV0\n"
       "0002: switch\n"
       "      type: fe table: 0013-001f deflt: 0010\n"
       "000a: local_lvalue LV0\n"
       "000c: inc(x) \n"
       "000d: branch 0011 (001f)\n"
       "0010: branch 000e (001f)\n"
       "      switch table (for 0002)\n"
       "\t 0: 000a\n"
       "\t 1: 000a\n"
       "\t 2: 000d\n"
       "\t 3: 000d\n"
       "\tminval = 3\n"
       "001f: return_zero \n"},
      {"void f(int x) { switch (x) { case 3: x++; case 5: break; default: x--; } }",
       "\n;; Function f\n"
       "0000: local LV0\n"
       "0002: switch\n"
       "      type: f1 table: 0016-0022 deflt: 0010\n"
       "000a: local_lvalue LV0\n"
       "000c: inc(x) \n"
       "000d: branch 0014 (0022)\n"
       "0010: local_lvalue LV0\n"
       "0012: dec(x) \n"
       "0013: branch 000e (0022)\n"
       "      switch table (for 0002)\n"
       "\t3   \t000a\n"
       "\t5   \t000d\n"
       "0022: return_zero \n"},
      // A range is two entries, the lower one marked 1.
      {"void f(int x) { switch (x) { case 1..3: break; case 10: break; } }",
       "\n;; Function f\n"
       "0000: local LV0\n"
       "0002: switch\n"
       "      type: f1 table: 0013-0025 deflt: 0010\n"
       "000a: branch 001a (0025)\n"
       "000d: branch 0017 (0025)\n"
       "0010: branch 0014 (0025)\n"
       "      switch table (for 0002)\n"
       "\t1   \t0001\n"
       "\t3   \t000a\n"
       "\t10  \t000d\n"
       "0025: return_zero \n"},
      {"void g(); int f() { return catch(g()); }",
       "\n;; Function f\n"
       "0000: catch 0008\n"
       "0003: call g                0\n"
       "0007: pop \n"
       "0008: end_catch \n"
       "0009: return \n"},
      // Initialisers run from #global_init#, appended after the functions.
      {"int x = 3; string s = \"a\"; void f() { }",
       "\n;; Function f\n"
       "0000: return_zero \n"
       "\n;; Function #global_init#\n"
       "0001: byte 3\n"
       "0003: global_lvalue x\n"
       "0005: (void)assign \n"
       "0006: short_string \"a\"\n"
       "0008: global_lvalue s\n"
       "000a: (void)assign \n"
       "000b: return_zero \n"},
      {"void f(string s) { int a; string b; sscanf(s, \"%d %s\", a, b); }",
       "\n;; Function f\n"
       "0000: push local 0, string 1\n"
       "0004: sscanf 2\n"
       "0006: local_lvalue LV1\n"
       "0008: (void)assign \n"
       "0009: local_lvalue LV2\n"
       "000b: (void)assign \n"
       "000c: pop \n"
       "000d: return_zero \n"},
      // The default argument is supplied; sizeof of a literal folds; an
      // efun without a result pushes nothing when its value is unused.
      {"void f() { object o = this_player(); write(sizeof(({ 1, 2 }))); }",
       "\n;; Function f\n"
       "0000: const0 \n"
       "0001: this_player \n"
       "0002: (void)assign_local LV0\n"
       "0004: byte 2\n"
       "0006: write \n"
       "0007: return_zero \n"},
      {"f() { return sizeof(({ f(), 2 })) + write(1); }",
       "\n;; Function f\n"
       "0000: call f                0\n"
       "0004: pop \n"
       "0005: push number 2, number 1\n"
       "0009: write \n"
       "000a: const0 \n"
       "000b: + \n"
       "000c: return \n"},
      {"void f() { int i = 3; while (i--) ; do { i++; } while (!i); }",
       "\n;; Function f\n"
       "0000: byte 3\n"
       "0002: (void)assign_local LV0\n"
       "0004: branch 0002 (0007)\n"
       "0007: while_dec LV0--, branch 0002 (0007)\n"
       "000b: local_lvalue LV0\n"
       "000d: inc(x) \n"
       "000e: local LV0\n"
       "0010: bbranch_when_zero 0006 (000b)\n"
       "0013: return_zero \n"},
      {"void f(mapping m) { foreach (string k, int v in m) { if (k) break; continue; } }",
       "\n;; Function f\n"
       "0000: local LV0\n"
       "0002: foreach (mapping) local 1, local 2\n"
       "0006: branch 000e (0015)\n"
       "0009: local LV1\n"
       "000b: branch_when_zero 0006 (0012)\n"
       "000e: exit_foreach \n"
       "000f: branch 0008 (0018)\n"
       "0012: branch 0002 (0015)\n"
       "0015: next_foreach 000d (0009)\n"
       "0018: return_zero \n"},
      // == picks branch_ne; x != 0 tests x; x == 0 is !x.
      {"int f(int x) { if (x == 1) return 2; else if (x != 0) return 3; return x == 0; }",
       "\n;; Function f\n"
       "0000: push local 0, number 1\n"
       "0004: branch_ne 0008 (000d)\n"
       "0007: byte 2\n"
       "0009: return \n"
       "000a: branch 000a (0015)\n"
       "000d: local LV0\n"
       "000f: branch_when_zero 0005 (0015)\n"
       "0012: byte 3\n"
       "0014: return \n"
       "0015: local LV0\n"
       "0017: ! \n"
       "0018: return \n"},
      {"void f() { function p = (: $1 + $(3) :); p = function(int a) { return a; }; p = (: f :); }",
       "\n;; Function f\n"
       "0000: byte 3\n"
       "0002: aggregate 1\n"
       "0005: (::) <functional, 1 args>\nCode:\n"
       "000a: push local 1, local 0\n"
       "000e: + \n"
       "000f: return \n"
       "0010: (void)assign_local LV0\n"
       "0012: (::) <anonymous function, 1 args, 0 locals, ends at 001a>\nCode:\n"
       "0018: local LV0\n"
       "001a: return \n"
       "001b: (void)assign_local LV0\n"
       "001d: const0 \n"
       "001e: (::) <local_fun> f\n"
       "0022: (void)assign_local LV0\n"
       "0024: return_zero \n"},
      // Spread arguments are expanded deepest first, by distance from the top.
      {"varargs void g(mixed *a...); void f(mixed *a, mixed *b) { g(a..., 1, b...); }",
       "\n;; Function f\n"
       "0000: push local 0, number 1, local 1\n"
       "0005: expand_varargs 2 from top of stack\n"
       "0007: expand_varargs top of stack\n"
       "0009: call g                0\n"
       "000d: pop \n"
       "000e: return_zero \n"},
      // Efuns behind a prefix; call_other gets the name as a string.
      {"void f(object o) { o->go(1, 2, 3); environment(o); }",
       "\n;; Function f\n"
       "0000: push local 0, string 1, number 1, number 2, number 3\n"
       "0007: call_other 5\n"
       "000a: pop \n"
       "000b: local LV0\n"
       "000d: environment \n"
       "000f: pop \n"
       "0010: return_zero \n"},
  };
  for (const auto &c : cases) EXPECT_EQ(code_of(c.source), c.listing) << c.source;
}

TEST_F(CodegenTest, StringSwitchTable) {
  std::string l = code_of("void f(string s) { switch (s) { case \"a\": case 0: break; case \"b\": s = 0; } }");
  // Three entries: the type byte is 1 * 16 + 15, and 0 sorts first.
  EXPECT_NE(l.find("type: 1f table: 0013-0025 deflt: 0010\n"), std::string::npos) << l;
  EXPECT_NE(l.find("\t0   \t000a\n"), std::string::npos) << l;
  EXPECT_NE(l.find("\t\"a\"\t000a\n"), std::string::npos) << l;
  EXPECT_NE(l.find("\t\"b\"\t000d\n"), std::string::npos) << l;
}

}  // namespace
