// efun_table.h — the efun table `predefs`, the argument type lists and the
// routine table `efun_table`.
//
// Owns: one record per efun name (sorted by name), generated from
// efuns.def; the compile-time argument type lists `efun_arg_types`; and the
// routine of every efun opcode, bound by name at start-up.  The compiler
// and lexer read `predefs`; the dispatch (efun_dispatch.h) reads
// `efun_table` through `instrs`.
//
// Start-up: init_efun_table() fills `instrs` (init_num_args) and binds each
// non-alias efun's routine from the registry (find_efun_routine).  A null
// routine means the efun has not been written yet; calling it raises an
// error naming the efun.  Nothing here raises error().
#pragma once

#include <array>
#include <cstdint>

#include "efuns/efun.h"
#include "interpreter/instrs.h"

// Indices into predefs: EFUN_INDEX_<name>.
enum efun_index : int {
#define EFUN_ENTRY(name, code, args, result) EFUN_INDEX_##name,
#define EFUN_ALIAS(name, code, args, result, target) EFUN_INDEX_##name,
#include "efuns/efuns.def"
#undef EFUN_ENTRY
#undef EFUN_ALIAS
  NUM_PREDEFS
};

// Instruction codes of the efuns: EF_<name> (an alias has its target's).
enum efun_code : int {
#define EFUN_ENTRY(name, code, args, result) EF_##name = code,
#define EFUN_ALIAS(name, code, args, result, target) EF_##name = code,
#include "efuns/efuns.def"
#undef EFUN_ENTRY
#undef EFUN_ALIAS
};

// The bit of an alias's token, cleared by init_num_args.
constexpr uint16_t EFUN_ALIAS_BIT = 0x400;

struct efun_def {
  const char *name;
  uint16_t token;        // instruction code, | EFUN_ALIAS_BIT for an alias
  uint16_t lexer_value;  // 0 in every entry
  efun_def *next;        // null; a link for the lexer's use
  int16_t min_args;
  int16_t max_args;      // -1: varargs
  uint16_t ret_type;     // compile-time type (type_word.h); TYPE_NOVALUE: no result
  uint16_t arg_type1, arg_type2, arg_type3, arg_type4;  // run-time kind masks
  int16_t arg_index;     // first list in efun_arg_types; -1 without arguments
  int16_t Default;       // DEFAULT_NONE, DEFAULT_THIS_OBJECT or a number
};

// Constant-initialised: valid before any start-up code runs.
extern std::array<efun_def, NUM_PREDEFS> predefs;

// Compile-time type codes: from arg_index on, one list per declared
// argument, each ended by 0; a varargs efun's lists end with one empty list.
extern const int32_t *const efun_arg_types;
extern const int num_efun_arg_types;

// The routine of efun code c is efun_table[c - EFUN_BASE]; null while the
// efun is not written.
extern efun_routine efun_table[NUM_EFUN_CODES];

// True for the entries that compile to another efun's instruction (known
// from the list itself, so it holds before and after init_num_args).
bool efun_is_alias(int predefs_index);

// The predefs entry of a name, or -1 (binary search).
int lookup_predef(const char *name);

// init_num_args() and the binding of routines.  Idempotent.
void init_efun_table();
