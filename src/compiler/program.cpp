// program.cpp — program registry, references, names and line numbers.
#include "compiler/program.h"

#include <cstring>

#include "compiler/string_ids.h"
#include "driver/debug.h"
#include "driver/xalloc.h"
#include "values/outbuf.h"

// Both totals go up in enter and down in unregister_program, which reads total_size again, so a
// program's total_size must not change while it is registered.
int32_t total_prog_block_size = 0;
int32_t total_num_prog_blocks = 0;
// Stays null until something sets it; release_one tests it before the call.
void (*program_line_swap_release)(program_t *p) = nullptr;

// ---- names ----

char *program_name(const program_t *p) { return string_of_id(p->name); }

// The range check also covers an absent section: its count is 0, so every index is refused before
// the null section pointer could be read.
char *program_string(const program_t *p, int index) {
  if (index < 0 || index >= p->num_strings) return nullptr;
  return string_of_id(program_strings(p)[index]);
}

char *program_variable_name(const program_t *p, int index) {
  if (index < 0 || index >= p->num_variables) return nullptr;
  return string_of_id(program_variable_names(p)[index]);
}

char *compiler_function_name(const program_t *p, int index) {
  if (index < 0 || index >= p->num_compiler_functions) return nullptr;
  return string_of_id(program_compiler_functions(p)[index].name);
}

// ---- registry: open addressing from id to program ----

namespace {

// Zero marks an empty slot and ends a probe, so an entry must never have id 0.
struct registry_slot {
  int32_t id;  // 0 = empty
  program_t *prog;
};
registry_slot *registry = nullptr;
uint32_t registry_cap = 0;
uint32_t registry_count = 0;
// Advanced only by register_program. Entering a program under an id it already has leaves the
// counter alone.
int32_t next_program_id = 1;

// The mask works as a modulo only because the capacity is a power of two (256, then doubled). The
// multiplier is odd, so neighbouring ids get different homes: with 256 slots id 1 goes to 177 and
// id 2 to 98, while id 257 meets id 1 at 177 and has to probe on.
inline uint32_t registry_home(int32_t id, uint32_t cap) {
  return (static_cast<uint32_t>(id) * 2654435761u) & (cap - 1);
}

// Needs a table with at least one empty slot, or the probe for a new id would not end. An id
// already present has its program replaced and is not counted again.
void registry_put(int32_t id, program_t *p) {
  uint32_t i = registry_home(id, registry_cap);
  while (registry[i].id && registry[i].id != id) i = (i + 1) & (registry_cap - 1);
  if (!registry[i].id) registry_count++;
  registry[i] = {id, p};
}

// A home slot depends on the capacity, so the entries are put in afresh rather than copied. The
// count restarts at 0 because registry_put counts each one again.
void registry_grow() {
  uint32_t old_cap = registry_cap;
  registry_slot *old = registry;
  registry_cap = old_cap ? old_cap * 2 : 256;
  registry = static_cast<registry_slot *>(xalloc(sizeof(registry_slot) * registry_cap));
  std::memset(registry, 0, sizeof(registry_slot) * registry_cap);
  registry_count = 0;
  for (uint32_t i = 0; i < old_cap; i++)
    if (old[i].id) registry_put(old[i].id, old[i].prog);
  if (old) xfree(old);
}

// The wide signed result leaves room for -1 beside every 32-bit slot number. A miss ends at the
// first empty slot, which exists because enter keeps at least half of the table empty.
int64_t registry_find(int32_t id) {
  if (!registry_cap || id <= 0) return -1;
  uint32_t i = registry_home(id, registry_cap);
  while (registry[i].id) {
    if (registry[i].id == id) return i;
    i = (i + 1) & (registry_cap - 1);
  }
  return -1;
}

// Emptying the slot alone would cut off entries that had probed past it, so later entries of the
// run are moved back into the hole until an empty slot ends the run.
void registry_remove(int32_t id) {
  int64_t at = registry_find(id);
  if (at < 0) return;
  uint32_t i = static_cast<uint32_t>(at);
  registry[i] = {0, nullptr};
  registry_count--;
  // Backward shift keeps every run unbroken without tombstones.
  uint32_t j = i;
  for (;;) {
    j = (j + 1) & (registry_cap - 1);
    if (!registry[j].id) return;
    uint32_t home = registry_home(registry[j].id, registry_cap);
    // An entry may move only if its home is not cyclically after the hole i and up to j; otherwise
    // a probe from its home would miss it. With the hole at 5 and j at 7, home 4 moves and home 6
    // stays. The second form is for a j that has wrapped: hole 250, j 2, home 249 moves, home 252
    // stays.
    bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
    if (movable) {
      registry[i] = registry[j];
      registry[j] = {0, nullptr};
      i = j;
    }
  }
}

void enter(program_t *p) {
  // Growing first keeps the load at one half or less. A capacity of 0 also passes this test, so
  // the first program allocates the table; with 256 slots the 129th doubles it.
  if ((registry_count + 1) * 2 > registry_cap) registry_grow();
  registry_put(p->id, p);
  total_prog_block_size += p->total_size;
  total_num_prog_blocks++;
}

}  // namespace

