// program.h — the compiled program: one position-independent block.
//
// Owns: the layout of the program block and its tables, the accessors that
// read them, the line-number block, reference counting and freeing of
// programs, the registry of program ids, and the checks applied to a block
// read back from a file.  Building a block from the compiler's pieces is in
// program_build.h.
//
// The block.  A fixed 100-byte header (program_t) followed by the sections,
// in this order, each starting at a 4-byte boundary (its length rounded up
// to a multiple of 4):
//   bytecode (code_size bytes, switch tables inside)
//   compiler function table   12 bytes per entry
//   saved argument types      2 bytes per type     } only with saved types
//   argument type starts      2 bytes per function }
//   runtime function table    4 bytes per entry
//   function flags            2 bytes per runtime function
//   class table               8 bytes per class
//   class member table        4 bytes per member
//   string table              4 bytes (string id) per string
//   variable names            4 bytes (string id) per own variable
//   variable types            2 bytes per own variable
//   inherit table             12 bytes per inherit
// total_size is the size of the whole block.  The block holds no address:
// sections are 32-bit offsets from the block start (0 = absent), strings are
// string ids (string_ids.h) and inherited programs are program ids (the
// registry below).  So the swapper and the program cache write the block as
// it is; what they change on reading back is named with each field.
//
// The line-number block is a separate allocation, referenced from the
// header by a handle, and may be swapped out on its own.
//
// References.  A program holds one use of every string id in its block (its
// name, compiler function names, string table, variable names) and one
// reference (ref_count) to every inherited program.  ref_count counts
// objects and inheriting programs; funp_ref_count counts function pointers.
// A program is freed when both reach 0.
//
// Nothing here raises error() except where stated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/type_word.h"

struct outbuffer_t;

struct program_t {
  uint32_t ref_count;       // objects and inheriting programs
  uint32_t funp_ref_count;  // function pointers into this program
  uint32_t name;            // string id: file name relative to the mudlib, with ".c"
  int32_t id;               // identity number of this run; registry key; 0 = unregistered
  uint32_t code;            // section offsets from the block start ...
  uint32_t line_table;      // offset of the address table inside the line block; 0 while out
  uint32_t line_block;      // handle of the line-number block; 0 while out or none
  int32_t line_swap_pos;    // position of the line block in the swap file, -1 for none
  uint32_t compiler_functions;
  uint32_t function_flags;
  uint32_t runtime_functions;
  uint32_t classes;
  uint32_t class_members;
  uint32_t strings;
  uint32_t variable_names;
  uint32_t variable_types;
  uint32_t inherits;        // 0 when there are none
  int32_t total_size;       // bytes in the block
  int32_t heart_beat;       // runtime index of heart_beat, -1 for none
  uint32_t argument_types;       // 0 unless types were saved
  uint32_t argument_type_start;  // 0 unless types were saved
  uint16_t code_size;
  uint16_t num_classes;
  uint16_t num_runtime_functions;
  uint16_t num_compiler_functions;
  uint16_t num_strings;
  uint16_t num_variables_total;
  uint16_t num_variables;
  uint16_t num_inherits;
};
static_assert(sizeof(program_t) == 100, "the program header is 100 bytes");

// Header size as reports show it (same as the real header here).
constexpr int32_t PROGRAM_HEADER_SIZE = 100;

// One entry per function defined (with code) in this program, sorted by
// name: names not starting with '#' by string id, then those starting
// with '#' by string id (so #global_init# is last).
struct compiler_function_t {
  uint32_t name;           // string id
  uint16_t type;           // return type word, modifiers removed
  uint16_t runtime_index;
  uint32_t address;        // offset of the first instruction in the code
};
static_assert(sizeof(compiler_function_t) == 12);

// One entry per function visible in objects of the program.
union runtime_function_t {
  struct {
    uint16_t inherit_index;  // into the inherit table
    uint16_t index;          // runtime index in the inherited program
  } inh;                     // when the flags have FUNC_INHERITED
  struct {
    uint8_t num_arg;
    uint8_t num_local;
    uint16_t f_index;        // into the compiler function table
  } def;
};
static_assert(sizeof(runtime_function_t) == 4);

struct class_def_t {
  uint16_t name;   // string-table index
  uint16_t type;   // reserved
  uint16_t size;   // number of members
  uint16_t index;  // first member in the class member table
};
static_assert(sizeof(class_def_t) == 8);

struct class_member_entry_t {
  uint16_t name;  // string-table index
  uint16_t type;  // type word
};
static_assert(sizeof(class_member_entry_t) == 4);

