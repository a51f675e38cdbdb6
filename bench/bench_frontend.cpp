// bench_frontend — lines per second through the lexer, preprocessor and
// parser alone (no code generation), on the generated source tree
// (source_tree.h) of 100,000 lines in many files with includes and macros.
//
//   build/release/bench/bench_frontend [lines]
#include "compiler/grammar.h"
#include "compiler/grammar_actions.h"
#include "compiler/trees.h"
#include "source_tree.h"

int main(int argc, char **argv) {
  source_tree::tree t = source_tree::make_tree(argc > 1 ? atoi(argv[1]) : 100000);
  return source_tree::time_tree(t, [](int fd, const char *name) {
    start_new_file(fd, name);
    ga_reset();
    parse_file();
    end_new_file();
    free_unused_identifiers();
    release_tree_blocks();
    return true;
  });
}