program_t *find_program_by_id(int32_t id) {
  int64_t at = registry_find(id);
  return at >= 0 ? registry[at].prog : nullptr;
}

void register_program(program_t *p) {
  p->id = next_program_id++;
  enter(p);
}

// The id must already be positive, since registry_find refuses anything else.
void reregister_program(program_t *p) { enter(p); }

// The lookup makes a second call harmless to the totals. Call this before freeing the block,
// because id and total_size are read from it.
void unregister_program(program_t *p) {
  if (registry_find(p->id) < 0) return;
  registry_remove(p->id);
  total_prog_block_size -= p->total_size;
  total_num_prog_blocks--;
}

// ---- line-number block handles ----

namespace {

// Handle h names line_blocks[h]; 0 is never used.  Retired handles are
// chained through free_handles.
unsigned char **line_blocks = nullptr;
uint32_t *free_handles = nullptr;
uint32_t line_cap = 0;
uint32_t line_top = 1;
uint32_t num_free_handles = 0;

// Reuses the most recently retired handle before taking a new one. A handle copied elsewhere may
// therefore name another program's block after a detach.
uint32_t new_line_handle(unsigned char *block) {
  uint32_t h;
  if (num_free_handles) {
    h = free_handles[--num_free_handles];
  } else {
    if (line_top >= line_cap) {
      uint32_t cap = line_cap ? line_cap * 2 : 256;
      line_blocks = static_cast<unsigned char **>(xrealloc(line_blocks, sizeof(unsigned char *) * cap));
      // Grown together with line_blocks, so there is room to retire every handle at once and
      // program_detach_line_block can push without a check.
      free_handles = static_cast<uint32_t *>(xrealloc(free_handles, sizeof(uint32_t) * cap));
      std::memset(line_blocks + line_cap, 0, sizeof(unsigned char *) * (cap - line_cap));
      line_cap = cap;
    }
    h = line_top++;
  }
  line_blocks[h] = block;
  return h;
}

}  // namespace

unsigned char *program_line_block(const program_t *p) {
  if (p->line_block == 0 || p->line_block >= line_top) return nullptr;
  return line_blocks[p->line_block];
}

const unsigned char *program_line_table(const program_t *p) {
  unsigned char *b = program_line_block(p);
  return b && p->line_table ? b + p->line_table : nullptr;
}

// Any old block is freed first, so a null block simply leaves the program without line numbers.
void program_attach_line_block(program_t *p, unsigned char *block) {
  unsigned char *old = program_detach_line_block(p);
  if (old) xfree(old);
  if (!block) return;
  p->line_block = new_line_handle(block);
  // The stored position counts 16-bit units, so it is doubled to bytes: a value of 6 puts the
  // address table at byte 12.
  p->line_table = 2u * static_cast<uint32_t>(block[2] | (block[3] << 8));
}

