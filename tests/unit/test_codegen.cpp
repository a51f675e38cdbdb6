// The compiler's back end: generated code (compared as listings), compile
// errors and warnings, constant folding, inheritance, and the compiler's
// state after errors.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>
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
  // The map outlives a single test, so TearDown has to release the programs and empty it;
  // otherwise a later test could inherit from a freed program. It holds one program per name, so a
  // test loads each name once.
  static std::map<std::string, program_t *> m;
  return m;
}

// Gives the different spellings of a file one key: "/std/a.c", "std/a.c" and "std/a" all become
// "std/a". Both load() and the inherit lookup go through here, so the two must keep agreeing on
// the form.
std::string normalise(const char *file) {
  std::string n = file;
  while (!n.empty() && n[0] == '/') n.erase(0, 1);
  // The size test keeps the subtraction from wrapping on short names and leaves a bare ".c" as it
  // is.
  if (n.size() > 2 && n.compare(n.size() - 2, 2, ".c") == 0) n.resize(n.size() - 2);
  return n;
}

// Stands in for the loader when the compiler meets an inherit statement. Null means that the
// program is not loaded, which ends the compile without a message, as InheritedFileNotLoaded
// shows.
program_t *lookup_loaded(const char *file) {
  auto it = loaded().find(normalise(file));
  return it == loaded().end() ? nullptr : it->second;
}

// Runs sources through the real compile_file: the text is written to a file, opened and compiled,
// and the messages are collected by the base fixture. Programs that other sources inherit are
// registered with load() and live until TearDown; a program returned by compile() belongs to the
// test, which must free it.
class CodegenTest : public lex_test::MudlibTest {
 protected:
  void SetUp() override {
    MudlibTest::SetUp();
    // The hook is a global of the compiler, so TearDown clears it again; otherwise it would stay
    // in place for tests that know nothing of this map.
    compile_inherit_lookup = lookup_loaded;
  }
  void TearDown() override {
    // The programs go while the base fixture is still set up, in the reverse order of SetUp.
    for (auto &e : loaded()) free_prog(e.second, 1);
    loaded().clear();
    compile_inherit_lookup = nullptr;
    MudlibTest::TearDown();
  }

  // Compiles `text` as `path`; null after errors.
  program_t *compile(const std::string &text, const std::string &path = "t.c") {
    // Messages pile up across compiles, so they are cleared first; all_messages() then describes
    // just the latest compile.
    lex_test::messages().clear();
    write(path, text);
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    return compile_file(fd, path.c_str());
  }

  // Compiles a program and registers it for inherit statements.
  program_t *load(const std::string &path, const std::string &text) {
    program_t *p = compile(text, path);
    // An ASSERT cannot be used in a function that returns a value, so a failed compile is reported
    // here and null is returned, without an entry in the map.
    EXPECT_TRUE(p) << path << ": " << all_messages();
    if (p) loaded()[normalise(path.c_str())] = p;
    return p;
  }

  static std::string listing(const program_t *p) {
    outbuffer_t out;
    outbuf_zero(&out);
    disassemble(&out, p);
    // The buffer pointer stays null when nothing was written, and a std::string must not be built
    // from null. The text is copied before outbuf_free releases it.
    std::string s = out.buffer ? out.buffer : "";
    outbuf_free(&out);
    return s;
  }

  // The listing of a program compiled from `text` (empty after errors).
  std::string code_of(const std::string &text) {
    program_t *p = compile(text);
    // A failed compile comes back as text, so the comparison with the expected listing fails and
    // shows the compiler's messages instead of stopping on a null program.
    if (!p) return std::string("ERRORS: ") + all_messages();
    const char *why = nullptr;
    // Each program whose listing is compared must also pass the validators. The block is checked
    // first, and the code only if the block is sound, because the second check relies on the
    // offsets inside the block.
    EXPECT_TRUE(validate_program_block(reinterpret_cast<const unsigned char *>(p), p->total_size, true, &why) &&
                validate_program_code(p, &why))
        << text << ": " << (why ? why : "");
    std::string s = listing(p);
    free_prog(p, 1);
    return s;
  }

  // The messages of a compile that must fail.
  std::string errors_of(const std::string &text) {
    // The result holds whatever was reported, so warnings of a program that compiled are included.
    // An empty string means only that there were no messages; cases use it for sources that must
    // be accepted.
    program_t *p = compile(text);
    if (p) free_prog(p, 1);
    return all_messages();
  }
};

// The listing is compared as a whole, so a changed instruction length shows up in every address
// after it.
struct listing_case {
  const char *source;
  const char *listing;
};

// Addresses are hexadecimal. A branch shows its distance and then its target in parentheses, and
// the distance counts from the operand, not from the opcode. The branch at 0000 with distance 5
// has its operand at 0001 and lands on 0006. Backward branches subtract: loop_cond_number at 0006
// has its branch operand at 000c after a one-byte local and a four-byte number, and 000c minus 9
// is 0003.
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
  // The source is printed on a mismatch, and EXPECT lets the remaining cases run, so one change to
  // the generator shows all the sequences it affects.
  for (const auto &c : cases) EXPECT_EQ(code_of(c.source), c.listing) << c.source;
}

