// program_build.cpp — building program blocks and line-number blocks.
#include "compiler/program_build.h"

#include <algorithm>
#include <cstring>

#include "compiler/string_ids.h"
#include "driver/xalloc.h"

namespace {

// Turns the compiler's work tables into two finished memory blocks: a program, and the table that
// ties its code bytes to source lines. For a program, the pieces are first checked in full, then
// given byte offsets, then copied into one allocation, where functions are renumbered twice: once
// to close the gaps left by discarded ones and once for the sorted order. The line table is
// gathered by a separate builder in two growing buffers, which its last step joins behind a
// four-byte header. Failures come back as null with a constant message.
constexpr size_t MAX_U16 = 65535;

// Byte offsets from the start of the block. They are 64 bits wide so that the total can be
// compared with its limit before build_program narrows the values to 32 bits.
struct layout {
  uint64_t code, compiler_functions, argument_types, argument_type_start, runtime_functions, function_flags, classes,
      class_members, strings, variable_names, variable_types, inherits, total;
};

size_t live_functions(const program_pieces &pc) {
  size_t n = 0;
  for (size_t i = 0; i < pc.num_functions; i++)
    if (!pc.functions[i].discarded) n++;
  return n;
}

// Decides whether the two argument type sections exist. The layout, the checks and the copying
// must all ask the same question, or data would be written to a section that has no room.
bool saves_types(const program_pieces &pc) { return pc.argument_types && pc.num_argument_types; }

// Places the sections one after another behind the header. The literal entry sizes must match the
// structs that are copied in.
layout compute_layout(const program_pieces &pc) {
  layout l{};
  uint64_t at = sizeof(program_t);
  size_t ncf = live_functions(pc);
  l.code = at;
  // Code and the 16-bit tables can end off a 4-byte boundary, so their sizes are rounded up to
  // keep the next section aligned: 5 bytes of code take 8, and three function flags take 8 instead
  // of 6.
  at += round4(pc.code_size);
  l.compiler_functions = at;
  at += 12ull * ncf;
  if (saves_types(pc)) {
    l.argument_types = at;
    at += round4(2ull * pc.num_argument_types);
    l.argument_type_start = at;
    at += round4(2ull * ncf);
  }
  l.runtime_functions = at;
  at += 4ull * pc.num_runtime_functions;
  l.function_flags = at;
  at += round4(2ull * pc.num_runtime_functions);
  l.classes = at;
  at += 8ull * pc.num_classes;
  l.class_members = at;
  at += 4ull * pc.num_class_members;
  l.strings = at;
  at += 4ull * pc.num_strings;
  l.variable_names = at;
  at += 4ull * pc.num_variables;
  l.variable_types = at;
  at += round4(2ull * pc.num_variables);
  // Without inherits the offset stays 0, as the argument type offsets do when no types are saved.
  if (pc.num_inherits) {
    l.inherits = at;
    at += 12ull * pc.num_inherits;
  }
  l.total = at;
  return l;
}

// The limits that the block's field widths impose; null when they hold.
const char *check_limits(const program_pieces &pc) {
  if (pc.code_size > MAX_U16) return "Program too large: more than 65535 bytes of code.";
  if (live_functions(pc) > MAX_U16 || pc.num_runtime_functions > MAX_U16)
    return "Program too large: more than 65535 functions.";
  if (pc.num_strings > MAX_U16) return "Program too large: more than 65535 strings.";
  if (pc.num_variables_total > MAX_U16) return "Program too large: more than 65535 variables.";
  if (pc.num_variables > pc.num_variables_total) return "Inconsistent program: more own variables than variables.";
  if (pc.num_classes > MAX_U16 || pc.num_class_members > MAX_U16) return "Program too large: too many classes.";
  if (pc.num_inherits > MAX_U16) return "Program too large: too many inherits.";
  // Starts into this table are signed 16-bit values with -1 meaning none, which halves the usable
  // range.
  if (saves_types(pc) && pc.num_argument_types > 32767) return "Program too large: too many saved argument types.";
  // The cast keeps the comparison signed; against an unsigned count, -1 would turn into a huge
  // number and be refused. With no runtime functions, -1 is the only value that passes.
  if (pc.heart_beat < -1 || pc.heart_beat >= static_cast<int64_t>(pc.num_runtime_functions))
    return "Inconsistent program: bad heart_beat index.";
  if (compute_layout(pc).total > 0x7fffffff) return "Program too large.";
  if (!pc.name) return "Inconsistent program: no name.";
  if ((pc.code_size && !pc.code) || (pc.num_functions && !pc.functions) ||
      (pc.num_runtime_functions && (!pc.runtime_functions || !pc.function_flags)) ||
      (pc.num_classes && !pc.classes) || (pc.num_class_members && !pc.class_members) ||
      (pc.num_strings && !pc.strings) || (pc.num_variables && (!pc.variable_names || !pc.variable_types)) ||
      (pc.num_inherits && !pc.inherits))
    return "Inconsistent program: a table is missing.";
  for (size_t i = 0; i < pc.num_strings; i++)
    if (!pc.strings[i]) return "Inconsistent program: missing string.";
  for (size_t i = 0; i < pc.num_variables; i++)
    if (!pc.variable_names[i]) return "Inconsistent program: missing variable name.";
  for (size_t i = 0; i < pc.num_functions; i++) {
    const compiler_function_piece &f = pc.functions[i];
    if (!f.name) return "Inconsistent program: missing function name.";
    // A discarded piece gets no entry in the block, so its indices don't matter, though it still
    // needs a name.
    if (f.discarded) continue;
    if (f.runtime_index >= pc.num_runtime_functions) return "Inconsistent program: bad runtime index.";
    if (saves_types(pc) && f.argument_type_start != -1) {
      const runtime_function_t &rf = pc.runtime_functions[f.runtime_index];
      // The flag tells whether the entry is read as `inh` or `def`, so an argument count is taken
      // only from an own function. With 5 saved types, a function with 2 arguments may start at 3
      // (3 + 2 = 5) but not at 4.
      size_t nargs = (pc.function_flags[f.runtime_index] & FUNC_INHERITED) ? 0 : rf.def.num_arg;
      if (f.argument_type_start < 0 || f.argument_type_start + nargs > pc.num_argument_types)
        return "Inconsistent program: saved argument types out of range.";
    }
  }
  // The block records an inherited program by its id, not by pointer, so a program without a
  // positive id can't be inherited.
  for (size_t i = 0; i < pc.num_inherits; i++)
    if (!pc.inherits[i].prog || pc.inherits[i].prog->id <= 0) return "Inconsistent program: bad inherit.";
  // A class may end exactly at the table's end: index 4 with size 2 needs at least 6 members. The
  // sum is made in size_t so that it can't wrap in a narrower type.
  for (size_t i = 0; i < pc.num_classes; i++)
    if (static_cast<size_t>(pc.classes[i].index) + pc.classes[i].size > pc.num_class_members)
      return "Inconsistent program: class members outside their table.";
  for (size_t i = 0; i < pc.num_runtime_functions; i++) {
    const runtime_function_t &rf = pc.runtime_functions[i];
    if (pc.function_flags[i] & FUNC_INHERITED) {
      // An own entry must lead to a surviving definition, because build_program fills its
      // renumbering map only for those and would otherwise read an unset slot.
      if (rf.inh.inherit_index >= pc.num_inherits) return "Inconsistent program: bad inherit index.";
    } else if (rf.def.f_index >= pc.num_functions || pc.functions[rf.def.f_index].discarded) {
      return "Inconsistent program: function entry without a definition.";
    }
  }
  return nullptr;
}

// An id that yields no string counts as an ordinary name.
bool hash_name(uint32_t id) {
  const char *s = string_of_id(id);
  return s && s[0] == '#';
}

}  // namespace

