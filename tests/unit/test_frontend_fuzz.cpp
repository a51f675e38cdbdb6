// A bounded, repeatable fuzz run of the whole compiler inside the unit
// tests (under the sanitizers): seeds that reach every part of the front
// end, mutated with bytes and fragments that stress its limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../fuzz/frontend_harness.h"

namespace {

// Feeds source text to the compiler harness, first each seed as written and then 3000 mutated
// variants. The random generator starts from a constant, so each run repeats the same inputs in
// the same order. Nothing checks a result: a failure shows as a crash or a sanitizer report.
const char *const seeds[] = {
    "#include \"h.h\"\nint x = H(2);\nvoid f() { x++; }\n",
    "#define F(a,b) a##b\n#if defined(F) && 1 << 33 == 2\nint F(x,y);\n#elif 0\n#else\n#endif\n",
    "varargs mixed f(int a, mixed *b...) { foreach (int i in b) { if (i) continue; } return ({ a })[0..<1]; }\n",
    "void f(string s) { switch (s) { case \"a\": case 0: break; default: } catch { f(s); }; }\n",
    "void f() { function p = (: $1 + $2 :); p = function(int x) { return x; }; (*p)(1, 2); }\n",
    "class c { int a; } void f() { class c v = new(class c, a : 1); v->a = 2; }\n",
    "string s = @END\ntext \"q\" \\\nEND;\nmixed *a = @@X\none\ntwo\nX;\n",
    "#pragma strict_types\n#pragma show_error_context\nint f() { return 'a' + '\\x41' + 0x1f + 010 + 1.5; }\n",
    "void f(object o) { o->move(\"/x\"); ::create(); efun::write(\"x\"); sscanf(\"1\", \"%d\", o); }\n",
};

// These land at random positions, so unbalanced openers, half directives and edge numbers end up
// inside otherwise valid code.
const char *const fragments[] = {
    "#define ", "#undef ", "#if ", "#elif ", "#else\n", "#endif\n", "#include ", "#pragma ", "\n#",
    "(:", ":)", "({", "})", "([", "])", "@@", "@", "$", "$(", "\"", "'", "\\", "\\\n", "/*", "*/", "//",
    "##", "..", "...", "::", "->", "(", ")", "{", "}", "[", "]", ";", ",", "=", "\n", "\xff", "" /* a NUL byte */,
    "F(", "H(", "defined(", "-2147483648 / -1", "% 0", "$256", "$0", "((((((((((", "))))))))))",
    "__FILE__", "__DIR__", "VELMOR", "int ", "string ", "class ", "function(", "catch", "switch(", "case ",
};

std::string mutate(std::string s, std::mt19937 &rng) {
  int steps = 1 + static_cast<int>(rng() % 8);
  for (int k = 0; k < steps; k++) {
    // The position may equal the size, which appends; an empty string gets position 0 without
    // drawing a number.
    size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 5) {
      case 0:  // a random byte
        s.insert(pos, 1, static_cast<char>(rng() & 0xff));
        break;
      case 1: {  // a fragment
        const char *f = fragments[rng() % (sizeof fragments / sizeof fragments[0])];
        // A C string cannot carry a NUL, so the entry that starts with its terminator is inserted
        // as a one-byte string.
        s.insert(pos, *f ? f : std::string(1, '\0'));
        break;
      }
      case 2:  // delete a run
        // A position at the end moves back to the last byte, so at least one byte goes; erase()
        // stops at the end by itself.
        if (!s.empty()) s.erase(pos < s.size() ? pos : s.size() - 1, 1 + rng() % 16);
        break;
      case 3:  // repeat a run, to reach the limits
        // At the end there is no run to copy. One step adds at most 32 * 200 = 6400 bytes.
        if (!s.empty() && pos < s.size()) {
          std::string run = s.substr(pos, 1 + rng() % 32);
          int times = 1 + static_cast<int>(rng() % 200);
          std::string rep;
          for (int t = 0; t < times; t++) rep += run;
          s.insert(pos, rep);
        }
        break;
      default:  // splice another seed
        s.insert(pos, seeds[rng() % (sizeof seeds / sizeof seeds[0])]);
    }
  }
  return s;
}

TEST(FrontendFuzz, MutatedSourcesNeverCrash) {
  // Saved and put back at the end, so later tests in this binary start from the same directory
  // whatever the compile runs did.
  auto cwd = std::filesystem::current_path();
  std::mt19937 rng(20261222);
  for (const char *s : seeds) frontend_fuzz::compile_bytes(reinterpret_cast<const uint8_t *>(s), strlen(s));
  for (int i = 0; i < 3000; i++) {
    std::string s = mutate(seeds[rng() % (sizeof seeds / sizeof seeds[0])], rng);
    // The length comes from size(), because a mutated source may hold NUL bytes that strlen()
    // would stop at.
    frontend_fuzz::compile_bytes(reinterpret_cast<const uint8_t *>(s.data()), s.size());
  }
  std::filesystem::current_path(cwd);
}

}  // namespace