TEST_F(CodegenTest, StringSwitchTable) {
  // Cases "a" and 0 share a body, so both table entries hold 000a. The three-byte break there puts
  // the body of "b" at 000d, and its three bytes put the default branch at 0010. The table then
  // runs from 0013 to 0025, which is 18 bytes, or six for each of the three entries.
  std::string l = code_of("void f(string s) { switch (s) { case \"a\": case 0: break; case \"b\": s = 0; } }");
  // Three entries: the type byte is 1 * 16 + 15, and 0 sorts first.
  EXPECT_NE(l.find("type: 1f table: 0013-0025 deflt: 0010\n"), std::string::npos) << l;
  // The entries are searched for one by one, so the test does not fix an order between the two
  // string keys.
  EXPECT_NE(l.find("\t0   \t000a\n"), std::string::npos) << l;
  EXPECT_NE(l.find("\t\"a\"\t000a\n"), std::string::npos) << l;
  EXPECT_NE(l.find("\t\"b\"\t000d\n"), std::string::npos) << l;
}

// An empty messages string means that the source must compile without errors or warnings.
struct error_case {
  const char *source;
  const char *messages;  // every message, in order
};

// Each source is compiled separately, and the full message text is compared, so a follow-up error
// that appears or vanishes also fails the case. For random(a...), for example, the refused spread
// does not count as an argument, and a second message reports too few arguments.
TEST_F(CodegenTest, DeclarationErrors) {
  // Declares v0 to v50, which is 51 locals in one function. The string must stay alive and
  // unchanged while the table is in use, as the table keeps only its c_str() pointer.
  std::string many_locals = "void f() { int ";
  for (int i = 0; i < 51; i++) many_locals += (i ? ", v" : "v") + std::to_string(i);
  many_locals += "; }";
  const error_case cases[] = {
      {"int f() {} int f() {}", "t.c line 1: Redeclaration of function f.\n"},
      {"int f(int a); int f(string a, int b) {}", "t.c line 1: Number of arguments disagrees with previous definition.\n"},
      {"#pragma warnings\nint f(int a); void f(int a) {}",
       "t.c line 2: Warning: Return type doesn't match prototype ( int vs void )\n"},
      {"#pragma strict_types\nf() {}", "t.c line 2: \"#pragma strict_types\" requires type of function\n"},
      {many_locals.c_str(), "t.c line 1: Too many local variables\n"},
      {"class c { int a; } class c { int b; }", "t.c line 1: Illegal to redefine class c\n"},
      {"class c { int a; } void f() { class c x; x->b = 1; }", "t.c line 1: Class 'c' has no member 'b'\n"},
      {"void f() { int x; x->a = 1; }", "t.c line 1: Left argument of -> is not a class\n"},
      {"void f() { g(); }", "t.c line 1: Undefined function g\n"},
      {"void g(int a); void f() { g(); }", "t.c line 1: Wrong number of arguments to g\n    Expected: 1  Got: 0\n"},
      {"void g(int a); void f() { g(\"x\"); }", "t.c line 1: Bad type for argument 1 of g ( int vs string )\n"},
      {"void g(int a); void f(mixed *a) { g(a...); }",
       "t.c line 1: Illegal to pass a variable number of arguments to non-varargs function g\n\n"},
      {"void f() { this_object(1); }", "t.c line 1: Too many arguments to this_object\n"},
      {"void f() { random(); }", "t.c line 1: Too few arguments to random\n"},
      {"void f() { random(\"x\"); }", "t.c line 1: Bad argument 1 to efun random()\n"},
      {"void f(mixed *a) { random(a...); }",
       "t.c line 1: Illegal to pass variable number of arguments to non-varargs efun random\n"
       "t.c line 1: Too few arguments to random\n"},
      {"int x = \"a\";", "t.c line 1: Type mismatch ( int vs string ) when initializing x\n"},
      {"void f() { int x = \"a\"; }", "t.c line 1: Type mismatch ( int vs string ) when initializing x\n"},
      {"void f() { for (int i = \"a\"; ; ) ; }", "t.c line 1: Type mismatch ( int vs string ) when initializing.\n"},
      {"int f() { return \"x\"; }", "t.c line 1: Type of returned value doesn't match function return type ( string vs int )\n"},
      {"void f() { int x; string s; x = s; }", "t.c line 1: Bad assignment ( int vs string ).\n"},
      {"void f() { string s; s -= 5; }", "t.c line 1: Bad assignment ( string vs int ).\n"},
      {"void f() { string s; s += 5; s += 1.5; }", ""},
      {"void f() { int x = (int)\"a\"; }", "t.c line 1: Cannot cast string to int \n"},
      {"void f() { int x; string s; x == s; }",
       "t.c line 1: == always false because of incompatible types ( int vs string ).\n"},
      {"void f() { int x; string s; x != s; }",
       "t.c line 1: != always true because of incompatible types ( int vs string ).\n"},
      {"void f() { object o; o < 1; }", "t.c line 1: Bad left argument to '<' : \"object \"\n"},
      {"void f() { int x; x <= \"a\"; }", "t.c line 1: Arguments to <= do not have compatible types : ( int vs string )\n"},
      {"void f() { string s; s | 1; }", "t.c line 1: Bad left argument to '|' : \"string \"\n"},
      {"void f() { mixed *a; object o; a & o; }", "t.c line 1: Incompatible types for & ( mixed * vs object ).\n"},
      {"void f() { object o; o + 1; }", "t.c line 1: Invalid argument types to '+' ( object vs int )\n"},
      {"void f() { function p; mixed m; m + p; }", "t.c line 1: Bad right argument to '+' (function)\n"},
      {"void f() { string s; s - 1; }", "t.c line 1: Invalid types to '-' ( string vs int )\n"},
      {"void f() { string s; s - s; }", "t.c line 1: Bad argument number 1 to '-': \"string \"\n"},
      {"void f() { object o; o * o; }", "t.c line 1: Bad argument number 1 to '*'\n"},
      {"void f() { mixed m; string s; m / s; }", "t.c line 1: Bad argument 2 to '/'\n"},
      {"void f() { string s; ~s; -s; s++; --s; }",
       "t.c line 1: Bad argument to ~\nt.c line 1: Bad argument to unary '-'\nt.c line 1: Bad argument 1 to x++\n"
       "t.c line 1: Bad argument 1 to --x\n"},
      {"void f() { object o; o[0]; }", "t.c line 1: Value indexed has a bad type : \"object \"\n"},
      {"void f() { string s; s[\"a\"]; }", "t.c line 1: Bad type of index\n"},
      {"void f() { mapping m; m[<1]; }", "t.c line 1: Illegal index for mapping.\n"},
      {"void f() { object o; o[1..2]; }", "t.c line 1: Bad type of argument used for range: object \n"},
      {"void f() { ({ 1, 2 })[2]; }", "t.c line 1: Illegal index to array constant.\n"},
      {"void f() { int x; x = 1 % 0; }", "t.c line 1: Modulo by zero constant\n"},
      {"void f() { float y = 2.0 / 0; }", "t.c line 1: Divide by zero in constant\n"},
      {"void f() { int x = 1 / 0; }", "t.c line 1: Divide by zero in constant\n"},
      {"#pragma warnings\nvoid f() { int x, y; x == 1 | y == 2; }",
       "t.c line 2: Warning: bitwise operation on boolean values.\n"
       "t.c line 2: Warning: Value of conditional expression is unused\n"
       "t.c line 2: Warning: Value of conditional expression is unused\n"},
      {"#pragma warnings\nvoid f() { int x; string s; x ? x : s; }",
       "t.c line 2: Warning: Types in ?: do not match ( int vs string ).\n"},
      {"void f() { mixed a; a[0..1][2] = 1; }", "t.c line 1: Can't do indexed lvalue of range lvalue.\n"},
      {"void f() { mixed a; a[0..1][2..3] = 1; }", "t.c line 1: Can't do range lvalue of range lvalue.\n"},
      {"void f() { int a, b; (a = b) = 1; }", "t.c line 1: Illegal lvalue, a possible lvalue is (x <assign> y)[a]\n"},
      {"mixed g(); void f() { g() = 1; }", "t.c line 1: Illegal lvalue\n"},
      {"void f(int x) { switch (x) { case 1..3: case 2: } }", "t.c line 1: Overlapping cases: t.c:1 and t.c:1.\n"},
      {"void f(int x) {\nswitch (x) {\ncase 5..9:\nbreak;\ncase 1..5: } }",
       "t.c line 5: Overlapping cases: t.c:3 and t.c:5.\n"},
      {"int x; inherit \"a\";", "t.c line 1: Illegal to inherit after defining global variables.\n"},
      {"void f() { efun::write(1); }", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(errors_of(c.source), c.messages) << c.source;
}

// The 33rd class of a program is refused instead of wrapping the five-bit
// class number of type words.
TEST_F(CodegenTest, AtMost32Classes) {
  // c0 to c31 use up all 32 values of a five-bit class number, so the next class has no number
  // left.
  std::string src;
  for (int i = 0; i < 32; i++) src += std::string("class c") + std::to_string(i) + " { int a; } ";
  // c31x is the 33rd class and c32 the 34th; each is refused by itself, hence the same message
  // twice. The name c31x also shows that a new name is needed to reach the limit, since repeating
  // c31 would be a redefinition.
  program_t *p = compile(src + "class c31x { int b; } class c32 { int c; }");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(all_messages(), "t.c line 1: Too many classes: a program may have at most 32.\n"
                            "t.c line 1: Too many classes: a program may have at most 32.\n");
  // Inherited classes count too.
  load("base.c", src);
  EXPECT_EQ(errors_of("inherit \"base\"; class more { int x; }"),
            "t.c line 1: Too many classes: a program may have at most 32.\n");
  // c31 has the highest number, 31, and must still work as a variable type, in new() with a named
  // member and in a member lvalue. The inheriting program has no class of its own and yet counts
  // all 32.
  p = compile("inherit \"base\"; void f() { class c31 x = new(class c31, a: 2); x->a++; }");
  ASSERT_TRUE(p) << all_messages();
  EXPECT_EQ(p->num_classes, 32);
  free_prog(p, 1);
}

// An empty code stands for a result of 0, where the whole function shrinks to return_zero.
struct fold_case {
  const char *expression;  // returned from an int function
  const char *code;        // its code up to the return
};

// Folding must give what the running program would give, including on overflow, and must not
// execute an overflowing operation in the compiler itself: in C++ the smallest int divided by -1
// is undefined and can stop the process.
TEST_F(CodegenTest, ConstantFolding) {
  // Results wrap to 32 bits: 2147483647 + 1 becomes -2147483648. Shift counts use their low five
  // bits, so 1 << 33 is 1 << 1, or 2. The remainder takes the sign of the left operand, so -7 % 3
  // is -1. In ~0 ^ 5 | 8 & 12 the & binds first and then the ^: -1 ^ 5 is -6, which already has
  // the bit of 8 set, so the | leaves -6.
  const fold_case cases[] = {
      {"1 + 2 * 3", "0000: byte 7\n"},
      {"(-2147483647 - 1) / -1", "0000: number -2147483648\n"},
      {"(-2147483647 - 1) % -1", ""},
      {"(-2147483647 - 1) * -1", "0000: number -2147483648\n"},
      {"2147483647 + 1", "0000: number -2147483648\n"},
      {"1 << 33", "0000: byte 2\n"},
      {"-8 >> 1", "0000: -byte -4\n"},
      {"-7 % 3", "0000: -byte -1\n"},
      {"~0 ^ 5 | 8 & 12", "0000: -byte -6\n"},
      {"!0 + !5", "0000: const1 \n"},
      {"-(-2147483647 - 1)", "0000: number -2147483648\n"},
  };
  for (const auto &c : cases) {
    // For a non-empty code the added "0" is a filler that both substr calls below cut off again,
    // so the comparison ends right after the constant and ignores the return. For an empty code
    // the complete listing is compared.
    std::string want = std::string("\n;; Function f\n") + c.code + (*c.code ? "0" : "0000: return_zero \n");
    std::string got = code_of(std::string("int f() { return ") + c.expression + "; }");
    if (*c.code) {
      // substr accepts a length beyond the end, so a listing that is too short compares unequal
      // instead of throwing.
      EXPECT_EQ(got.substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << c.expression << "\n" << got;
    } else {
      EXPECT_EQ(got, want) << c.expression;
    }
  }
  // Floats fold in single precision; int and float constants convert.
  EXPECT_EQ(code_of("float f() { return 1.5 + 1; }"), "\n;; Function f\n0000: real 2.500000\n0005: return \n");
  // The int variable gets 1.5 cut down to 1, which has its own short instruction, and the float
  // variable gets 3 as a real. Both conversions happen at compile time, so no conversion
  // instruction appears.
  EXPECT_EQ(code_of("void f() { int x = 1.5; float y = 3; }"),
            "\n;; Function f\n0000: const1 \n0001: (void)assign_local LV0\n"
            "0003: real 3.000000\n0008: (void)assign_local LV1\n000a: return_zero \n");
  // Adjacent constant strings become one string.
  EXPECT_EQ(code_of("string f() { return \"a\" + \"b\"; }"),
            "\n;; Function f\n0000: short_string \"ab\"\n0002: return \n");
  // 1 + x is x + 1 (the constant second); with a string the order stays.
  EXPECT_EQ(code_of("int f(int x) { return 1 + x; }"),
            "\n;; Function f\n0000: push local 0, number 1\n0004: + \n0005: return \n");
  // Joining text is not commutative: swapping the operands would put the 1 after the string
  // instead of before it.
  EXPECT_EQ(code_of("string f(string s) { return 1 + s; }"),
            "\n;; Function f\n0000: push number 1, local 0\n0004: + \n0005: return \n");
  // Subtracting from a constant 0 becomes a unary minus, so the 0 is not pushed at all.
  EXPECT_EQ(code_of("int f(int x) { return 0 - x; }"), "\n;; Function f\n0000: local LV0\n0002: - \n0003: return \n");
}

TEST_F(CodegenTest, GlobalInitialisersAndLineNumbers) {
  program_t *p = compile("int x;\nint f() {\n  return 1;\n}\n");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->num_compiler_functions, 1);  // no #global_init# without initialisers
  EXPECT_EQ(p->inherits, 0u);
  EXPECT_EQ(p->num_variables_total, 1);
  source_line sl;
  // Lookups take the address after the opcode that is running, as the evaluator has already read
  // it. The const1 of f is at 0000, so address 1 belongs to it and gives the line of the return
  // statement.
  ASSERT_TRUE(find_source_line(p, 1, &sl));
  EXPECT_STREQ(sl.file, "t.c");
  EXPECT_EQ(sl.line, 3);
  free_prog(p, 1);
  // An included file's lines are told apart from the main file's.
  write("inc/h.h", "int g() {\n  return 2;\n}\n");
  p = compile("#include \"h.h\"\nint f() {\n  return 1;\n}\n");
  ASSERT_TRUE(p) << all_messages();
  // g comes first in the code: a two-byte number at 0000 and a return at 0002. Address 1 therefore
  // lies in g, and the file is named by the path where the include was found, not as written in
  // the source.
  ASSERT_TRUE(find_source_line(p, 1, &sl));
  EXPECT_STREQ(sl.file, "inc/h.h");
  EXPECT_EQ(sl.line, 2);
  ASSERT_TRUE(find_source_line(p, 4, &sl));  // f's first instruction, already read
  EXPECT_STREQ(sl.file, "t.c");
  EXPECT_EQ(sl.line, 3);
  free_prog(p, 1);
}

// Runtime entry i of p as "name:flags:target" (target: inherit/index for
// inherited entries, compiler index for the others).
std::string entry(const program_t *p, int i) {
  const uint16_t fl = program_function_flags(p)[i];
  const runtime_function_t &rf = program_runtime_functions(p)[i];
  std::string s = std::string(function_name(p, i)) + ":";
  // The letter at position b is printed when bit b of the flags is set, so "isd" means bits 0, 2
  // and 4, and "isda" adds bit 5. The order of the letters must follow the order of the flag bits.
  const char *letters = "iuspdav";
  for (int b = 0; b < 7; b++)
    if (fl & (1 << b)) s += letters[b];
  // The flag decides which form of the runtime entry is valid, so it has to be tested before
  // either form is read.
  if (fl & FUNC_INHERITED)
    s += std::string(":") + std::to_string(rf.inh.inherit_index) + std::string("/") + std::to_string(rf.inh.index);
  else
    s += std::string(":c") + std::to_string(rf.def.f_index);
  return s;
}

// Lists the entries in runtime index order, so the position in the string is the number by which a
// function is called.
std::string entries(const program_t *p) {
  std::string s;
  for (int i = 0; i < p->num_runtime_functions; i++) {
    if (i) s += " ";
    s += entry(p, i);
  }
  return s;
}

TEST_F(CodegenTest, TwoInheritsDefiningOneFunction) {
  // a.c brings two functions and two variables, so everything of b.c is shifted by 2 in the
  // inheriting program. These counts give the offsets checked below: create is function 1 of b.c
  // and slot 3 here, z is variable 2, and the program's own w follows as 3.
  load("a.c", "int x, y; int f() { return 1; } int g() { return f(); }");
  load("b.c", "int z; int f() { return 2; } void create() { }");
  program_t *p = compile("#pragma warnings\ninherit \"a\"; inherit \"b\"; int w;\n"
                         "int h() { return f() + ::f() + a::f() + b::f(); }");
  ASSERT_TRUE(p) << all_messages();
  EXPECT_EQ(all_messages(), "t.c line 3: Warning: f() inherited from both /b.c and /a.c; using the definition in /b.c.\n");
  // a's slot of f and b's both reach b's f.
  EXPECT_EQ(entries(p), "f:isd:1/0 g:isd:0/1 f:isda:1/0 create:isd:1/1 h:s:c0");
  // x and y from a.c, z from b.c and the program's own w; num_variables counts only the last.
  EXPECT_EQ(p->num_variables_total, 4);
  EXPECT_EQ(p->num_variables, 1);
  const inherit_t *inh = program_inherits(p);
  EXPECT_EQ(inh[0].function_index_offset, 0);
  EXPECT_EQ(inh[0].variable_index_offset, 0);
  EXPECT_EQ(inh[1].function_index_offset, 2);
  EXPECT_EQ(inh[1].variable_index_offset, 2);
  EXPECT_STREQ(variable_name(p, 2), "z");
  EXPECT_STREQ(variable_name(p, 3), "w");
  // Plain f() goes through the runtime slot and so reaches the definition in b.c, while ::f()
  // without a name takes the first inherited program that has the function, a.c. Swapping the
  // inherit lines would therefore change both. A named prefix selects its program directly.
  EXPECT_EQ(listing(p),
            "\n;; Function h\n"
            "0000: call f                0\n"
            "0004: call_inherited                            a.c::f                0\n"
            "0009: + \n"
            "000a: call_inherited                            a.c::f                0\n"
            "000f: + \n"
            "0010: call_inherited                            b.c::f                0\n"
            "0015: + \n"
            "0016: return \n");
  free_prog(p, 1);
  // A definition in the inheriting program wins everywhere and ends the warning.
  p = compile("#pragma warnings\ninherit \"a\"; inherit \"b\"; int f() { return 3; }");
  ASSERT_TRUE(p) << all_messages();
  EXPECT_EQ(all_messages(), "");
  // Both slots of f now lead to compiler function 0 of the program itself, so calls through either
  // inherited position reach the new definition. The slots of g and create keep their places,
  // because the inherited code's offsets depend on them.
  EXPECT_EQ(entries(p), "f:s:c0 g:isd:0/1 f:sa:c0 create:isd:1/1");
  free_prog(p, 1);
}

TEST_F(CodegenTest, InheritanceRules) {
  // The parents for the cases below: nm.c has a function that must not be redefined, and pr.c has
  // a private function that its own public q still calls. l.c and r.c both inherit base.c, which
  // makes the two sides of a diamond.
  load("nm.c", "nomask int f() { return 1; }");
  load("pr.c", "private int p() { return 1; } int q() { return p(); } private int pv; int v;");
  load("base.c", "class pt { int x; } nomask int id() { return 1; } int v = 5;");
  load("l.c", "inherit \"base\";");
  load("r.c", "inherit \"base\";");
  // A private name stays out of reach even with the :: prefix, but a private inherit only limits
  // programs further down: the inheriting program itself may still use q and v. In the diamond
  // case id() is nomask and arrives twice, which is accepted because it is one definition.
  const error_case cases[] = {
      {"inherit \"nm\"; int f() { return 2; }", "t.c line 1: Illegal to redefine 'nomask' function \"f\"\n"},
      {"inherit \"pr\"; int r() { return p(); }", "t.c line 1: Illegal to call private function 'p'\n"},
      {"inherit \"pr\"; int r() { return pv; }", "t.c line 1: Illegal to use private variable 'pv'\n"},
      {"inherit \"pr\"; int r() { return ::p(); }", "t.c line 1: Called function is private.\n"},
      {"private inherit \"pr\"; int r() { return q() + v; }", ""},
      {"inherit \"pr\"; int r() { return ::nosuch(); }", "t.c line 1: No such inherited function ::nosuch\n"},
      {"inherit \"pr\"; int r() { return zz::q(); }", "t.c line 1: No such inherited function zz::q\n"},
      // The same definition reached through two inherits is no redefinition.
      {"inherit \"l\"; inherit \"r\"; int f() { class pt p = new(class pt, x: 1); return id() + p->x; }", ""},
      {"class pt { string y; } inherit \"l\";", "t.c line 1: Illegal to redefine class pt\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(errors_of(c.source), c.messages) << c.source;

  // Nothing is inherited before pr.c, so its functions keep their own order here: p is entry 0 and
  // q is entry 1.
  program_t *p = compile("private inherit \"pr\"; int r() { return q(); }");
  ASSERT_TRUE(p);
  // q is private in the inheritor; p was private already and is hidden.
  EXPECT_TRUE(program_function_flags(p)[1] & DECL_PRIVATE);
  EXPECT_TRUE(program_function_flags(p)[0] & DECL_HIDDEN);
  free_prog(p, 1);

  // Diamond: the base's variables appear once per path; the inheritor's
  // initialiser calls both inherited ones.
  p = compile("inherit \"l\"; inherit \"r\"; int w = 1;");
  ASSERT_TRUE(p) << all_messages();
  // One v through l.c, another through r.c, and w. The two copies of v are separate variables,
  // which is why both inherited initialisers have to run.
  EXPECT_EQ(p->num_variables_total, 3);
  EXPECT_STREQ(variable_name(p, 0), "v");
  EXPECT_STREQ(variable_name(p, 1), "v");
  // l.c and r.c have no initialisers of their own, but each has a #global_init# through which the
  // v = 5 of base.c is reached. The inherited calls come before the program's own assignments, so
  // an initialiser here can rely on inherited values, and each call's unused result is popped.
  EXPECT_EQ(listing(p),
            "\n;; Function #global_init#\n"
            "0000: call_inherited                            l.c::#global_init#     1\n"
            "0005: pop \n"
            "0006: call_inherited                            r.c::#global_init#     1\n"
            "000b: pop \n"
            "000c: const1 \n"
            "000d: global_lvalue w\n"
            "000f: (void)assign \n"
            "0010: return_zero \n");
  free_prog(p, 1);
}

TEST_F(CodegenTest, InheritedFileNotLoaded) {
  // A missing parent is not an error of the source: the result is null but no message is given.
  // The caller has to ask compile_inherit_file() to tell this case from a failed compile and to
  // learn which file to load before trying again.
  EXPECT_EQ(compile("inherit \"/std/missing\"; int x;"), nullptr);
  EXPECT_EQ(all_messages(), "");
  ASSERT_TRUE(compile_inherit_file());
  // The name comes back as written in the source, with its slash and without ".c".
  EXPECT_STREQ(compile_inherit_file(), "/std/missing");
  program_t *p = compile("int y;");
  ASSERT_TRUE(p);
  // A later compile clears the name, so it has to be read before anything else is compiled.
  EXPECT_EQ(compile_inherit_file(), nullptr);
  free_prog(p, 1);
}

// The compiler's code for return inside catch and time_expression: the
// evaluator's return releases what these blocks keep on the stack.
TEST_F(CodegenTest, ReturnInsideCatch) {
  // No instruction is emitted before the return to leave the catch or the timed block. A return
  // inside foreach differs: there the compiler puts out one exit_foreach per loop. The pops after
  // end_catch and end_time_expression drop the values of the two blocks, which are used as
  // statements.
  EXPECT_EQ(code_of("int f() { catch { return 1; }; time_expression { return 2; }; }"),
            "\n;; Function f\n"
            "0000: catch 0005\n"
            "0003: const1 \n"
            "0004: return \n"
            "0005: end_catch \n"
            "0006: pop \n"
            "0007: time_expression \n"
            "0008: byte 2\n"
            "000a: return \n"
            "000b: end_time_expression \n"
            "000c: pop \n"
            "000d: return_zero \n");
}

// An error raised by a call out of the compiler (the master's log_error,
// valid_override) unwinds through it; the next compile starts clean.
std::string raised;
// Records the message first and then throws from inside the compiler, as a failing call into the
// master object would.
void raising_sink(const char *, const char *text) {
  lex_test::collect(nullptr, text);
  error("master failed\n");
}
// Starts a compile while another is reporting an error. The descriptor -1 is not a real file: the
// nested call is expected to be refused before it reads anything. The error is caught here, so the
// outer compile carries on, and its text is kept for the test to check afterwards.
void nesting_sink(const char *, const char *text) {
  lex_test::collect(nullptr, text);
  try {
    compile_file(-1, "nested.c");
  } catch (const marl_error &e) {
    raised = e.message;
  }
}

TEST_F(CodegenTest, ErrorInsideACompileResetsTheCompiler) {
  compile_message_sink old = set_compile_message_sink(raising_sink);
  bool thrown = false;
  try {
    // The unknown name turns up inside an anonymous function, inside a switch, a foreach and a
    // function, after a class was defined. The throw thus leaves as much half-built state behind
    // as possible, all of which has to be dropped.
    compile("class c { int a; } void f() { int x; foreach (x in ({ 1 })) { switch (x) { case 1: "
            "function p = function(int a) { return nosuch; }; } } }");
  } catch (const marl_error &e) {
    thrown = true;
    EXPECT_EQ(e.message, "*master failed\n");
  }
  EXPECT_TRUE(thrown);
  // If the busy mark survived the throw, every later compile would be refused as a nested one.
  EXPECT_FALSE(compiler_busy());
  set_compile_message_sink(nesting_sink);
  // Null because of the undefined name; the refused nested compile must not disturb the outer one,
  // which ends in the ordinary way.
  EXPECT_EQ(compile("int f() { return nosuch; }"), nullptr);
  EXPECT_EQ(raised, "*Object cannot be loaded during compilation.\n");
  // The collecting sink must be back before the last compile, whose empty message list is part of
  // the check.
  set_compile_message_sink(old);
  // Names from the stopped compiles mean nothing any more.
  program_t *p = compile("class c { int b; } int x; int f() { int a = 1; return a + x; }");
  // Class c has a different member now, and x and a were an int local and an argument or member
  // before. A leftover definition would give a redefinition error or a wrong count of classes or
  // variables.
  ASSERT_TRUE(p) << all_messages();
  EXPECT_EQ(all_messages(), "");
  EXPECT_EQ(p->num_classes, 1);
  EXPECT_EQ(p->num_variables, 1);
  free_prog(p, 1);
}

TEST_F(CodegenTest, ProgramDump) {
  program_t *p = compile("int v;\nint f(int a) {\n  return a;\n}\n");
  ASSERT_TRUE(p);
  outbuffer_t out;
  outbuf_zero(&out);
  dump_program_text(&out, p, DUMP_DISASSEMBLY | DUMP_LINE_NUMBERS);
  std::string s = out.buffer;
  outbuf_free(&out);
  EXPECT_EQ(s,
            "NAME: /t.c\n"
            "INHERITS:\n"
            "\tname                    fio    vio\n"
            "\t----------------        ---    ---\n"
            "PROGRAM:\n\t0000: 60 00 45 \n"
            "FUNCTIONS:\n"
            "      name                  offset  flags  fio  # locals  # args\n"
            "      --------------------- ------ ------- ---  --------  ------\n"
            "   0: f                         0  --s----            0       1\n"
            "VARIABLES:\n"
            "   0: v           \n"
            "STRINGS:\n"
            "   0: t.c\n"
            "\n;;;  *** Disassembly ***\n"
            "\n;; Function f\n"
            "0000: local LV0\n"
            "0002: return \n"
            "\n;;;  *** Line Number Info ***\n"
            "\nabsolute line -> (file, line) table:\n"
            "4 lines from 1 [t.c]\n"
            "\naddress -> absolute line table:\n"
            "   0-   2: 3\n");
  free_prog(p, 1);
}

// Operands that are one byte wide are never truncated into wrong code.
TEST_F(CodegenTest, OneByteOperandLimits) {
  std::string globals;
  for (int i = 0; i < 257; i++) globals += std::string("int g") + std::to_string(i) + ";\n";
  EXPECT_EQ(errors_of(globals + "int f() { return g255; }"), "");
  EXPECT_EQ(errors_of(globals + "int f() { return g256; }"),
            "t.c line 258: Too many global variables: code can reach only the first 256.\n");
  std::string args;
  // 256 arguments, one more than a single byte can count. g takes any number of arguments, so the
  // refusal comes from the operand size and not from the prototype.
  for (int i = 0; i < 256; i++) args += i ? ", 1" : "1";
  EXPECT_EQ(errors_of("varargs void g(mixed *a...); void f() { g(" + args + "); }"),
            "t.c line 1: Too many arguments: at most 255 can be passed.\n");
}

TEST_F(CodegenTest, SavedArgumentTypes) {
  program_t *p = compile("#pragma save_types\nint f(string s, int *a) { return 1; } void g() { }");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->argument_types);
  int ci = lookup_compiler_function(p, findstring("f"));
  ASSERT_GE(ci, 0);
  // The argument types of the functions share one array, and this is where those of f begin: the
  // string at start and the int * right after it, stored as the type of its elements plus the
  // array flag. The index is the compiler's function number, not the runtime one.
  int start = program_argument_type_start(p)[ci];
  ASSERT_GE(start, 0);
  EXPECT_EQ(program_argument_types(p)[start], TYPE_STRING);
  EXPECT_EQ(program_argument_types(p)[start + 1], TYPE_NUMBER | TYPE_MOD_ARRAY);
  free_prog(p, 1);
  p = compile("int f(string s) { return 1; }");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->argument_types, 0u);  // kept only with the pragma
  free_prog(p, 1);
  // An inheriting program checks calls against the saved types.
  load("typed.c", "#pragma save_types\nint f(string s) { return 1; }");
  // typed.c is seen here only as a compiled program, so the mismatch can be found only through the
  // types saved in it.
  EXPECT_EQ(errors_of("inherit \"typed\"; int g() { return f(1); }"),
            "t.c line 1: Bad type for argument 1 of f ( string vs int )\n");
}

// A long chain of one operator makes a deep tree; the compiler refuses it
// with an error instead of running out of machine stack.
TEST_F(CodegenTest, DeepExpressions) {
  std::string sum = "x";
  for (int i = 0; i < 20000; i++) sum += "\n+ x";
  EXPECT_EQ(errors_of("int f(int x) { return " + sum + "; }"), "t.c line 20001: Expression too deeply nested.\n");
  // A value that is not used is compiled in a different way from one that is returned, so the
  // depth limit is checked for both.
  EXPECT_EQ(errors_of("void f(int x) { " + sum + "; }"), "t.c line 20001: Expression too deeply nested.\n");
  // 1500 levels must still be accepted in both positions, which keeps the limit from being set too
  // low for long but ordinary sums.
  std::string shorter = "x";
  for (int i = 0; i < 1500; i++) shorter += "\n+ x";
  EXPECT_EQ(errors_of("int f(int x) { " + shorter + "; return " + shorter + "; }"), "");
}

// Sources past what a program block can describe (line numbers above 32767,
// file segments over 65535 lines, more than 65535 bytes of code) fail to
// compile with an error naming the file; those just inside still compile
// into a program that validates.
TEST_F(CodegenTest, SourcesPastTheProgramLimits) {
  const std::string f = "int f() { return 1; }\n";
  // The text after blank(n) begins on line n + 1. As f ends with a newline, the source ends one
  // line further on: with 32767 blank lines f is on 32768 and the error names 32769.
  auto blank = [](int n) { return std::string(n, '\n'); };
  // One function of `n` lines, each one statement of 40 products; with
  // `loop` they are the body of a loop, so its branches span them all.
  auto products = [](int n, bool loop = false) {
    // Constants from 100000 up need the full five-byte number instruction. With the two-byte local
    // and the one-byte * and +, a product takes 9 bytes and a statement about 364. 170 lines make
    // some 61900 bytes, just inside the limit, and 200 lines some 72800. Around the loop body the
    // branch distances exceed 32767, so they would come out negative if read as signed 16-bit
    // numbers.
    std::string s = loop ? "int g(int x) { while (x < 0) {\n" : "int g(int x) {\n";
    for (int i = 0; i < n; i++) {
      s += "x = x";
      for (int j = 0; j < 40; j++) s += " + x * " + std::to_string(100000 + i * 40 + j);
      s += ";\n";
    }
    return s + (loop ? "} return x; }\n" : "return x; }\n");
  };
  // `n` functions of one statement of 40 products each.
  auto functions = [](int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
      s += "int g" + std::to_string(i) + "(int x) { return x";
      for (int j = 0; j < 40; j++) s += " + x * " + std::to_string(100000 + j);
      s += "; }\n";
    }
    return s;
  };
  const struct {
    const char *what;
    std::string source;
    std::string errors;  // empty: compiles
    int last_line;       // then the source line of the last instruction
  } cases[] = {
      {"code on line 32767", blank(32766) + f, "", 32767},
      {"code on line 32768", blank(32767) + f,
       "big.c line 32769: Too many source lines: line numbers above 32767 cannot be recorded.\n", 0},
      {"code on line 40001", blank(40000) + f,
       "big.c line 40002: Too many source lines: line numbers above 32767 cannot be recorded.\n", 0},
      {"70000 lines after the code", f + blank(70000),
       "big.c line 70002: Too many source lines: line numbers above 32767 cannot be recorded.\n", 0},
      {"one function of 60 KiB", products(170), "", 172},
      {"a loop around 60 KiB", products(170, true), "", 172},
      {"one function past 64 KiB", products(200),
       "big.c line 203: Program too large: more than 65535 bytes of code.\n", 0},
      {"functions past 64 KiB", functions(200),
       "big.c line 201: Program too large: more than 65535 bytes of code.\n", 0},
  };
  for (const auto &c : cases) {
    program_t *p = compile(c.source, "big.c");
    EXPECT_EQ(all_messages(), c.errors) << c.what;
    if (c.errors.empty()) {
      ASSERT_TRUE(p) << c.what;
      const char *why = nullptr;
      EXPECT_TRUE(validate_program_block(reinterpret_cast<const unsigned char *>(p), p->total_size, true, &why) &&
                  validate_program_code(p, &why))
          << c.what << ": " << (why ? why : "");
      source_line sl;
      ASSERT_TRUE(find_source_line(p, p->code_size, &sl)) << c.what;
      EXPECT_STREQ(sl.file, "big.c") << c.what;
      EXPECT_EQ(sl.line, c.last_line) << c.what;
      free_prog(p, 1);
    } else {
      EXPECT_EQ(p, nullptr) << c.what;
      // Releases a program that should not exist, so a failed expectation does not also leak it.
      if (p) free_prog(p, 1);
    }
  }
}

// The program cache learns where the string switches are (also those of
// anonymous functions in initialisers, after their code was appended).
std::vector<uint32_t> string_switches_seen;
// Copies the addresses into a vector, so the test does not depend on the compiler's array after
// the hook returns.
void note_string_switches(program_t *, const uint32_t *pcs, int n) { string_switches_seen.assign(pcs, pcs + n); }

TEST_F(CodegenTest, StringSwitchPositionsForTheCache) {
  compile_save_binary_hook = note_string_switches;
  program_t *p = compile("function g = function(string s) { switch (s) { case \"x\": return 1; } };\n"
                         "int f(string s, int n) { switch (n) { case 1: break; } switch (s) { case \"a\": return 2; } }");
  // Cleared before the first ASSERT, which could leave the test early with the hook still set for
  // later tests.
  compile_save_binary_hook = nullptr;
  ASSERT_TRUE(p) << all_messages();
  // The switch on n is an integer switch and must not be listed; the two entries are the one in
  // the anonymous function and the one on s.
  ASSERT_EQ(string_switches_seen.size(), 2u);
  for (uint32_t pc : string_switches_seen) {
    // An address that was not adjusted when the initialiser's code was moved behind the functions
    // would not point at a string switch, and the conversions would fail. They run as a pair for
    // each address, in this order, before the program is freed.
    EXPECT_TRUE(string_switch_keys_to_indices(p, pc)) << pc;
    EXPECT_TRUE(string_switch_keys_to_ids(p, pc)) << pc;
  }
  free_prog(p, 1);
}

}  // namespace
