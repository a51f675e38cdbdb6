// program_validate.cpp — checks of program blocks and line-number blocks
// that come back from files.
//
// A block is accepted only in the one layout its counts imply: every
// section offset is recomputed from the counts and must match exactly, so
// no section can overlap another or reach outside the block.  Then every
// index stored in the tables is checked against the count of the table it
// indexes.  All arithmetic is 64-bit so no size can wrap.
#include <cstring>

#include "compiler/program.h"
#include "compiler/string_ids.h"

namespace {

// Judges raw bytes by reading them only: the first broken rule ends the check and leaves its text
// in why. validate_program_block goes in three stages, each leaning on the one before: header and
// section offsets, then indices inside the tables, then, on request, string ids and inherited
// programs known to the running driver. No table is read until the offsets have been proved, and
// later loops use indices that earlier loops bounded, so the order of checks matters.
// validate_line_block stands apart and needs only the program's string count.
struct checker {
  const program_t *p;
  const char **why;
  bool fail(const char *text) {
    *why = text;
    return false;
  }
};

// A type word whose class number (if it names a class) is in range.
bool type_ok(uint16_t type, int num_classes) {
  // With two classes, numbers 0 and 1 pass; with none, every class type fails.
  if (type & TYPE_MOD_CLASS) return (type & CLASS_NUM_MASK) < num_classes;
  // The array bit is cleared first, so an array is judged by its element type.
  return (type & ~TYPE_MOD_ARRAY & TYPE_MASK) < NUM_BASE_TYPES;
}

}  // namespace