struct inherit_t {
  uint32_t prog;  // program id (one reference held)
  uint16_t function_index_offset;
  uint16_t variable_index_offset;
  uint16_t type_mod;  // modifiers written on the inherit statement
  uint16_t pad;
};
static_assert(sizeof(inherit_t) == 12);

// String switch entries (6 bytes, unaligned, inside the code): a 32-bit key
// and a 16-bit code address.  In memory the key is the string id of the
// case label (0 for the integer label 0) and the table is sorted by key; in
// a program cache file it is the label's string-table index (-1 for 0).
constexpr int SWITCH_ENTRY_SIZE = 6;

// Converts the keys of the string switch whose switch instruction is at
// code offset `switch_pc`: from string ids to string-table indices (-1 for
// the integer label 0) for writing a program cache file, or back to ids,
// re-sorting the table by key, after reading one.  The instruction and its
// table are checked first (the offset may come from a file); false when
// they are not a well-formed string switch of this program, in which case
// nothing is changed.
bool string_switch_keys_to_indices(program_t *p, uint32_t switch_pc);
bool string_switch_keys_to_ids(program_t *p, uint32_t switch_pc);
// The code address of `key` in a string switch table (ids sorted), or -1.
int string_switch_lookup(const unsigned char *table, int entries, uint32_t key);

// ---- accessors ----

inline unsigned char *program_base(const program_t *p) {
  return reinterpret_cast<unsigned char *>(const_cast<program_t *>(p));
}
template <typename T>
inline T *program_section(const program_t *p, uint32_t offset) {
  return offset ? reinterpret_cast<T *>(program_base(p) + offset) : nullptr;
}
inline unsigned char *program_code(const program_t *p) { return program_section<unsigned char>(p, p->code); }
inline compiler_function_t *program_compiler_functions(const program_t *p) {
  return program_section<compiler_function_t>(p, p->compiler_functions);
}
inline uint16_t *program_function_flags(const program_t *p) { return program_section<uint16_t>(p, p->function_flags); }
inline runtime_function_t *program_runtime_functions(const program_t *p) {
  return program_section<runtime_function_t>(p, p->runtime_functions);
}
inline class_def_t *program_classes(const program_t *p) { return program_section<class_def_t>(p, p->classes); }
inline class_member_entry_t *program_class_members(const program_t *p) {
  return program_section<class_member_entry_t>(p, p->class_members);
}
// Number of class members (the member section's length).
inline uint32_t program_num_class_members(const program_t *p) { return (p->strings - p->class_members) / 4; }
inline uint32_t *program_strings(const program_t *p) { return program_section<uint32_t>(p, p->strings); }
inline uint32_t *program_variable_names(const program_t *p) { return program_section<uint32_t>(p, p->variable_names); }
inline uint16_t *program_variable_types(const program_t *p) { return program_section<uint16_t>(p, p->variable_types); }
inline inherit_t *program_inherits(const program_t *p) { return program_section<inherit_t>(p, p->inherits); }
inline uint16_t *program_argument_types(const program_t *p) { return program_section<uint16_t>(p, p->argument_types); }
inline int16_t *program_argument_type_start(const program_t *p) {
  return program_section<int16_t>(p, p->argument_type_start);
}
// Number of saved argument types (0 without saved types).
inline uint32_t program_num_argument_types(const program_t *p) {
  return p->argument_type_start ? (p->argument_type_start - p->argument_types) / 2 : 0;
}

// Shared strings named by the block (borrowed; null for a bad id).
char *program_name(const program_t *p);
char *program_string(const program_t *p, int index);
char *program_variable_name(const program_t *p, int index);  // own variable
char *compiler_function_name(const program_t *p, int index);

// ---- the registry of program ids ----

// The program with this id, or null.
program_t *find_program_by_id(int32_t id);
// The program of an inherit entry (null only in a corrupted block).
inline program_t *inherit_program(const inherit_t *inh) { return find_program_by_id(static_cast<int32_t>(inh->prog)); }
// Gives the program the next id of the run (ids start at 1 and are never
// reused), enters it in the registry and counts it in the program totals.
void register_program(program_t *p);
// Enters a program that already has an id (a block read back from the swap
// file under the id it had) and counts it in the program totals.
void reregister_program(program_t *p);
// Takes a program out of the registry and the totals (its id stays set).
void unregister_program(program_t *p);

// Program totals shown by status reports.
extern int32_t total_prog_block_size;
extern int32_t total_num_prog_blocks;

// ---- references ----

