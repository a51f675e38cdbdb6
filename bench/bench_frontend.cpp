// bench_frontend — lines per second through the lexer, preprocessor and
// parser, on a generated source tree of 100,000 lines in many files with
// includes and macros.
//
//   build/release/bench/bench_frontend [lines]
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
#include "compiler/grammar.h"
#include "compiler/grammar_actions.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/program.h"
#include "efuns/efun_table.h"
#include "compiler/trees.h"
#include "values/stralloc.h"
#include "values/svalue.h"

namespace {

int errors_seen = 0;
void count_message(const char *, const char *text) {
  if (errors_seen++ < 5) fputs(text, stderr);
}

// One generated file of about `lines` lines.
std::string make_file(int index, int lines) {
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

// The inherited base program, so that parsing goes past the inherit line.
program_t *base = nullptr;
program_t *find_base(const char *) { return base; }

}  // namespace

int main(int argc, char **argv) {
  int target_lines = argc > 1 ? atoi(argv[1]) : 100000;
  init_fixed_values();
  init_strings(1 << 14);
  max_string_length = 200000;
  init_efun_table();
  init_identifiers();
  add_predefines();
  set_compile_message_sink(count_message);

  char tmpl[] = "/tmp/velmor_bench_XXXXXX";
  std::filesystem::path root = mkdtemp(tmpl);
  std::filesystem::current_path(root);
  set_inc_list("include");
  std::filesystem::create_directories("include");
  std::filesystem::create_directories("obj");
  std::ofstream("include/common.h") << "#ifndef COMMON_H\n#define COMMON_H\n#define START 10\n"
                                       "#define LIMIT(x) ((x) * 3 + 1)\n#endif\n";
  std::ofstream("obj/defs.h") << "#define SQUARE(x) ((x) * (x))\n#define NAME \"thing\"\n";
  std::filesystem::create_directories("std");
  std::ofstream("std/base.c") << "int base_value;\n";
  base = compile_file(open("std/base.c", O_RDONLY), "std/base.c");
  compile_inherit_lookup = find_base;
  const int per_file = 500;
  std::vector<std::string> files;
  for (int i = 0; i * per_file < target_lines; i++) {
    std::string name = "obj/f" + std::to_string(i) + ".c";
    std::ofstream(name) << make_file(i, per_file);
    files.push_back(name);
  }

  auto t0 = std::chrono::steady_clock::now();
  int counted = 0;
  for (const std::string &f : files) {
    int fd = open(f.c_str(), O_RDONLY);
    int before = ::total_lines;
    start_new_file(fd, f.c_str());
    ga_reset();
    parse_file();
    end_new_file();
    free_unused_identifiers();
    release_tree_blocks();
    counted += ::total_lines - before;
  }
  auto t1 = std::chrono::steady_clock::now();
  double secs = std::chrono::duration<double>(t1 - t0).count();
  printf("%d files, %d lines (includes counted) in %.3f s: %.0f lines/s, %d messages\n", static_cast<int>(files.size()),
         counted, secs, counted / secs, errors_seen);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(root);
  return errors_seen ? 1 : 0;
}