uint64_t program_block_size(const program_pieces &pieces) { return compute_layout(pieces).total; }

// Sorts a list of positions first, then moves the entries and their type starts by it, so the two
// parallel tables stay in step. Each entry's `runtime_index` travels with it; only the references
// from the runtime table need rewriting.
void sort_compiler_functions(program_t *p) {
  int n = p->num_compiler_functions;
  if (n < 2) return;
  compiler_function_t *cf = program_compiler_functions(p);
  int16_t *starts = program_argument_type_start(p);
  int *order = static_cast<int *>(xalloc(sizeof(int) * n));
  // The inverse of `order`: `order` gives the old position for each new one, `new_index` the new
  // position for each old one. Ordinary names with ids 30, 10, 20 give order {1, 2, 0} and
  // new_index {2, 0, 1}, so an `f_index` of 0 becomes 2.
  int *new_index = static_cast<int *>(xalloc(sizeof(int) * n));
  for (int i = 0; i < n; i++) order[i] = i;
  std::sort(order, order + n, [cf](int a, int b) {
    bool ha = hash_name(cf[a].name), hb = hash_name(cf[b].name);
    if (ha != hb) return !ha;
    return cf[a].name < cf[b].name;
  });
  compiler_function_t *tmp = static_cast<compiler_function_t *>(xalloc(sizeof(compiler_function_t) * n));
  int16_t *tmp_starts = starts ? static_cast<int16_t *>(xalloc(sizeof(int16_t) * n)) : nullptr;
  for (int i = 0; i < n; i++) {
    tmp[i] = cf[order[i]];
    if (starts) tmp_starts[i] = starts[order[i]];
    new_index[order[i]] = i;
  }
  std::memcpy(cf, tmp, sizeof(compiler_function_t) * n);
  if (starts) std::memcpy(starts, tmp_starts, sizeof(int16_t) * n);
  const uint16_t *flags = program_function_flags(p);
  runtime_function_t *rf = program_runtime_functions(p);
  // Inherited entries hold no `f_index` and are skipped, and an index outside the table is left as
  // it is.
  for (int i = 0; i < p->num_runtime_functions; i++)
    if (!(flags[i] & FUNC_INHERITED) && rf[i].def.f_index < n) rf[i].def.f_index = static_cast<uint16_t>(new_index[rf[i].def.f_index]);
  xfree(tmp);
  if (tmp_starts) xfree(tmp_starts);
  xfree(order);
  xfree(new_index);
}

