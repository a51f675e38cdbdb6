// program_build.h — assembling a program block and its line-number block
// from the compiler's pieces.
//
// The code generator and the declaration pass collect the pieces in their
// own work areas; at the end of a successful compile build_program copies
// them into one block, in the layout of program.h.  The pieces are only
// read: the caller keeps (and later releases) its own references to the
// strings and programs they name, and the block takes its own.
//
// Limits.  A block cannot describe more than 65535 bytes of code, 65535
// functions, strings or variables, 255 arguments or locals per function, 32
// classes, or a line-number block over 65535 bytes or absolute lines above
// 32767.  Instead of producing a program whose branches, switch tables or
// line tables would point into garbage, building fails with a message for
// the compile error (the compiler adds the file name and line).
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/program.h"

struct compiler_function_piece {
  char *name;              // shared string
  uint16_t type;           // return type, modifiers removed
  uint16_t runtime_index;
  uint32_t address;        // 0 for a function without a body
  bool discarded;          // a prototype replaced by an inherited definition
  int16_t argument_type_start;  // with saved types: first type, or -1
};

struct inherit_piece {
  program_t *prog;  // the block takes its own reference
  uint16_t function_index_offset;
  uint16_t variable_index_offset;
  uint16_t type_mod;
};

struct program_pieces {
  char *name = nullptr;  // shared string, "dir/file.c"
  // The bytecode.  The keys of its string switch tables are already string
  // ids, sorted (program.h): the code generator takes an id for each case
  // string (string_id_acquire) while it writes the table, and releases it
  // once the block, whose string table holds every such string, is built.
  const unsigned char *code = nullptr;
  size_t code_size = 0;
  // Compiler functions in the order the compile made them; the runtime
  // entries' f_index refer to this order (build_program sorts and remaps).
  const compiler_function_piece *functions = nullptr;
  size_t num_functions = 0;
  const runtime_function_t *runtime_functions = nullptr;
  const uint16_t *function_flags = nullptr;
  size_t num_runtime_functions = 0;
  const class_def_t *classes = nullptr;
  size_t num_classes = 0;
  const class_member_entry_t *class_members = nullptr;
  size_t num_class_members = 0;
  char *const *strings = nullptr;  // shared strings
  size_t num_strings = 0;
  char *const *variable_names = nullptr;  // shared strings
  const uint16_t *variable_types = nullptr;
  size_t num_variables = 0;
  size_t num_variables_total = 0;
  const inherit_piece *inherits = nullptr;
  size_t num_inherits = 0;
  // Saved argument types (null: none saved); each function's start is in
  // its piece.
  const uint16_t *argument_types = nullptr;
  size_t num_argument_types = 0;
  int32_t heart_beat = -1;  // runtime index of heart_beat, or -1
};

// The size of the block the pieces make (header plus each section rounded
// up to 4 bytes), counting only the functions that are not discarded.
uint64_t program_block_size(const program_pieces &pieces);

// Builds, registers (new id, program totals) and returns the program with
// one reference ("epilog"), holding one reference to each inherited
// program.  On failure returns null and sets *message to a constant text.
program_t *build_program(const program_pieces &pieces, const char **message);

// Sorts the compiler function table by name (ordinary names by string id,
// then names starting with '#'), remapping the compiler indices of the own
// runtime entries and permuting the saved argument type starts with it.
// Used by build_program and after a cached program's ids were replaced.
void sort_compiler_functions(program_t *p);

// ---- line-number blocks ----

struct line_block_builder {
  unsigned char *files = nullptr;  // file table pairs
  size_t files_len = 0, files_cap = 0;
  unsigned char *addrs = nullptr;  // address table entries
  size_t addrs_len = 0, addrs_cap = 0;
  bool too_many_lines = false;

  line_block_builder() = default;
  line_block_builder(const line_block_builder &) = delete;
  line_block_builder &operator=(const line_block_builder &) = delete;
  ~line_block_builder();

  // A segment of `lines` consecutive source lines of the file whose name is
  // string-table entry `string_index`.
  void add_file_segment(uint32_t lines, uint32_t string_index);
  // `bytes` code bytes generated for absolute line `line`; written as runs
  // of at most 255 bytes.
  void add_code(uint32_t bytes, int32_t line);
  // The finished block (xalloc'd, for program_attach_line_block), or null
  // with *message set when it would exceed the format's limits.
  unsigned char *finish(const char **message);
};