bool validate_program_block(const unsigned char *block, size_t size, bool check_references, const char **why) {
  // Takes the reason when the caller passes null, so fail can write without a test.
  static const char *unused;
  if (!why) why = &unused;
  checker c{nullptr, why};
  if (!block) return c.fail("no block");
  if (size < sizeof(program_t)) return c.fail("block shorter than its header");
  // Tables are read in place through typed pointers, so the block must start on a 4-byte boundary.
  if (reinterpret_cast<uintptr_t>(block) % 4) return c.fail("block not aligned");
  const program_t *p = reinterpret_cast<const program_t *>(block);
  c.p = p;
  // The sign is tested before the cast, which would turn a negative size into a huge unsigned one.
  if (p->total_size < 0 || static_cast<uint64_t>(p->total_size) != size) return c.fail("total_size differs from the block size");

  // The layout implied by the counts.
  uint64_t at = sizeof(program_t);
  if (p->code != at) return c.fail("bad code offset");
  at += round4(p->code_size);
  if (p->compiler_functions != at) return c.fail("bad compiler function table offset");
  at += 12ull * p->num_compiler_functions;
  uint64_t num_arg_types = 0;
  if (p->argument_type_start) {
    if (p->argument_types != at) return c.fail("bad argument type offset");
    // The header has no count of argument types, so this offset ends their section. The test
    // against at comes first because the subtraction after it would wrap on a smaller offset.
    if (p->argument_type_start < at || (p->argument_type_start - at) % 4 || p->argument_type_start > size)
      return c.fail("bad argument type start offset");
    // Two bytes per type: a section from 100 to 108 holds four. A padding entry is counted too and
    // must pass the type check below.
    num_arg_types = (p->argument_type_start - at) / 2;
    at = p->argument_type_start + static_cast<uint64_t>(round4(2ull * p->num_compiler_functions));
  } else if (p->argument_types) {
    return c.fail("argument types without their start table");
  }
  if (p->runtime_functions != at) return c.fail("bad runtime function table offset");
  at += 4ull * p->num_runtime_functions;
  if (p->function_flags != at) return c.fail("bad function flags offset");
  at += round4(2ull * p->num_runtime_functions);
  if (p->classes != at) return c.fail("bad class table offset");
  at += 8ull * p->num_classes;
  if (p->class_members != at) return c.fail("bad class member offset");
  if (p->strings < at || (p->strings - at) % 4 || p->strings > size) return c.fail("bad string table offset");
  // The member count is likewise inferred from the gap before the string table, at four bytes a
  // member.
  uint64_t num_members = (p->strings - at) / 4;
  at = p->strings + 4ull * p->num_strings;
  if (p->variable_names != at) return c.fail("bad variable name offset");
  at += 4ull * p->num_variables;
  if (p->variable_types != at) return c.fail("bad variable type offset");
  at += round4(2ull * p->num_variables);
  // Without inherits the offset must be zero, so an empty table has just one accepted form.
  if (p->num_inherits) {
    if (p->inherits != at) return c.fail("bad inherit table offset");
    at += 12ull * p->num_inherits;
  } else if (p->inherits) {
    return c.fail("inherit table without inherits");
  }
  // The running position only grows, so ending exactly at size proves that each section ended
  // inside the block. Table reads start after this line.
  if (at != size) return c.fail("sections do not fill the block");

  // Indices inside the tables.
  const int nrf = p->num_runtime_functions, ncf = p->num_compiler_functions;
  // -1 is the one negative value let through.
  if (p->heart_beat < -1 || p->heart_beat >= nrf) return c.fail("bad heart_beat index");
  if (p->num_variables > p->num_variables_total) return c.fail("more own variables than variables");

  const compiler_function_t *cf = program_compiler_functions(p);
  for (int i = 0; i < ncf; i++) {
    if (cf[i].runtime_index >= nrf) return c.fail("compiler function with a bad runtime index");
    // Translated programs have no code; their addresses are linked later.
    if (p->code_size && cf[i].address != 0 && cf[i].address >= p->code_size)
      return c.fail("compiler function address outside the code");
    if (!type_ok(cf[i].type, p->num_classes)) return c.fail("compiler function with a bad type");
  }
  const uint16_t *flags = program_function_flags(p);
  const runtime_function_t *rf = program_runtime_functions(p);
  for (int i = 0; i < nrf; i++) {
    // The flag decides which form of the entry is read, inh or def, and only that form's index is
    // checked.
    if (flags[i] & FUNC_INHERITED) {
      if (rf[i].inh.inherit_index >= p->num_inherits) return c.fail("runtime function with a bad inherit index");
    } else if (rf[i].def.f_index >= ncf) {
      return c.fail("runtime function with a bad compiler index");
    }
  }
  if (const int16_t *starts = program_argument_type_start(p)) {
    const uint16_t *types = program_argument_types(p);
    for (uint64_t i = 0; i < num_arg_types; i++)
      if (!type_ok(types[i], p->num_classes)) return c.fail("bad saved argument type");
    for (int i = 0; i < ncf; i++) {
      // -1 marks a function without saved argument types.
      if (starts[i] == -1) continue;
      if (starts[i] < 0) return c.fail("bad argument type start");
      uint64_t nargs = 0;
      int ri = cf[i].runtime_index;
      // The argument count stands in the def form only; for an inherited entry just the start
      // itself is bounded. Indexing by ri relies on the runtime_index check in the first loop.
      if (!(flags[ri] & FUNC_INHERITED)) nargs = rf[ri].def.num_arg;
      // With 8 saved types, start 6 and two arguments pass, while three would need 9 and fail.
      if (static_cast<uint64_t>(starts[i]) + nargs > num_arg_types) return c.fail("argument types outside their table");
    }
  }
  const class_def_t *cl = program_classes(p);
  for (int i = 0; i < p->num_classes; i++) {
    if (cl[i].name >= p->num_strings) return c.fail("class name outside the string table");
    // The cast makes the sum 64-bit. An empty class may point just past the last member.
    if (static_cast<uint64_t>(cl[i].index) + cl[i].size > num_members) return c.fail("class members outside their table");
  }
  const class_member_entry_t *mem = program_class_members(p);
  for (uint64_t i = 0; i < num_members; i++) {
    if (mem[i].name >= p->num_strings) return c.fail("member name outside the string table");
    if (!type_ok(mem[i].type, p->num_classes)) return c.fail("member with a bad type");
  }
  const uint16_t *vt = program_variable_types(p);
  for (int i = 0; i < p->num_variables; i++)
    if (!type_ok(vt[i], p->num_classes)) return c.fail("variable with a bad type");
  const inherit_t *inh = program_inherits(p);
  for (int i = 0; i < p->num_inherits; i++) {
    // An offset equal to the count is accepted, as it can belong to an inherit that adds nothing
    // at the end.
    if (inh[i].function_index_offset > nrf) return c.fail("inherit with a bad function index offset");
    if (inh[i].variable_index_offset > p->num_variables_total) return c.fail("inherit with a bad variable index offset");
  }

  // Everything below depends on the driver's current string ids and registered programs, not on
  // the block alone.
  if (!check_references) return true;

  if (!string_id_valid(p->name)) return c.fail("bad program name id");
  for (int i = 0; i < ncf; i++)
    if (!string_id_valid(cf[i].name)) return c.fail("bad function name id");
  const uint32_t *strs = program_strings(p);
  for (int i = 0; i < p->num_strings; i++)
    if (!string_id_valid(strs[i])) return c.fail("bad string id");
  const uint32_t *vn = program_variable_names(p);
  for (int i = 0; i < p->num_variables; i++)
    if (!string_id_valid(vn[i])) return c.fail("bad variable name id");
  for (int i = 0; i < p->num_inherits; i++) {
    const program_t *ip = inherit_program(&inh[i]);
    // This must precede the loop over runtime functions, which uses the inherited program without
    // a null test.
    if (!ip) return c.fail("inherited program not registered");
    if (inh[i].variable_index_offset + ip->num_variables_total > p->num_variables_total)
      return c.fail("inherited variables outside the variable slots");
  }
  for (int i = 0; i < nrf; i++) {
    if (!(flags[i] & FUNC_INHERITED)) continue;
    const program_t *ip = inherit_program(&inh[rf[i].inh.inherit_index]);
    if (rf[i].inh.index >= ip->num_runtime_functions) return c.fail("inherited function index out of range");
  }
  return true;
}

bool validate_line_block(const unsigned char *b, size_t size, int num_strings, const char **why) {
  static const char *unused;
  if (!why) why = &unused;
  auto fail = [&](const char *text) {
    *why = text;
    return false;
  };
  // The size is tested before any header byte is read.
  if (!b || size < 4) return fail("line block shorter than its header");
  if (line_block_size(b) != size) return fail("line block size differs");
  // Bytes 2 and 3, low byte first, give the table position in 2-byte units: 6 and 0 mean offset
  // 12, leaving two 4-byte file entries between 4 and 12.
  size_t table = 2u * static_cast<size_t>(b[2] | (b[3] << 8));
  if (table < 4 || table > size || (table - 4) % 4) return fail("bad address table position");
  if ((size - table) % 3) return fail("address table not made of whole entries");
  // The table position is 4 plus a multiple of 4 and at most size, so the last entry read ends
  // inside the block. File numbers count from 1.
  for (size_t at = 4; at < table; at += 4) {
    int file = b[at + 2] | (b[at + 3] << 8);
    if (file < 1 || file > num_strings) return fail("file number outside the string table");
  }
  return true;
}