program_t *build_program(const program_pieces &pc, const char **message) {
  static const char *unused;
  if (!message) message = &unused;
  // All checks come before the allocation and before any reference is taken, so a refusal has
  // nothing to undo.
  if (const char *why = check_limits(pc)) {
    *message = why;
    return nullptr;
  }
  layout l = compute_layout(pc);
  unsigned char *block = static_cast<unsigned char *>(xalloc(l.total));
  // Clears the rounding gaps between sections too, so they hold zeros and not leftover memory.
  std::memset(block, 0, l.total);
  program_t *p = reinterpret_cast<program_t *>(block);
  const size_t ncf = live_functions(pc);

  p->ref_count = 1;  // "epilog"
  p->name = string_id_acquire(pc.name);
  p->line_swap_pos = -1;
  p->total_size = static_cast<int32_t>(l.total);
  p->heart_beat = pc.heart_beat;
  p->code_size = static_cast<uint16_t>(pc.code_size);
  p->num_classes = static_cast<uint16_t>(pc.num_classes);
  p->num_runtime_functions = static_cast<uint16_t>(pc.num_runtime_functions);
  p->num_compiler_functions = static_cast<uint16_t>(ncf);
  p->num_strings = static_cast<uint16_t>(pc.num_strings);
  p->num_variables_total = static_cast<uint16_t>(pc.num_variables_total);
  p->num_variables = static_cast<uint16_t>(pc.num_variables);
  p->num_inherits = static_cast<uint16_t>(pc.num_inherits);
  p->code = static_cast<uint32_t>(l.code);
  p->compiler_functions = static_cast<uint32_t>(l.compiler_functions);
  p->argument_types = static_cast<uint32_t>(l.argument_types);
  p->argument_type_start = static_cast<uint32_t>(l.argument_type_start);
  p->runtime_functions = static_cast<uint32_t>(l.runtime_functions);
  p->function_flags = static_cast<uint32_t>(l.function_flags);
  p->classes = static_cast<uint32_t>(l.classes);
  p->class_members = static_cast<uint32_t>(l.class_members);
  p->strings = static_cast<uint32_t>(l.strings);
  p->variable_names = static_cast<uint32_t>(l.variable_names);
  p->variable_types = static_cast<uint32_t>(l.variable_types);
  p->inherits = static_cast<uint32_t>(l.inherits);

  // The size test avoids calling memcpy with a null source, which is undefined even for zero
  // bytes; the other optional tables are guarded likewise.
  if (pc.code_size) std::memcpy(program_code(p), pc.code, pc.code_size);

  // Compiler functions without the discarded ones; `compact` maps a piece
  // index to its entry.
  uint16_t *compact = static_cast<uint16_t *>(xalloc(sizeof(uint16_t) * (pc.num_functions + 1)));
  compiler_function_t *cf = program_compiler_functions(p);
  int16_t *starts = program_argument_type_start(p);
  size_t k = 0;
  for (size_t i = 0; i < pc.num_functions; i++) {
    const compiler_function_piece &f = pc.functions[i];
    if (f.discarded) continue;
    // With pieces A, B (discarded) and C, A maps to 0 and C to 1; the slot of B is never written.
    compact[i] = static_cast<uint16_t>(k);
    cf[k].name = string_id_acquire(f.name);
    cf[k].type = f.type;
    cf[k].runtime_index = f.runtime_index;
    cf[k].address = f.address;
    if (starts) starts[k] = f.argument_type_start;
    k++;
  }
  // The types themselves keep their order when the functions are sorted, since only the starts
  // pointing into them are moved.
  if (saves_types(pc)) std::memcpy(program_argument_types(p), pc.argument_types, 2 * pc.num_argument_types);

  runtime_function_t *rf = program_runtime_functions(p);
  uint16_t *flags = program_function_flags(p);
  for (size_t i = 0; i < pc.num_runtime_functions; i++) {
    rf[i] = pc.runtime_functions[i];
    flags[i] = pc.function_flags[i];
    // Turns a piece index into a position in the unsorted table. This must happen before the sort,
    // which takes `f_index` as a position in the table it is about to reorder.
    if (!(flags[i] & FUNC_INHERITED)) rf[i].def.f_index = compact[rf[i].def.f_index];
  }
  xfree(compact);
  sort_compiler_functions(p);

  if (pc.num_classes) std::memcpy(program_classes(p), pc.classes, 8 * pc.num_classes);
  if (pc.num_class_members) std::memcpy(program_class_members(p), pc.class_members, 4 * pc.num_class_members);
  uint32_t *strs = program_strings(p);
  // One reference is taken per entry, so a string listed twice is acquired twice.
  for (size_t i = 0; i < pc.num_strings; i++) strs[i] = string_id_acquire(pc.strings[i]);
  uint32_t *vn = program_variable_names(p);
  uint16_t *vt = program_variable_types(p);
  for (size_t i = 0; i < pc.num_variables; i++) {
    vn[i] = string_id_acquire(pc.variable_names[i]);
    vt[i] = pc.variable_types[i];
  }
  inherit_t *inh = program_inherits(p);
  for (size_t i = 0; i < pc.num_inherits; i++) {
    const inherit_piece &ip = pc.inherits[i];
    inh[i].prog = static_cast<uint32_t>(ip.prog->id);
    inh[i].function_index_offset = ip.function_index_offset;
    inh[i].variable_index_offset = ip.variable_index_offset;
    inh[i].type_mod = ip.type_mod;
    reference_prog(ip.prog, "inheritance");
  }
  // Registration comes last, when every table is filled and sorted.
  register_program(p);
  return p;
}