// Adds one to ref_count.  `reason` only documents the caller.
void reference_prog(program_t *p, const char *reason);
// Drops one reference; at zero (with no function pointer reference) frees
// the program: with free_contents set through deallocate_program, else only
// the block (and its totals) for a block whose contents hold no reference.
void free_prog(program_t *p, int free_contents);
// The same pair for function pointers (funp_ref_count).
void reference_prog_funp(program_t *p);
void free_prog_funp(program_t *p);
// Releases everything the program holds and frees the block.  Inherited
// programs are released without recursion.
void deallocate_program(program_t *p);

// Called by deallocate_program for a program whose line numbers have a swap
// record (line_swap_pos != -1); set by the swapper.
extern void (*program_line_swap_release)(program_t *p);

// ---- names through inheritance ----

// Name of variable slot `slot` of an object of the program (borrowed), or
// null when out of range.
char *variable_name(const program_t *p, int slot);
// Name of runtime function `index`, following inherited entries down to the
// defining program (borrowed), or null when out of range.
char *function_name(const program_t *p, int index);
// The runtime entry of `index` resolved through inheritance: the defining
// program and its runtime index.  False when out of range.
bool resolve_function(const program_t *p, int index, const program_t **defining, int *def_index);
// The compiler-table index of a function defined in `p` by name, or -1.
int lookup_compiler_function(const program_t *p, const char *shared_name);

// ---- line numbers ----
//
// Line-number block layout (little-endian):
//   u16 total size in bytes (at most 65535)
//   u16 position of the address table, in 16-bit units from the block start
//   file table: pairs {u16 line count, u16 file number}; the file number is
//     the string-table index of the file's name plus 1
//   address table: 3-byte entries {u8 code bytes, s16 absolute line}
// An absolute line is a line's position in the concatenation of all file
// table segments.

// The program's line-number block and its address table, or null while the
// line numbers are swapped out (or the program has none).
unsigned char *program_line_block(const program_t *p);
const unsigned char *program_line_table(const program_t *p);
// Hands an xalloc'd line-number block to the program (which frees any it
// had).  The block must have passed validate_line_block.
void program_attach_line_block(program_t *p, unsigned char *block);
// Takes the block away from the program (the caller owns it); null if none.
unsigned char *program_detach_line_block(program_t *p);
inline uint16_t line_block_size(const unsigned char *b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

struct source_line {
  char *file;  // shared string of the program's string table (borrowed)
  int line;
};
// The absolute line of a code offset (the interpreter's position, one past
// the opcode, belongs to the entry it ends).  -1 without line numbers.
int absolute_line_of(const program_t *p, uint32_t code_offset);
// Splits an absolute line into file and line.  False when the program has
// no line numbers in memory or the line lies outside the file table.
bool translate_absolute_line(const program_t *p, int absolute_line, source_line *out);
// Both steps: the source line of a code offset.
bool find_source_line(const program_t *p, uint32_t code_offset, source_line *out);

// ---- checks of blocks read back from files ----

// Checks a block of `size` bytes that came from outside the process's
// memory before any field is used: the header counts and every section
// offset against the one layout they imply, and every index inside the
// tables.  With `check_references` also every string id and inherited
// program id (for a swap image, whose ids are those of this run; a program
// cache file's ids are replaced by the loader).  On failure sets *why to a
// constant text.  ref_count, funp_ref_count, id and the line-number fields
// are not checked: the reader sets them.
bool validate_program_block(const unsigned char *block, size_t size, bool check_references, const char **why);
// Decodes the whole bytecode of a block that passed validate_program_block
// with its references: every opcode and operand inside the code, string,
// global, class, function and inherit indices in range, efun argument
// counts within the efun's bounds (efun0..efun3), and every branch, switch
// address, function address and skipped function body landing on an
// instruction start.  Needs `instrs` (init_num_args).  Local variable
// indices and simul_efun indices depend on the frame and the simul_efun
// object; the evaluator checks those.
bool validate_program_code(const program_t *p, const char **why);
// The same for a line-number block of a program with `num_strings` strings.
bool validate_line_block(const unsigned char *block, size_t size, int num_strings, const char **why);

// ---- sizes ----

inline uint32_t round4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }

// The figures of the program_info report for one program.
struct program_info_figures {
  int32_t header, code, functions, strings, vars, classes, inherits, saved_types, total;
};
// Adds one program's figures to `acc`.
void add_program_info(program_info_figures *acc, const program_t *p);
// Writes the report text for `f`.
void print_program_info(outbuffer_t *out, const program_info_figures *f);