unsigned char *program_detach_line_block(program_t *p) {
  unsigned char *b = program_line_block(p);
  if (b) {
    // The slot is cleared and the handle retired while the header still holds it; the header
    // fields are zeroed afterwards, so a second detach returns null and cannot retire the handle
    // twice.
    line_blocks[p->line_block] = nullptr;
    free_handles[num_free_handles++] = p->line_block;
  }
  p->line_block = 0;
  p->line_table = 0;
  return b;
}

int absolute_line_of(const program_t *p, uint32_t off) {
  unsigned char *b = program_line_block(p);
  if (!b || !p->line_table) return -1;
  uint32_t size = line_block_size(b);
  const unsigned char *e = b + p->line_table;
  const unsigned char *end = b + size;
  if (e + 3 > end) return -1;
  // Subtract runs while the run is shorter than the remaining offset: an
  // offset at the end of a run still belongs to it.
  while (e + 6 <= end && e[0] < off) {
    off -= e[0];
    e += 3;
  }
  // The two bytes are joined unsigned and then read as signed; find_source_line treats a negative
  // result as no line.
  return static_cast<int16_t>(static_cast<uint16_t>(e[1] | (e[2] << 8)));
}

bool translate_absolute_line(const program_t *p, int abs, source_line *out) {
  unsigned char *b = program_line_block(p);
  if (!b || !p->line_table) return false;
  const unsigned char *table = b + 4;
  const unsigned char *table_end = b + p->line_table;
  const unsigned char *seg = table;
  int remaining = abs;
  while (seg + 4 <= table_end) {
    int count = seg[0] | (seg[1] << 8);
    if (count >= remaining) break;
    remaining -= count;
    seg += 4;
  }
  if (seg + 4 > table_end) return false;
  int file = seg[2] | (seg[3] << 8);
  // The same file may appear in several segments (an include file used
  // twice, or the file around an include): its lines count across them.
  for (const unsigned char *q = table; q < seg; q += 4)
    if ((q[2] | (q[3] << 8)) == file) remaining += q[0] | (q[1] << 8);
  // File numbers start at 1. A number of 0 becomes index -1, for which program_string gives null
  // and the result is false, though out has been written.
  out->file = program_string(p, file - 1);
  out->line = remaining;
  return out->file != nullptr;
}

bool find_source_line(const program_t *p, uint32_t code_offset, source_line *out) {
  int abs = absolute_line_of(p, code_offset);
  if (abs < 0) return false;
  return translate_absolute_line(p, abs, out);
}

// ---- names through inheritance ----

bool resolve_function(const program_t *p, int index, const program_t **defining, int *def_index) {
  // Bounded by the inherit depth; each step lands in another program.
  for (int guard = 0; guard < 65536; guard++) {
    // Checked again on every step, because the index now comes from the inheriting program's table
    // and must fit this one.
    if (index < 0 || index >= p->num_runtime_functions) return false;
    if (!(program_function_flags(p)[index] & FUNC_INHERITED)) {
      *defining = p;
      *def_index = index;
      return true;
    }
    // The inh half of the union is valid here only because the flag test above has ruled out a
    // function defined in p.
    const runtime_function_t &rf = program_runtime_functions(p)[index];
    if (rf.inh.inherit_index >= p->num_inherits) return false;
    const program_t *next = inherit_program(&program_inherits(p)[rf.inh.inherit_index]);
    if (!next) return false;
    p = next;
    index = rf.inh.index;
  }
  return false;
}

char *function_name(const program_t *p, int index) {
  const program_t *def;
  int di;
  if (!resolve_function(p, index, &def, &di)) return nullptr;
  return compiler_function_name(def, program_runtime_functions(def)[di].def.f_index);
}