// ---- line-number blocks ----

namespace {

// Doubles the capacity from 64 until the new bytes fit: with 63 bytes used, 3 more need 66 and the
// buffer grows to 128.
void append(unsigned char **buf, size_t *len, size_t *cap, const unsigned char *bytes, size_t n) {
  if (*len + n > *cap) {
    size_t c = *cap ? *cap : 64;
    while (c < *len + n) c *= 2;
    *buf = static_cast<unsigned char *>(xrealloc(*buf, c));
    *cap = c;
  }
  std::memcpy(*buf + *len, bytes, n);
  *len += n;
}

}  // namespace

line_block_builder::~line_block_builder() {
  if (files) xfree(files);
  if (addrs) xfree(addrs);
}

// A value that doesn't fit sets a flag that is never cleared, so the caller can go on adding and
// learns of the failure from `finish`.
void line_block_builder::add_file_segment(uint32_t lines, uint32_t string_index) {
  if (lines > 0xffff || string_index >= 0xffff) {
    too_many_lines = true;
    return;
  }
  // Stored one higher than the string index, so the field is never 0; that is why index 65535 is
  // refused and 65534 is the last that fits.
  uint32_t file = string_index + 1;
  unsigned char e[4] = {static_cast<unsigned char>(lines), static_cast<unsigned char>(lines >> 8),
                        static_cast<unsigned char>(file), static_cast<unsigned char>(file >> 8)};
  append(&files, &files_len, &files_cap, e, 4);
}

