// compile_state.h — the state of the compile in progress, shared by the
// declaration pass, the expression checker, the code generator and the
// epilog (internal to the compiler).
//
// Owns, for one compile: the runtime and compiler function tables, the
// variable slots, the classes, the inherits, the program's string table,
// the local variable tables and the two code areas (function code and the
// global initialisers).  Every shared string held here carries one
// reference of this state; reset_compile_state() drops them all, so it is
// safe to call at any point (also after an error unwound a compile).
//
// Nothing here raises error(); problems are compile errors (yyerror).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "compiler/program.h"
#include "compiler/trees.h"
#include "compiler/type_word.h"
#include "driver/xalloc.h"

struct ident_hash_elem;

// A growable array of trivially copyable records, through xalloc.
template <typename T>
struct xvec {
  T *data = nullptr;
  uint32_t n = 0;
  uint32_t cap = 0;

  void reserve(uint32_t need) {
    if (need <= cap) return;
    uint32_t c = cap ? cap : 16;
    while (c < need) c *= 2;
    data = static_cast<T *>(xrealloc(data, sizeof(T) * c));
    cap = c;
  }
  void push(const T &v) {
    if (n == cap) reserve(n + 1);
    data[n++] = v;
  }
  T &operator[](uint32_t i) { return data[i]; }
  const T &operator[](uint32_t i) const { return data[i]; }
  T &back() { return data[n - 1]; }
  void clear() { n = 0; }
  void release() {
    if (data) xfree(data);
    data = nullptr;
    n = cap = 0;
  }
};

// A code area: bytes written at the end, little-endian operands.
struct code_area {
  unsigned char *buf = nullptr;
  uint32_t len = 0;
  uint32_t cap = 0;

  void reserve(uint32_t need) {
    if (need <= cap) return;
    uint32_t c = cap ? cap : 4096;
    while (c < need) c *= 2;
    buf = static_cast<unsigned char *>(xrealloc(buf, c));
    cap = c;
  }
  void byte(int b) {
    if (len == cap) reserve(len + 1);
    buf[len++] = static_cast<unsigned char>(b);
  }
  void u16(int v) {
    byte(v & 0xff);
    byte((v >> 8) & 0xff);
  }
  void i32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++) byte(static_cast<int>((u >> (8 * i)) & 0xff));
  }
  void put_u16(uint32_t at, int v) {
    buf[at] = static_cast<unsigned char>(v & 0xff);
    buf[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
  }
  void release() {
    if (buf) xfree(buf);
    buf = nullptr;
    len = cap = 0;
  }
};

// One runtime function of the program being compiled.
struct func_rec {
  char *name;           // shared string (held)
  uint16_t flags;       // FUNC_* | DECL_*
  runtime_function_t rt;
  // Where the definition lives: null for this program's own functions.
  const program_t *def_prog;
  int def_index;        // runtime index in def_prog (a real entry there)
  // For an alias: the entry it stands for; otherwise definitions merged.
  uint16_t info;
  uint16_t type;        // return type (low byte; class numbers of this program)
  uint8_t num_arg;
  bool reported;        // "Undefined function" already given
  int via_inherit;      // inherit the entry came through, -1 for own
};

struct cfunc_rec {
  char *name;  // shared string (held)
  uint16_t type;
  uint16_t runtime_index;
  uint32_t address;
  bool discarded;
  int16_t arg_type_start;  // into compile_state::arg_types, or -1
};

struct var_rec {
  char *name;  // shared string (held)
  uint16_t type;
};

struct inherit_rec {
  program_t *prog;  // one reference held
  uint16_t function_index_offset;
  uint16_t variable_index_offset;
  uint16_t type_mod;
};

struct local_rec {
  ident_hash_elem *ihe;  // null for an unnamed argument
  int slot;
};

struct overload_warning {
  char *name;  // shared string (held)
  char *text;  // xalloc'd C string
};

struct compile_state {
  // Functions.
  xvec<func_rec> functions;
  xvec<cfunc_rec> cfuncs;
  xvec<uint16_t> arg_types;
  // Variables: every slot, and this program's own ones.
  xvec<var_rec> variables;
  xvec<char *> own_var_names;  // borrowed from `variables`
  xvec<uint16_t> own_var_types;
  // Classes.
  xvec<class_def_t> classes;
  xvec<class_member_entry_t> members;
  // Inherits.
  xvec<inherit_rec> inherits;
  // String table: shared strings (held) with use counts; null = freed slot.
  xvec<char *> strings;
  xvec<uint32_t> string_uses;
  xvec<int32_t> string_next;  // hash chains
  int32_t string_idx[256];
  int freed_string;
  // Locals of the function being compiled.
  xvec<local_rec> visible;    // current_number_of_locals = visible.n
  xvec<uint16_t> local_types; // max_num_locals = local_types.n
  xvec<char *> local_names;   // scratch texts, per slot ("" when unnamed)
  // Code: area 0 (functions) and area 20 (initialisers).
  code_area code;
  code_area init;
  xvec<uint32_t> init_relocs;  // positions in `init` holding code addresses
  // Overload warnings waiting for a successful compile.
  xvec<overload_warning> warnings;
  // String ids taken for string switch keys, released after the build.
  xvec<uint32_t> switch_ids;
  // Code offsets of the string switch instructions (those generated into
  // the initialiser area carry STRING_SWITCH_IN_INIT until appended).
  xvec<uint32_t> string_switches;

