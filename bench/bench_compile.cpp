// bench_compile — lines per second of full compiles (to finished programs)
// of the generated source tree (source_tree.h): 100,000 lines in many files
// with includes, macros and an inherited base program.
//
//   build/release/bench/bench_compile [lines]
#include "source_tree.h"

int main(int argc, char **argv) {
  source_tree::tree t = source_tree::make_tree(argc > 1 ? atoi(argv[1]) : 100000);
  if (!source_tree::base) return 1;
  return source_tree::time_tree(t, [](int fd, const char *name) {
    program_t *p = compile_file(fd, name);
    if (p) free_prog(p, 1);
    return p != nullptr;
  });
}
