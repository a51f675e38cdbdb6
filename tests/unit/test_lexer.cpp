// The tokenizer and preprocessor: token streams, macros, conditionals,
// includes, predefined macros and the compile messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/compile_msg.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "driver/config.h"
#include "lex_fixture.h"

using lex_test::MudlibTest;

namespace {

// Turns source texts into a line of token words and compares that line and the messages with what
// is expected. Most tests are tables that go through check, which empties the shared message list
// before it calls lex. Tests that have to look at the lexer halfway, enter names first or read
// several files call write, start, drain or yylex and end_new_file themselves, in that order.
// Calling lex directly leaves old messages in place, so those tests clear the list between steps.
struct lex_case {
  const char *source;
  const char *tokens;    // as token_text writes them
  const char *messages;  // every message, in order ("" for none)
};

class LexerTest : public MudlibTest {
 protected:
  void check(const lex_case &c) {
    messages().clear();
    // The text has to be lexed before the messages are read, since lexing is what fills the list.
    std::string got = lex(c.source);
    EXPECT_EQ(got, c.tokens) << "source: " << c.source;
    EXPECT_EQ(all_messages(), c.messages) << "source: " << c.source;
  }
  // Returns a reference, so clear() empties the shared list itself and not a copy.
  static std::vector<std::string> &messages() { return lex_test::messages(); }
};

// Integers wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 gives -2147483648.
// A leading 0 does not make a number octal, so 010 is 10. In `1..2` the number has to end before
// the two dots, while 1.5 is a real.
TEST_F(LexerTest, TokenStreams) {
  // `(::` must be read as `(` and `::`, not as the start of a functional, and `:)` always comes
  // out as two tokens. A directive counts only when its # is the first character of the line: with
  // blanks before it, `#define X 1` is plain tokens and X stays undefined.
  const lex_case cases[] = {
      {"x = 010;", "I:x ASSIGN:1 N:10 ;", ""},
      {"arr[1..2] 1.5 1...", "I:arr [ N:1 .. N:2 ] R:1.5 N:1 ...", ""},
      {"0x1F 0XfF 4294967297 2147483648", "N:31 N:255 N:1 N:-2147483648", ""},
      {"a+=b-=c*=d/=e%=f&=g|=h^=i<<=j>>=k", "I:a ASSIGN:2 I:b ASSIGN:3 I:c ASSIGN:4 I:d ASSIGN:5 I:e ASSIGN:6 "
       "I:f ASSIGN:7 I:g ASSIGN:8 I:h ASSIGN:9 I:i ASSIGN:10 I:j ASSIGN:11 I:k", ""},
      {"a<=b>=c>d<e<<f>>g==h!=i!j", "I:a ORDER:12 I:b ORDER:13 I:c ORDER:14 I:d < I:e << I:f >> I:g == I:h != I:i ! I:j",
       ""},
      {"a&&b||c++ --d->e::f ? ~ % ^ |", "I:a && I:b || I:c ++ -- I:d -> I:e :: I:f ? ~ % ^ |", ""},
      {"({ ([ (:: (x) $( x . y", "({ ([ ( :: ( I:x ) $ ( I:x . I:y", ""},
      {"int static string varargs void", "T:4 M:512 T:5 M:16384 T:3", ""},
      {"if else return new class efun", "if else return new class efun", ""},
      {"a asm b", "I:a ASM", ""},
      {"'a' '\\n' '\\x41' '\\101' '\\\\' '\\''", "N:97 N:10 N:65 N:65 N:92 N:39", ""},
      {"\"a\\tb\\\"c\" \"x\\\ny\"", "S:a\tb\"c S:xy", ""},
      {"// comment\n/* block\n */ y", "I:y", ""},
      {"f(: foo(1) :)", "I:f (: I:foo ( N:1 ) : )", ""},
      {"a##b", "I:ab", ""},
      {"$1", "P:0", "t.c line 1: $var illegal outside of function pointer.\n"},
      {"'ab'", "N:0 I:b N:0", "t.c line 1: Illegal character constant\nt.c line 1: Illegal character constant\n"},
      {"a#b", "I:ab", "t.c line 1: Single '#' in identifier -- use '##' for token pasting\n"},
      {"x # y", "I:x # I:y", ""},
      {"  #define X 1\nX", "# I:define I:X N:1 I:X", ""},
      {"\"abc", "", "t.c line 1: End of file in string\n"},
      {"/* abc", "", "t.c line 1: End of file in a comment\n"},
  };
  for (const auto &c : cases) check(c);
}

// The value is the same with or without the warning: a bare \x gives 'x', 120, and \q gives 'q',
// 113. Octal 777 is 511, too large for a character, and also becomes 'x'.
TEST_F(LexerTest, EscapeWarningsNeedTheWarningsPragma) {
  const lex_case cases[] = {
      {"'\\x'", "N:120", ""},
      {"#pragma warnings\n'\\x' '\\777' '\\q' \"\\777\"", "N:120 N:120 N:113 S:x",
       "t.c line 2: Warning: \\x must be followed by a valid hex value; interpreting as 'x' instead.\n"
       "t.c line 2: Warning: Illegal character constant.\n"
       "t.c line 2: Warning: Unknown \\ escape.\n"
       "t.c line 2: Warning: Illegal character constant in string.\n"},
      {"#pragma warnings\n/* a /* b */ c", "I:c", "t.c line 2: Warning: /* found in comment.\n"},
      {"#pragma no_warnings\n/* a /* b */ c", "I:c", ""},
      {"#pragma warnings\n#pragma frobnicate\n", "", "t.c line 2: Warning: Unknown #pragma, ignored.\n"},
  };
  for (const auto &c : cases) check(c);
}

TEST_F(LexerTest, StringAndLineLimits) {
  // Continuation lines keep each source line short.
  std::string half(511, 'a');
  std::string ok = half + half, over = half + half + "a";
  // The backslash and newline inside the string vanish, so the two halves join to 1022 characters,
  // the longest string that fits.
  EXPECT_EQ(lex("\"" + half + "\\\n" + half + "\""), "S:" + ok);
  EXPECT_EQ(all_messages(), "");
  messages().clear();
  // One character more is reported and dropped. The token is still made from the first 1022, so
  // the code after it can go on being read.
  EXPECT_EQ(lex("\"" + half + "\\\n" + half + "a\""), "S:" + ok);
  EXPECT_EQ(all_messages(), "t.c line 2: String too long\n");

  messages().clear();
  std::string line;
  // 1000 times two characters puts 2000 on a single line.
  for (int i = 0; i < 1000; i++) line += "x ";
  lex(line + "\nyy\n");
  EXPECT_NE(all_messages().find("Line too long."), std::string::npos) << all_messages();
}

// Parameters are written from 1 and stored from 0, so $255 becomes 254. Too large a number is held
// at 255 however many digits it has, so it cannot wrap round to a small one, and $0 is held at 0.
TEST_F(LexerTest, ParameterNumbers) {
  const lex_case cases[] = {
      {"(: $1 + $255 :)", "(: P:0 + P:254 : )", ""},
      {"(: $256 :)", "(: P:255 : )", "t.c line 1: only 256 parameters allowed.\n"},
      {"(: $99999999999999 :)", "(: P:255 : )", "t.c line 1: only 256 parameters allowed.\n"},
      {"(: $0 :)", "(: P:0 : )", "t.c line 1: In function parameter $num, num must be >= 1.\n"},
  };
  for (const auto &c : cases) check(c);
  // Read token by token, because the context has to be looked at while the functional is still
  // open.
  write("p.c", "(: $3 :)");
  start("p.c");
  EXPECT_EQ(yylex(), L_FUNCTION_OPEN);
  ASSERT_NE(current_function_context, nullptr);
  EXPECT_EQ(yylex(), L_PARAMETER);
  // The context keeps the highest number used, not how many were used: $3 alone makes it 3.
  EXPECT_EQ(current_function_context->num_parameters, 3);
  end_new_file();
}

// FN values hold the index times 256 plus a code for the kind of name. Function 3 gives 3 * 256 +
// 2 = 770 and global 1 gives 1 * 256 + 6 = 262.
TEST_F(LexerTest, FunctionNames) {
  // A function named foo and a global named g, as declarations make them.
  write("f.c", "#define FN foo\n(: foo :) (: foo, 1 :) (: g :) (: g, 1 :) (: h :) (: foo::bar :) (: FN :) (: int :)");
  start("f.c");
  // The names are entered after start and before the first token is read, so that the lexer
  // already knows them when it meets `(:`.
  ident_hash_elem *foo = find_or_add_ident("foo", FOA_GLOBAL_SCOPE);
  foo->dn.function_num = 3;
  foo->sem_value++;
  ident_hash_elem *g = find_or_add_ident("g", FOA_GLOBAL_SCOPE);
  g->dn.global_num = 1;
  g->sem_value++;
  std::string got = drain();
  // A function is joined with `(:` whether `:)` or a comma follows, a global only before `:)`. An
  // unknown name, a type, or a name followed by `::` leaves `(:` as a token of its own. The macro
  // FN is expanded before the name is looked at, so it behaves just like foo.
  EXPECT_EQ(got, "FN:770 : ) FN:770 , N:1 : ) FN:262 : ) (: D:g , N:1 : ) (: I:h : ) (: D:foo :: I:bar : ) "
                 "FN:770 : ) (: T:4 : )");
  end_new_file();
  free_unused_identifiers();
  EXPECT_EQ(lookup_ident("foo"), nullptr);
}

// The same word gives two tokens: joined after `(:` as 4 * 256 + 4 = 1028, and as a defined name
// when it stands alone. Unlike foo in the test before, it outlives free_unused_identifiers.
TEST_F(LexerTest, SimulEfunNamesArePermanent) {
  add_simul_efun_ident("my_simul", 4);
  EXPECT_EQ(lex("(: my_simul :) my_simul"), "FN:1028 : ) D:my_simul");
  free_unused_identifiers();
  ASSERT_NE(lookup_ident("my_simul"), nullptr);
  EXPECT_TRUE(lookup_ident("my_simul")->token & IHE_SIMUL);
}

// Commas inside brackets or quotes do not split arguments, so P((1,2), "x,)") has two. Parameters
// inside a string are left alone, which is why Q(3) keeps "x@". A macro that names itself is
// expanded again until the limit stops it. __FILE__ may be redefined, but that lasts for one
// compile: PredefinedMacros later finds the usual value.
TEST_F(LexerTest, Macros) {
  const lex_case cases[] = {
      {"#define F(a,b) a##b\nF(x,y)", "I:xy", ""},
      {"#define F(a,b) a##b\nF(1)", "", "t.c line 2: Wrong number of macro arguments\n"},
      {"#define G(a) (a+1)\nG(G(2))", "( ( N:2 + N:1 ) + N:1 )", ""},
      {"#define P(a, b) b a\nP((1,2), \"x,)\")", "S:x,) ( N:1 , N:2 )", ""},
      {"#define Q(x) \"x@\" x\nQ(3)", "S:x@ N:3", ""},
      {"#define N() 5\nN() N ( )", "N:5 N:5", ""},
      {"#define L(a) a\nL", "I:L", "t.c line 2: Missing '(' in macro call\n"},
      {"#define L(a) a\nL(1,\n2)", "", "t.c line 3: Wrong number of macro arguments\n"},
      {"#define LONG 1 + \\\n 2\nLONG", "N:1 + N:2", ""},
      {"#define C /* c */ 4 // d\nC", "N:4", ""},
      {"#define U \"http://x\"\nU", "S:http://x", ""},
      {"#define A 1\n#undef A\nA", "I:A", ""},
      {"#define A 1\n#define A 2\nA", "N:2", ""},
      {"#pragma warnings\n#define A 1\n#define A 2\nA", "N:2", "t.c line 3: Warning: redefinition of #define A\n\n"},
      {"#define __FILE__ 3\n__FILE__ \n#undef __DIR__\n__DIR__", "N:3 I:__DIR__", ""},
      {"#undef VELMOR", "", "t.c line 1: Illegal to #undef a predefined value.\n"},
      {"#define VELMOR 2", "", "t.c line 1: Illegal to redefine predefined value.\n"},
      {"#define", "", "t.c line 1: Illegal # command\n"},
      {"#define X-1", "", "t.c line 1: Illegal macro symbol\n"},
      {"#define X(a b) a", "", "t.c line 1: Missing ',' in #define parameter list\n"},
      {"#define X(a", "", "t.c line 1: Missing ',' in #define parameter list\n"},
      {"#define F(a) a\nF(#)", "", "t.c line 2: '#' expected\n"},
      {"#define F(a) a\nF(1", "", "t.c line 2: Unexpected end of file\n"},
      {"#define A A\nA", "", "t.c line 2: Too many macro expansions\n"},
  };
  for (const auto &c : cases) check(c);

  std::string params, args;
  // Builds the lists p0,p1,...,p24 and 1,1,...,1 with 25 entries each, which is past the limit
  // both for a definition and for a call.
  for (int i = 0; i < 25; i++) {
    params += (i ? ",p" : "p") + std::to_string(i);
    args += i ? ",1" : "1";
  }
  // The joined string is a temporary that lives until check returns, so the pointer kept in the
  // row stays valid.
  check({("#define M(" + params + ") 1\n").c_str(), "", "t.c line 1: Too many macro arguments\n"});
  check({("#define F(a) a\nF(" + args + ")").c_str(), "", "t.c line 2: Maximum macro argument count exceeded\n"});
  std::string name(256, 'n');
  check({("#define " + name + " 1").c_str(), "", "t.c line 1: Name too long\n"});
}

TEST_F(LexerTest, ExpansionLimitsEndInMessages) {
  // Each expansion doubles the text: the pushback limits stop it.
  std::string grow = "#define B B B B B B B B B B\nB";
  lex(grow);
  EXPECT_NE(all_messages().find("Too many macro expansions"), std::string::npos) << all_messages();

  messages().clear();
  std::string wide = "#define W";
  // Each expansion turns one W into 500, about 1000 characters, so the buffer fills up long before
  // the count of expansions reaches its own limit. That makes it a different message from the one
  // above.
  for (int i = 0; i < 500; i++) wide += " W";
  lex(wide + "\nW");
  EXPECT_EQ(all_messages(), "t.c line 2: Macro expansion buffer overflow\n");

  messages().clear();
  std::string part(600, 'p');
  lex("#define Q " + part + "\\\n##" + part + "\nQ");
  EXPECT_EQ(all_messages(), "t.c line 3: Pasted token is too long\n");
  messages().clear();
  // Blanks and the newline around an argument are stripped before pasting, or `x` and `y` would
  // not join.
  EXPECT_EQ(lex("#define P(a, b) a ## b\nP( x ,\n y )"), "I:xy");

  messages().clear();
  std::string body;
  for (int i = 0; i < 5; i++) body += std::string(900, 'x') + " \\\n";
  lex("#define T " + body + "\nT");
  EXPECT_EQ(all_messages(), "t.c line 6: Macro text too long\n");

  messages().clear();
  std::string arg;
  for (int i = 0; i < 4; i++) arg += std::string(900, 'y') + "\n";
  lex("#define H(a) a a a\nH(" + arg + ")");
  EXPECT_EQ(all_messages(), "t.c line 6: Macro expansion overflow\n");
}

// An unknown name counts as 0, and a macro is put in as text, so TWO * 2 is 1+1*2 = 3. Here 010 is
// octal, unlike in the code itself. A shift count wraps at 32, so 1 << 33 is 1 << 1 = 2. The
// lowest integer divided by -1 gives itself, and its remainder is 0, where the plain machine
// division would trap.
TEST_F(LexerTest, Conditionals) {
  const lex_case cases[] = {
      {"#if 010 == 8\nyes\n#else\nno\n#endif", "I:yes", ""},
      {"#if 0\n#if 1\nbad\n#endif\nbad2\n#elif 2 > 1\nok\n#else\nbad3\n#endif\nafter", "I:ok I:after", ""},
      {"#if 1\na\n#elif 1\nb\n#else\nc\n#endif", "I:a", ""},
      {"#if 0\na\n#elif 0\nb\n#elif 1\nc\n#else\nd\n#endif", "I:c", ""},
      {"#ifdef VELMOR\na\n#endif\n#ifndef VELMOR\nb\n#endif\n#ifdef NOPE\nc\n#else\nd\n#endif", "I:a I:d", ""},
      {"#if defined(NOPE) || !defined(VELMOR)\nx\n#elif (-2147483647-1) / -1 == -2147483647-1\ny\n#endif", "I:y", ""},
      {"#if (-2147483647-1) % -1 == 0 && 1 << 33 == 2 && -8 >> 1 == -4\ny\n#endif", "I:y", ""},
      {"#if 0x10 + 010 == 24 && (1 ? 2 : 3) == 2 && (0 ? 2 : 3) == 3 && 7 % 3 * 2 == 2\ny\n#endif", "I:y", ""},
      {"#if 1 | 2 ^ 3 & 1 == 3 && ~0 == -1 && !0 && 3 >= 3 && 2 <= 1 + 1\ny\n#endif", "I:y", ""},
      {"#define TWO 1+1\n#if TWO * 2 == 3\ny\n#endif", "I:y", ""},
      {"#if UNKNOWN_NAME\nn\n#else\ny\n#endif", "I:y", ""},
      {"#if 1 /* a comment */\ny\n#endif", "I:y", ""},
      {"#if 1/0\n#endif", "", "t.c line 1: division by 0 in #if\n"},
      {"#if 5 % 0\n#endif", "", "t.c line 1: modulo by 0 in #if\n"},
      {"#if\n#endif", "", "t.c line 1: missing expression in #if\n"},
      {"#if *1\n#endif", "", "t.c line 1: illegal unary operator in #if\n"},
      {"#if 1 = 1\n#endif", "", "t.c line 1: illegal operator use in #if\n"},
      {"#if 1 @ 1\n#endif", "", "t.c line 1: illegal character in #if\n"},
      {"#if 1 2\ny\n#endif", "I:y", "t.c line 1: Condition too complex in #if\n"},
      {"#if 0\n#elif 1 2\ny\n#endif", "I:y", "t.c line 2: Condition too complex in #elif\n"},
      {"#if (1\ny\n#endif", "I:y", "t.c line 1: bracket not paired in #if\n"},
      {"#if 1 ? 2\ny\n#endif", "I:y", "t.c line 1: '?' without ':' in #if\n"},
      {"#if defined X\n#endif", "", "t.c line 1: Missing ( in defined\nt.c line 1: Condition too complex in #if\n"},
      {"#if defined(X\n#endif", "", "t.c line 1: Missing ) in defined\n"},
      {"#endif", "", "t.c line 1: Unexpected #endif\n"},
      {"#elif 1", "", "t.c line 1: Unexpected #elif\n"},
      {"#else", "", "t.c line 1: Unexpected #else\n"},
      {"#if 1\nx", "I:x", "t.c line 2: Missing #endif\n"},
      {"#if 0\n#else\nx", "I:x", "t.c line 3: Missing #endif\n"},
      {"#if 0\nx", "", "t.c line 2: Unexpected end of file while skipping\n"},
      {"#ifdef\n", "", "t.c line 1: Illegal # command\n"},
      {"#frob\nx", "I:x", "t.c line 1: Unrecognised # directive\n"},
      {"#if 0\n#frob\n#endif\nx\n$1", "I:x P:0", "t.c line 5: $var illegal outside of function pointer.\n"},
  };
  for (const auto &c : cases) check(c);
}

// Each P opens ten brackets, so a line of about 400 characters opens 2000. The evaluator has to
// give up with one message instead of nesting as deep as the source asks.
TEST_F(LexerTest, DeeplyNestedConditionIsBounded) {
  std::string deep;
  for (int i = 0; i < 200; i++) deep += "P ";
  lex("#define P ((((((((((\n#if " + deep + "1\n#endif\n");
  EXPECT_EQ(all_messages(), "t.c line 2: Condition too complex in #if\n");
}

TEST_F(LexerTest, IncludeSearchOrder) {
  write("d/t.c", "#include \"a.h\"\n#include <b.h>\nend\n");
  write("d/a.h", "local_a\n");
  write("inc/a.h", "inc_a\n");
  write("inc/b.h", "inc_b\n");
  write("sys/b.h", "sys_b\n");
  write("sys/c.h", "sys_c\n");
  start("d/t.c");
  // a.h exists beside the source and in inc, b.h in inc and in sys. A quoted name is looked for
  // beside the including file first, and inc comes before sys.
  EXPECT_EQ(drain(), "I:local_a I:inc_b I:end");
  end_new_file();
  // The source itself is not in the list, and the list can still be read after the file has ended.
  // The check has to stop the test here, since both entries are read next.
  ASSERT_EQ(lex_num_included_files(), 2);
  EXPECT_STREQ(lex_included_file(0), "d/a.h");
  EXPECT_STREQ(lex_included_file(1), "inc/b.h");

  // With the first match gone, the same source must fall through to the next directory.
  std::filesystem::remove(root_ / "d/a.h");
  std::filesystem::remove(root_ / "inc/b.h");
  start("d/t.c");
  EXPECT_EQ(drain(), "I:inc_a I:sys_b I:end");
  end_new_file();
  EXPECT_EQ(all_messages(), "");

  // Relative names start at the directory of the including file, and a leading slash means the
  // mudlib's root. The last one goes from x/y to x, back to x/y, to x and then to the root, where
  // top.h is.
  write("x/y/t.c", "#include \"../q.h\"\n#include \"./r.h\"\n#include \"/top.h\"\n#include \"../y/./../../top.h\"\n");
  write("x/q.h", "q\n");
  write("x/y/r.h", "r\n");
  write("top.h", "top\n");
  start("x/y/t.c");
  EXPECT_EQ(drain(), "I:q I:r I:top I:top");
  end_new_file();
  EXPECT_EQ(all_messages(), "");
}

TEST_F(LexerTest, IncludeNeverLeavesTheMudlib) {
  // A file just outside the mudlib directory.
  std::string outside_name = root_.filename().string() + "_outside.h";
  std::filesystem::path outside = root_.parent_path() / outside_name;
  // Written directly, since write puts its files below the mudlib. The stream is a temporary, so
  // the file is closed and complete before the lexer starts.
  std::ofstream(outside) << "escaped\n";
  write("etc/passwd", "inside\n");
  // From a/b, three steps up end one level above the root, and so do x followed by four steps up
  // and /.. from the root itself. /etc/passwd is looked up below the mudlib and finds the file
  // written above. The last name is a directory, not a file.
  write("a/b/t.c", "#include \"../../../" + outside_name + "\"\n#include \"x/../../../../" + outside_name +
                       "\"\n#include \"/../" + outside_name + "\"\n#include \"/etc/passwd\"\n#include \"inc\"\n");
  std::filesystem::create_directories(root_ / "inc");
  start("a/b/t.c");
  EXPECT_EQ(drain(), "I:inside");
  end_new_file();
  std::filesystem::remove(outside);
  EXPECT_EQ(all_messages(), "a/b/t.c line 1: Cannot #include ../../../" + outside_name + "\n" +
                                "a/b/t.c line 2: Cannot #include x/../../../../" + outside_name + "\n" +
                                "a/b/t.c line 3: Cannot #include /../" + outside_name + "\n" +
                                "a/b/t.c line 5: Cannot #include inc\n");
}

TEST_F(LexerTest, IncludeErrors) {
  std::string longname(925, 'n');
  const lex_case cases[] = {
      {"#include a.h", "", "t.c line 1: Missing leading \" or < in #include\n"},
      {"#include \"a.h", "", "t.c line 1: Missing trailing \" or > in #include\n"},
      {"#include <nope.h>", "", "t.c line 1: Cannot #include nope.h\n"},
  };
  for (const auto &c : cases) check(c);
  check({("#include \"" + longname + "\"").c_str(), "", "t.c line 1: Include name too long.\n"});

  write("inc/m.h", "from_macro\n");
  // When neither a quote nor < follows, the rest of the line is expanded first and must then give
  // a quoted name.
  check({"#define HDR \"m.h\"\n#include HDR\nx", "I:from_macro I:x", ""});

  // A file including itself stops at the depth limit, once.
  write("self.h", "s\n#include \"self.h\"\n");
  messages().clear();
  std::string got = lex("#include \"self.h\"\n");
  // The message comes from the innermost copy. The copies outside it carry on after their own
  // include line without reporting it again.
  EXPECT_EQ(all_messages(), "self.h line 2: Maximum include depth exceeded.\n");
  int count = 0;
  for (size_t p = 0; (p = got.find("I:s", p)) != std::string::npos; p++) count++;
  // Each level gives one `s` before it includes the next. The outer file has none, so 31 nested
  // includes were opened.
  EXPECT_EQ(count, 31);
}

TEST_F(LexerTest, ErrorsInIncludesNameTheIncludedFile) {
  write("inc/e.h", "ok\n$1\n");
  check({"#include \"e.h\"\n$2\n", "I:ok P:0 P:1",
         "inc/e.h line 2: $var illegal outside of function pointer.\nt.c line 2: $var illegal outside of function pointer.\n"});
  // One segment before the include (no lines), the include's two, the rest.
  ASSERT_EQ(lex_num_file_segments(), 3);
  // The include stands on the first line of t.c, so no line was finished before it.
  EXPECT_EQ(lex_file_segments()[0].lines, 0);
  EXPECT_EQ(lex_file_segments()[1].lines, 2);
  EXPECT_EQ(lex_file_segments()[1].file_id, 2);
  // Coming back to t.c opens a new segment but uses its old id again, so ids name files, not
  // segments.
  EXPECT_EQ(lex_file_segments()[2].file_id, 1);
}

TEST_F(LexerTest, GlobalIncludeFile) {
  write("inc/glob.h", "#define G 7\n");
  char name[] = "glob.h";
  config_str[CFG_GLOBAL_INCLUDE_FILE] = name;
  check({"G\n$1", "N:7 P:0", "t.c line 2: $var illegal outside of function pointer.\n"});
  // The macros of the global file must already be there for a condition on the very first line.
  check({"#if G == 7\nyes\n#endif", "I:yes", ""});
  char missing[] = "<none.h>";
  config_str[CFG_GLOBAL_INCLUDE_FILE] = missing;
  check({"x", "I:x", "t.c line 1: Cannot #include none.h\n"});
}

TEST_F(LexerTest, PredefinedMacros) {
  write("std/room.c", "__FILE__ __DIR__");
  start("std/room.c");
  // Both names begin with a slash although start was given none, and the directory also ends with
  // one, so a file name can be added straight after it.
  EXPECT_EQ(drain(), "S:/std/room.c S:/std/");
  end_new_file();
  check({"VELMOR __VERSION__ __ARCH__ __COMPILER__", (std::string("S:") + VELMOR_VERSION + " S:Linux S:gcc").c_str(),
         ""});
  // __PACKAGE_UIDS__ is defined without a value and leaves no token, so four names give three.
  check({"__CFG_COMPILER_STACK_SIZE__ __SAVE_EXTENSION__ __HEARTBEAT_INTERVAL__ __PACKAGE_UIDS__",
         "N:200 S:.o N:2000000", ""});
  check({"DUP FLAG_ONLY HAS_ED __OPTIMIZATION__", "N:2 S:-O2 -fomit-frame-pointer -fstrength-reduce", ""});
  check({"__PORT__ MUD_NAME", "N:0 S:", ""});
  // Such a name still has a text, a single blank. It is looked up directly because the token
  // stream could not show that.
  EXPECT_STREQ(lookup_define_text("___OPTIONS_H___"), " ");
}

// The text begins on the line after the marker, and the rest of the marker's own line is dropped.
// A line such as ENDING that merely begins with the marker does not end the block, and what
// follows the closing marker is read as code. A text block keeps its newlines; an array block
// gives one string per line without them.
TEST_F(LexerTest, TextAndArrayBlocks) {
  const lex_case cases[] = {
      {"x = @END ignored\nline \"one\"\n  two\\\nENDING\nEND;", "I:x ASSIGN:1 S:line \"one\"\n  two\\\nENDING\n ;", ""},
      {"@@END\na \"q\"\nb\nEND )", "({ S:a \"q\" , S:b } ) )", ""},
      {"@@END\nEND", "({ } )", ""},
      {"@ x\n", "I:x", "t.c line 1: Illegal terminator\n"},
      {"@END\nabc\n", "", "t.c line 3: End of file in text block\n"},
      {"@@END\nabc\n", "", "t.c line 3: End of file in array block\n"},
      {"@E\na\nE\n$1", "S:a\n P:0", "t.c line 4: $var illegal outside of function pointer.\n"},
  };
  for (const auto &c : cases) check(c);
  std::string big;
  for (int i = 0; i < 100; i++) big += std::string(90, 'z') + "\n";
  check({("@END\n" + big + "END\n").c_str(), "", "t.c line 92: Text block exceeded maximum length\n"});
  check({("@@END\n" + big + "END\n").c_str(), "", "t.c line 91: Array block exceeded maximum length\n"});
}

TEST_F(LexerTest, ErrorReporting) {
  // The first six errors of a compile are reported and counted.
  lex("$1 $1 $1 $1 $1 $1 $1 $1");
  EXPECT_EQ(messages().size(), 6u);
  // The counter stops at the limit together with the messages, so it does not tell how many faults
  // the source really had.
  EXPECT_EQ(num_parse_error, MAX_REPORTED_ERRORS);

  // The context is the next 20 characters from where reading stopped. The second constant begins
  // at the quote after b and takes the blank as its character, so its context starts at `rest`.
  check({"#pragma show_error_context\n'ab' rest of the line here", "N:0 I:b N:0 I:rest I:of I:the I:line I:here",
         "t.c line 2: Illegal character constant before b' rest of the line \n"
         "t.c line 2: Illegal character constant before rest of the line her\n"});
  // With nothing left to quote, the message says whether the file or the line ended there.
  check({"#pragma show_error_context\n'a", "N:0", "t.c line 2: Illegal character constant before the end of file\n"});
  check({"#pragma show_error_context\n'a\n", "N:0", "t.c line 2: Illegal character constant before the end of line\n"});
}

TEST_F(LexerTest, NulAndHighBytes) {
  // Put together piece by piece, because a plain C string, and so a table row, would end at the
  // zero byte.
  std::string src = std::string("a") + '\0' + "b c" + '\xff' + "ignored";
  // A zero byte comes out as character 1 and does not end the input; the byte 0xff does, so
  // `ignored` is never read.
  EXPECT_EQ(lex(src), "I:a \x01 I:b I:c");
}

}  // namespace
