// source_tree.h — the generated source tree that bench_frontend and
// bench_compile read: files of 500 lines with includes, macros, a switch, a
// loop and literals in every function, each inheriting a small base
// program, written to a scratch directory that becomes the working
// directory.  Both programs time one pass over the files and print the
// same line.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compile_msg.h"
#include "compiler/compiler.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/program.h"
#include "efuns/efun_table.h"
#include "values/stralloc.h"
#include "values/svalue.h"

namespace source_tree {

inline int errors_seen = 0;
inline void count_message(const char *, const char *text) {
  if (errors_seen++ < 5) fputs(text, stderr);
}

// One generated file of about `lines` lines.
inline std::string make_file(int index, int lines) {
  std::string s = "#include \"defs.h\"\n#include <common.h>\n\ninherit \"/std/base\";\n\n";
  s += "private int counter" + std::to_string(index) + " = START;\nstring *names;\nmapping data = ([ ]);\n\n";
  int written = 9, fn = 0;
  while (written < lines) {
    s += "/* function " + std::to_string(fn) + " */\n";
    s += "int fun_" + std::to_string(fn) + "(int a, string b, mixed *c) {\n";
    s += "  int i, total = 0;\n";
    s += "  for (i = 0; i < sizeof(c); i++) {\n";
    s += "    if (c[i] > LIMIT(a)) total += SQUARE(c[i]);\n";
    s += "    else if (stringp(b) && b != \"\") names += ({ b + \"x\" });\n";
    s += "    else total -= a * 2 + (a >> 1);\n";
    s += "  }\n";
    s += "#ifdef DEBUG_FLAG\n  write(\"debug\\n\");\n#endif\n";
    s += "  switch (a) {\n    case 0: break;\n    case 1..9: total++; break;\n    default: total--;\n  }\n";
    s += "  data[b] = ([ \"total\" : total, \"list\" : ({ 1, 2, 3 }) ]);\n";
    s += "  return total ? total : counter" + std::to_string(index) + "++;\n}\n\n";
    written += 20;
    fn++;
  }
  return s;
}

// The compiled base program every file inherits.
inline program_t *base = nullptr;
inline program_t *find_base(const char *file) { return std::string(file) == "/std/base" ? base : nullptr; }

struct tree {
  std::filesystem::path root;
  std::vector<std::string> files;
};

// Sets up the tables the compiler needs, writes the tree of about
// `target_lines` lines into a scratch directory and enters it, and
// compiles the base program.  Null root when the base does not compile.
inline tree make_tree(int target_lines) {
  init_fixed_values();
  init_strings(1 << 14);
  max_string_length = 200000;
  init_efun_table();
  init_identifiers();
  add_predefines();
  set_compile_message_sink(count_message);

  char tmpl[] = "/tmp/velmor_bench_XXXXXX";
  tree t;
  t.root = mkdtemp(tmpl);
  std::filesystem::current_path(t.root);
  set_inc_list("include");
  std::filesystem::create_directories("include");
  std::filesystem::create_directories("obj");
  std::ofstream("include/common.h") << "#ifndef COMMON_H\n#define COMMON_H\n#define START 10\n"
                                       "#define LIMIT(x) ((x) * 3 + 1)\n#endif\n";
  std::ofstream("obj/defs.h") << "#define SQUARE(x) ((x) * (x))\n#define NAME \"thing\"\n";
  std::filesystem::create_directories("std");
  std::ofstream("std/base.c") << "int base_value;\nvoid create() { base_value = 1; }\n";
  base = compile_file(open("std/base.c", O_RDONLY), "std/base.c");
  compile_inherit_lookup = find_base;
  const int per_file = 500;
  for (int i = 0; i * per_file < target_lines; i++) {
    std::string name = "obj/f" + std::to_string(i) + ".c";
    std::ofstream(name) << make_file(i, per_file);
    t.files.push_back(name);
  }
  return t;
}

// Runs `one(fd, name)` on every file of the tree, timed, prints the line
// count and speed, and removes the tree.  The exit status: 0 when no
// file failed and no message was written.
template <typename F>
int time_tree(tree &t, F &&one) {
  auto t0 = std::chrono::steady_clock::now();
  int counted = 0;
  for (const std::string &f : t.files) {
    int before = ::total_lines;
    if (!one(open(f.c_str(), O_RDONLY), f.c_str())) {
      fprintf(stderr, "%s did not compile\n", f.c_str());
      return 1;
    }
    counted += ::total_lines - before;
  }
  auto t1 = std::chrono::steady_clock::now();
  double secs = std::chrono::duration<double>(t1 - t0).count();
  printf("%d files, %d lines (includes counted) in %.3f s: %.0f lines/s, %d messages\n", static_cast<int>(t.files.size()),
         counted, secs, counted / secs, errors_seen);
  if (base) free_prog(base, 1);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(t.root);
  return errors_seen ? 1 : 0;
}

}  // namespace source_tree