void line_block_builder::add_code(uint32_t bytes, int32_t line) {
  // Line numbers are stored as signed 16-bit values.
  if (line < 0 || line > 32767) {
    too_many_lines = true;
    return;
  }
  while (bytes) {
    uint32_t run = bytes > 255 ? 255 : bytes;
    unsigned char e[3] = {static_cast<unsigned char>(run), static_cast<unsigned char>(line),
                          static_cast<unsigned char>(line >> 8)};
    append(&addrs, &addrs_len, &addrs_cap, e, 3);
    bytes -= run;
  }
}

// Copies both buffers into a new allocation and leaves the builder unchanged; its own buffers are
// released by the destructor.
unsigned char *line_block_builder::finish(const char **message) {
  static const char *unused;
  if (!message) message = &unused;
  if (too_many_lines) {
    *message = "Too many source lines: line numbers above 32767 cannot be recorded.";
    return nullptr;
  }
  size_t size = 4 + files_len + addrs_len;
  // The total must fit the 16-bit size field at the front of the block.
  if (size > 0xffff) {
    *message = "Line number table too large (more than 65535 bytes).";
    return nullptr;
  }
  unsigned char *b = static_cast<unsigned char *>(xalloc(size));
  // The start of the address table, counted in 2-byte units. The division is exact because file
  // entries are 4 bytes long: two segments and three runs give a size of 4 + 8 + 9 = 21 and a
  // position of 6, which is byte 12.
  size_t table_pos = (4 + files_len) / 2;
  b[0] = static_cast<unsigned char>(size);
  b[1] = static_cast<unsigned char>(size >> 8);
  b[2] = static_cast<unsigned char>(table_pos);
  b[3] = static_cast<unsigned char>(table_pos >> 8);
  if (files_len) std::memcpy(b + 4, files, files_len);
  if (addrs_len) std::memcpy(b + 4 + files_len, addrs, addrs_len);
  return b;
}
