// frontend_harness.h — one compile of arbitrary bytes through the whole
// compiler (lexer, preprocessor, parser, checking, code generation and the
// finished program), for the fuzz target and its bounded unit test.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/compile_msg.h"
#include "compiler/compiler.h"
#include "compiler/program.h"
#include "compiler/grammar.h"
#include "compiler/grammar_actions.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/trees.h"
#include "objects/otable.h"
#include "efuns/efun_table.h"
#include "values/stralloc.h"
#include "values/svalue.h"

namespace frontend_fuzz {

inline void quiet(const char *, const char *) {}

// Sets up the tables once and works in a private mudlib directory, where
// "inc/h.h" exists for inputs that include it.
// `standalone`: the process has no other set-up (the libFuzzer binary).
inline const char *setup_once(bool standalone) {
  static char dir[] = "/tmp/velmor_fuzz_XXXXXX";
  static bool done = false;
  if (done) return dir;
  done = true;
  if (standalone) {
    init_fixed_values();
    init_strings(1024);
    max_string_length = 200000;
    init_efun_table();
  }
  // An inherit statement makes the compiler look for the loaded object.
  if (!obj_table) init_otable(64);
  if (!lookup_ident("int")) init_identifiers();
  if (!lookup_define_text("VELMOR")) add_predefines();
  if (!mkdtemp(dir) || chdir(dir) != 0) abort();
  mkdir("inc", 0755);
  int fd = open("inc/h.h", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const char h[] = "#define H(a) (a + 1)\nint from_header;\n";
  if (fd < 0 || write(fd, h, sizeof h - 1) < 0) abort();
  close(fd);
  set_inc_list("inc");
  return dir;
}

// Compiles `data` as the file "f.c" (in the private directory, which
// becomes the working directory).
inline void compile_bytes(const uint8_t *data, size_t size, bool standalone = false) {
  if (chdir(setup_once(standalone)) != 0) abort();
  int fd = open("f.c", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) abort();
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  close(fd);
  fd = open("f.c", O_RDONLY);
  if (fd < 0) abort();
  compile_message_sink old = set_compile_message_sink(quiet);
  program_t *p = compile_file(fd, "f.c");
  if (p) {
    // Every program the compiler makes passes the checks of a block read
    // back from a file.
    const char *why = nullptr;
    if (!validate_program_block(reinterpret_cast<const unsigned char *>(p), p->total_size, true, &why) ||
        !validate_program_code(p, &why)) {
      fprintf(stderr, "invalid program: %s\n", why ? why : "?");
      abort();
    }
    free_prog(p, 1);
  }
  set_compile_message_sink(old);
}

}  // namespace frontend_fuzz