// Inherited variables occupy the low slots and the program's own follow. Each pass either moves
// into the inherit that holds the slot or ends with an own variable.
char *variable_name(const program_t *p, int slot) {
  for (int guard = 0; guard < 65536; guard++) {
    if (slot < 0 || slot >= p->num_variables_total) return nullptr;
    if (p->num_inherits) {
      const inherit_t *inh = program_inherits(p);
      const inherit_t &last = inh[p->num_inherits - 1];
      const program_t *lp = inherit_program(&last);
      if (!lp) return nullptr;
      // The last inherit's end is where own variables begin. With inherits at offsets 0 and 3, the
      // last having 2 variables, the end is 5: slot 4 is slot 1 of the second inherit, and slot 6
      // is own variable 1.
      int end = last.variable_index_offset + lp->num_variables_total;
      if (slot < end) {
        int i = p->num_inherits - 1;
        while (i > 0 && inh[i].variable_index_offset > slot) i--;
        const program_t *ip = inherit_program(&inh[i]);
        if (!ip) return nullptr;
        slot -= inh[i].variable_index_offset;
        p = ip;
        continue;
      }
      slot -= end;
    }
    return program_variable_name(p, slot);
  }
  return nullptr;
}

// Searches by string id, not by text, so a name without an id cannot be in the table. The table
// must keep its two sorted groups for the binary search to work.
int lookup_compiler_function(const program_t *p, const char *shared_name) {
  uint32_t id = find_string_id(shared_name);
  if (!id) return -1;
  const compiler_function_t *cf = program_compiler_functions(p);
  int n = p->num_compiler_functions;
  // Ordinary names come first, names starting with '#' after them.
  int split = n;
  while (split > 0) {
    char *s = string_of_id(cf[split - 1].name);
    if (!s || s[0] != '#') break;
    split--;
  }
  // Only the group that can hold the name is searched. An empty group gives lo above hi and falls
  // through to -1.
  int lo = shared_name[0] == '#' ? split : 0;
  int hi = shared_name[0] == '#' ? n - 1 : split - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (cf[mid].name == id) return mid;
    if (cf[mid].name < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// ---- references ----

void reference_prog(program_t *p, const char *) { p->ref_count++; }

void reference_prog_funp(program_t *p) { p->funp_ref_count++; }

void free_prog(program_t *p, int free_contents) {
  // Tested before the decrement, since an unsigned count of 0 would wrap round and the program
  // would never be freed.
  if (p->ref_count == 0) fatal("free_prog: /%s has no reference to drop.\n", program_name(p) ? program_name(p) : "?");
  if (--p->ref_count || p->funp_ref_count) return;
  if (free_contents) {
    deallocate_program(p);
  } else {
    unregister_program(p);
    xfree(p);
  }
}

void free_prog_funp(program_t *p) {
  if (p->funp_ref_count == 0)
    fatal("free_prog_funp: /%s has no function pointer reference to drop.\n", program_name(p) ? program_name(p) : "?");
  // The mirror of free_prog: whichever count reaches 0 last frees the program, and here its
  // contents are always released too.
  if (--p->funp_ref_count || p->ref_count) return;
  deallocate_program(p);
}

namespace {

// Releases what one program holds except its inherited programs, and frees
// it.  The inherits are handed to `pending` first.
void release_one(program_t *p, program_t ***pending, uint32_t *num, uint32_t *cap) {
  for (int i = 0; i < p->num_compiler_functions; i++) string_id_release(program_compiler_functions(p)[i].name);
  for (int i = 0; i < p->num_strings; i++) string_id_release(program_strings(p)[i]);
  for (int i = 0; i < p->num_variables; i++) string_id_release(program_variable_names(p)[i]);
  // One reference is dropped per inherit entry. A program inherited twice loses two and is queued
  // only when the last goes, so it enters the list once.
  for (int i = 0; i < p->num_inherits; i++) {
    program_t *ip = inherit_program(&program_inherits(p)[i]);
    if (!ip) continue;
    if (ip->ref_count == 0) fatal("deallocate_program: inherited /%s has no reference to drop.\n", program_name(ip));
    if (--ip->ref_count || ip->funp_ref_count) continue;
    if (*num == *cap) {
      *cap = *cap ? *cap * 2 : 16;
      *pending = static_cast<program_t **>(xrealloc(*pending, sizeof(program_t *) * *cap));
    }
    (*pending)[(*num)++] = ip;
  }
  string_id_release(p->name);
  // Runs while the block still exists, because the callback is given the program itself.
  if (p->line_swap_pos != -1 && program_line_swap_release) program_line_swap_release(p);
  unsigned char *lines = program_detach_line_block(p);
  if (lines) xfree(lines);
  // Must come before xfree: it reads the block, and the registry must not keep a pointer to freed
  // memory.
  unregister_program(p);
  xfree(p);
}

}  // namespace

void deallocate_program(program_t *p) {
  // A chain of inherits is released with a work list, never by recursion.
  program_t **pending = nullptr;
  uint32_t num = 0, cap = 0;
  // The loop below takes an entry off the list before calling release_one, which may then reuse
  // that place or move the list as it adds further inherits.
  release_one(p, &pending, &num, &cap);
  while (num) release_one(pending[--num], &pending, &num, &cap);
  if (pending) xfree(pending);
}

// ---- program_info ----

void add_program_info(program_info_figures *acc, const program_t *p) {
  acc->header += PROGRAM_HEADER_SIZE;
  acc->code += p->code_size;
  // The 6 bytes are a 4-byte runtime entry and its 2-byte flags.
  acc->functions += 6 * p->num_runtime_functions + 12 * p->num_compiler_functions;
  acc->strings += 4 * p->num_strings;
  acc->vars += 6 * p->num_variables;
  int members = 0;
  if (p->num_classes) {
    // Members are counted from the last class: index 5 with size 3 means 8 members. This relies on
    // the last class owning the end of the member table.
    const class_def_t &last = program_classes(p)[p->num_classes - 1];
    members = last.index + last.size;
  }
  acc->classes += 8 * p->num_classes + 4 * members;
  acc->inherits += 12 * p->num_inherits;
  int saved = 2 * p->num_compiler_functions;
  if (const int16_t *starts = program_argument_type_start(p)) {
    int largest = 0;
    for (int i = 0; i < p->num_compiler_functions; i++) {
      // A start of -1 marks a function without saved types.
      if (starts[i] == -1) continue;
      int ri = program_compiler_functions(p)[i].runtime_index;
      int nargs = 0;
      if (ri < p->num_runtime_functions && !(program_function_flags(p)[ri] & FUNC_INHERITED))
        nargs = program_runtime_functions(p)[ri].def.num_arg;
      // The furthest end reached gives the number of saved types: a start of 4 with 3 arguments
      // reaches 7, which is 14 bytes.
      if (starts[i] + nargs > largest) largest = starts[i] + nargs;
    }
    saved += 2 * largest;
  }
  acc->saved_types += saved;
  // Taken from the header, not summed: sections are padded to 4 bytes, so 10 bytes of code occupy
  // 12 and the figures above need not add up to it.
  acc->total += p->total_size;
}

// Prints the figures as accumulated, so add_program_info must have run for every program to be
// included.
void print_program_info(outbuffer_t *out, const program_info_figures *f) {
  outbuf_addv(out, "\nheader size: %i\n", f->header);
  outbuf_addv(out, "code size: %i\n", f->code);
  outbuf_addv(out, "function size: %i\n", f->functions);
  outbuf_addv(out, "string size: %i\n", f->strings);
  outbuf_addv(out, "var size: %i\n", f->vars);
  outbuf_addv(out, "class size: %i\n", f->classes);
  outbuf_addv(out, "inherit size: %i\n", f->inherits);
  outbuf_addv(out, "saved type size: %i\n\n", f->saved_types);
  outbuf_addv(out, "total size: %i\n", f->total);
}
