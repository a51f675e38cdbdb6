// compiler.cpp — the compile of one file: prolog, parse, epilog, and the
// reset of every piece of compiler state on every way out.
#include "compiler/compiler.h"

#include <unistd.h>

#include <string>

#include "compiler/compile_msg.h"
#include "compiler/compile_state.h"
#include "compiler/frontend_hooks.h"
#include "compiler/grammar.h"
#include "compiler/grammar_actions.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/program_build.h"
#include "interpreter/error.h"
#include "values/stralloc.h"

namespace {

// Set for the whole of compile_file(), cleanup included, and cleared on both ways out. The tables
// behind a compile are global, so a nested compile would overwrite the running one.
bool busy = false;
// True from just before start_new_file() until end_new_file() is called. epilog() and
// clean_parser() both test it, so the lexer is closed once, whichever of them gets there first.
bool lexer_open = false;
char *last_inherit_file = nullptr;

void reset_parser_state() {
  forget_local_scopes();
  forget_open_switches();
  reset_compile_state();
  i_initialize_parser();
}

// Everything a compile leaves behind goes, in the order the tables need:
// locals are unbound before the identifier table drops the compile's
// entries, and the names they point to are released last.
void clean_parser() {
  drop_saved_scopes();
  if (lexer_open) {
    // Cleared before the call, so an error raised while closing cannot lead to a second
    // end_new_file().
    lexer_open = false;
    end_new_file();
  }
  free_unused_identifiers();
  release_tree_blocks();
  if (last_inherit_file) xfree(last_inherit_file);
  // The text changes owner here instead of being copied. Nulling cs.inherit_file keeps the reset
  // below from dropping a string that compile_inherit_file() still hands out.
  last_inherit_file = cs.inherit_file;
  cs.inherit_file = nullptr;
  reset_parser_state();
}

void prolog(int fd, const char *name) {
  reset_compile_errors();
  reset_parser_state();
  store_prog_string(name);  // string 0, file number 1
  // Set before the lexer starts, so that an error raised inside start_new_file() still gets its
  // end_new_file() from clean_parser().
  lexer_open = true;
  start_new_file(fd, name);
}

// Defines #global_init# when there is initialiser code, and appends it.
void finish_global_init() {
  if (!cs.init.len) return;
  char *name = make_shared_string("#global_init#");
  int f = static_cast<int>(cs.functions.n);
  int ci = static_cast<int>(cs.cfuncs.n);
  // f and ci were read before anything is pushed, so they are the indexes the two new records get.
  // The reference from make_shared_string() goes to the cfuncs record; the runtime record takes
  // its own.
  uint32_t address = i_generate___INIT();
  cs.cfuncs.push({name, TYPE_VOID, static_cast<uint16_t>(f), address, false, -1});
  func_rec r{};
  r.name = ref_string(name);
  r.flags = DECL_PRIVATE | FUNC_STRICT_TYPES;
  r.rt.def.num_arg = 0;
  r.rt.def.num_local = 0;
  r.rt.def.f_index = static_cast<uint16_t>(ci);
  r.def_index = -1;
  r.type = TYPE_VOID;
  r.via_inherit = -1;
  cs.functions.push(r);
}

// Settles the function flags once no more functions can be added. The first pass finishes the
// inherited entries; the second copies entry and flags from an alias's target, so it must see
// flags the first pass has already settled.
void resolve_flags() {
  for (uint32_t i = 0; i < cs.functions.n; i++) {
    uint16_t &fl = cs.functions[i].flags;
    if ((fl & FUNC_UNDEFINED) && (fl & FUNC_DEF_BY_INHERIT)) {
      fl |= FUNC_INHERITED;
      if (!(fl & (FUNC_PROTOTYPE | FUNC_ALIAS))) fl &= static_cast<uint16_t>(~FUNC_UNDEFINED);
    }
  }
  for (uint32_t i = 0; i < cs.functions.n; i++) {
    func_rec &a = cs.functions[i];
    if (!(a.flags & FUNC_ALIAS)) continue;
    const func_rec &t = cs.functions[a.info];
    // An inherited target with info 0 or 1 leaves the alias as it stands; with info 2 the alias
    // takes over the target's entry and flags.
    if (!(t.flags & FUNC_INHERITED) || t.info > 1) {
      a.rt = t.rt;
      a.flags = static_cast<uint16_t>(t.flags | FUNC_ALIAS);
    }
  }
}

// Turns the compile state into a program, or returns null after releasing what it built. The
// initialiser function has to be added before the final line entries are written and before the
// tables are copied, or the program would lack it.
program_t *build(const char **message) {
  for (uint32_t i = 0; i < cs.warnings.n; i++) yywarn(cs.warnings[i].text);
  finish_global_init();
  i_generate_final_program();
  resolve_flags();

  bool save_types = (pragmas & PRAGMA_SAVE_TYPES) && cs.arg_types.n;
  xvec<compiler_function_piece> cf;
  for (uint32_t i = 0; i < cs.cfuncs.n; i++) {
    const cfunc_rec &c = cs.cfuncs[i];
    cf.push({c.name, c.type, c.runtime_index, c.address, c.discarded, save_types ? c.arg_type_start : int16_t{-1}});
  }
  xvec<runtime_function_t> rt;
  xvec<uint16_t> flags;
  for (uint32_t i = 0; i < cs.functions.n; i++) {
    rt.push(cs.functions[i].rt);
    flags.push(cs.functions[i].flags);
  }
  // A slot freed by folding and never reused holds an empty string.
  char *filler = nullptr;
  // Each filled slot takes its own reference to the filler, and the one from its creation is
  // dropped after the loop. The use count of 1 matches the reference the slot now holds.
  for (uint32_t i = 0; i < cs.strings.n; i++)
    if (!cs.strings[i]) {
      if (!filler) filler = make_shared_string("");
      cs.strings[i] = ref_string(filler);
      cs.string_uses[i] = 1;
    }
  if (filler) free_string(filler);
  xvec<inherit_piece> inh;
  for (uint32_t i = 0; i < cs.inherits.n; i++)
    inh.push({cs.inherits[i].prog, cs.inherits[i].function_index_offset, cs.inherits[i].variable_index_offset,
              cs.inherits[i].type_mod});

  program_pieces pc;
  pc.name = cs.strings[0];
  pc.code = cs.code.buf;
  pc.code_size = cs.code.len;
  pc.functions = cf.data;
  pc.num_functions = cf.n;
  pc.runtime_functions = rt.data;
  pc.function_flags = flags.data;
  pc.num_runtime_functions = rt.n;
  pc.classes = cs.classes.data;
  pc.num_classes = cs.classes.n;
  pc.class_members = cs.members.data;
  pc.num_class_members = cs.members.n;
  pc.strings = cs.strings.data;
  pc.num_strings = cs.strings.n;
  pc.variable_names = cs.own_var_names.data;
  pc.variable_types = cs.own_var_types.data;
  pc.num_variables = cs.own_var_names.n;
  pc.num_variables_total = cs.variables.n;
  pc.inherits = inh.data;
  pc.num_inherits = inh.n;
  if (save_types) {
    pc.argument_types = cs.arg_types.data;
    pc.num_argument_types = cs.arg_types.n;
  }
  ident_hash_elem *hb = find_ident_raw("heart_beat");
  pc.heart_beat = hb && hb->dn.function_num >= 0 ? hb->dn.function_num : -1;

  program_t *p = build_program(pc, message);
  // Released before the result is tested, so the temporary arrays go on failure too.
  cf.release();
  rt.release();
  flags.release();
  inh.release();
  if (!p) return nullptr;

  line_block_builder lines;
  int nseg = lex_num_file_segments();
  const lex_file_segment *seg = lex_file_segments();
  for (int i = 0; i < nseg; i++)
    if (seg[i].lines > 0) lines.add_file_segment(static_cast<uint32_t>(seg[i].lines), static_cast<uint32_t>(seg[i].file_id - 1));
  for (uint32_t i = 0; i < line_entries.n; i++) lines.add_code(line_entries[i].bytes, line_entries[i].line);
  unsigned char *block = lines.finish(message);
  if (!block) {
    free_prog(p, 1);
    return nullptr;
  }
  program_attach_line_block(p, block);
  if (pragmas & PRAGMA_SAVE_BINARY) {
    // compile_file() has not received p yet, so its own handler could not release the program;
    // that has to happen here before the error goes on.
    try {
      compiler_save_binary(p, cs.string_switches.data, static_cast<int>(cs.string_switches.n));
    } catch (...) {
      free_prog(p, 1);
      throw;
    }
  }
  return p;
}

program_t *epilog() {
  if (lexer_open) {
    lexer_open = false;
    end_new_file();
  }
  // A pending inherit is not an error: null is returned without a message, and the loader learns
  // the file from compile_inherit_file().
  if (num_parse_error || cs.inherit_file) return nullptr;
  const char *message = nullptr;
  program_t *p = build(&message);
  if (!p && message) yyerror(message);
  return p;
}

}  // namespace

void ga_reset() { reset_parser_state(); }

// Included files take the next string; string 0 is always the main file
// (stored by the prolog, or here when the lexer runs on its own).
int frontend_store_file_name(const char *name) {
  if (!cs.strings.n) store_prog_string("");
  return store_prog_string(name) + 1;
}

program_t *compile_file(int fd, const char *name) {
  if (busy) {
    // The descriptor belongs to the compile even when it is refused. busy stays set, because it
    // belongs to the outer compile.
    if (fd >= 0) close(fd);
    error("Object cannot be loaded during compilation.\n");
  }
  busy = true;
  program_t *p = nullptr;
  try {
    prolog(fd, name);
    parse_file();
    p = epilog();
  } catch (...) {
    if (p) free_prog(p, 1);
    clean_parser();
    busy = false;
    throw;
  }
  clean_parser();
  busy = false;
  return p;
}

// The pointer stays valid until the cleanup of the next compile, which frees or replaces it.
const char *compile_inherit_file() { return last_inherit_file; }

bool compiler_busy() { return busy; }