  int exact_types;
  int global_modifiers;
  bool var_defined;
  char *inherit_file;  // xalloc'd C string, or null
  int current_function;  // runtime index of the function being compiled
  uint16_t current_function_type;
  int class_being_defined;  // class number, or -1
  int class_first_member;
};

extern compile_state cs;
constexpr uint32_t STRING_SWITCH_IN_INIT = 0x80000000u;

// ---- lifecycle ----
// Drops everything the state holds and makes it empty (start of a compile
// and after any compile, also one that an error unwound).
void reset_compile_state();

// ---- string table ----
int store_prog_string(const char *text);
void free_prog_string(int index);
inline const char *prog_string_text(int index) {
  return index >= 0 && static_cast<uint32_t>(index) < cs.strings.n && cs.strings[index] ? cs.strings[index] : "";
}

// ---- types ----
bool compatible_types(int t1, int t2);
bool compatible_types2(int t1, int t2);
// True when `is_type` of t has the bit of base type `base` (not arrays/classes).
bool type_is(int t, int base);
// True when `compatible` of t has the bit of `base` (not arrays/classes).
bool type_compatible_with(int t, int base);
// The type as messages show it ("int ", "string * ", "static int ").
std::string type_name(int type);
// "( " + a + "vs " + b + ")"
std::string two_types(int a, int b);
// message + ": \"" + type name + "\""
void type_error(const char *message, int type);

// ---- nodes ----
parse_node *node_number(int32_t v);
parse_node *node_real(float f);
parse_node *node_opcode(int op, int type);
parse_node *node_opcode_1(int op, int byte, int type);
parse_node *node_unary(int op, parse_node *x, int type);
parse_node *node_unary_1(int op, int byte, parse_node *x, int type);
parse_node *node_binary(int op, parse_node *l, parse_node *r, int type);
parse_node *node_two(parse_node *l, parse_node *r);
// A global variable operand (one byte: slots above 255 are a compile error).
parse_node *node_global(int op, int slot, int type);
// Calls carry their argument count in one byte.
void check_argument_count(const parse_node *args);
// Lists: a head node (v = element count, l = last link, r = first link);
// links: v = element, r = next, type = 1 for a spread element.
int list_count(const parse_node *list);
bool list_has_spread(const parse_node *list);
parse_node *list_append(parse_node *list, parse_node *element, bool spread);
// An efun call node (validated) of predefs entry `efun` with `args`.
parse_node *make_efun_call(int efun, parse_node *args);

// ---- expression helpers (checking.cpp) ----
parse_node *insert_pop_value(parse_node *expr);
parse_node *do_promotions(parse_node *node, int type);
parse_node *promote_to_float(parse_node *node);
parse_node *promote_to_int(parse_node *node);

// ---- declarations (declarations.cpp) ----
int define_new_function(char *shared_name, int num_args, int num_locals, int flags, int type);
int define_variable(char *shared_name, int type, bool hide);
int add_local_name(const char *name, int type);
void free_all_local_names();
// The class type word for a class of program `p` mapped to this program's
// numbering (by name), or TYPE_ANY when it has none.
uint16_t map_class_type(const program_t *p, uint16_t type);
int lookup_class_member(int class_num, const char *name, int *type);
// Number of classes, the 32-class limit reported once per compile.
bool room_for_class();

// ---- calls (calls.cpp) ----
int validate_function_call(int f, parse_node *args);
parse_node *validate_efun_call(int efun, parse_node *call);
// Return type, argument count and saved argument types of a runtime
// function (following inheritance); types null when none are saved.
const uint16_t *function_arg_types(int f);

// ---- inheritance (inherit.cpp) ----
parse_node *arrange_call_inherited(const char *name, parse_node *args);
bool inherit_program(int modifiers, const char *file);

// ---- positions ----
// "file:line" (or "line N") of an absolute line of this compile.
std::string describe_line(int absolute_line);

// ---- code generation (generate.cpp) ----
void i_initialize_parser();
// Generates `tree` in area 0 (or area 20 with `init`) unless errors were
// reported; returns the offset where its code starts.
uint32_t generate(parse_node *tree, bool init = false);
uint32_t generate_function(parse_node *body);
// Appends call_inherited inherit, function, 0, pop to the initialisers.
void i_generate_inherited_init_call(int inherit, int function);
// Appends the initialisers (relocated) to the code; returns their address.
uint32_t i_generate___INIT();
// Ends the last push and writes the remaining line entries.
void i_generate_final_program();
// Address-to-line entries gathered so far: pairs of (bytes, line).
struct line_entry {
  uint32_t bytes;
  int32_t line;
};
extern xvec<line_entry> line_entries;

// ---- scopes (declarations.cpp) ----
void restore_enclosing_scope();
// Unbinds every local (open anonymous functions included): before the
// identifier table drops the compile's entries.
void drop_saved_scopes();
// Forgets the local scopes without touching the identifier table.
void forget_local_scopes();
// Drops the label lists of switches left open by a stopped compile.
void forget_open_switches();
