// simul_efun.cpp — the simul_efun object, its tables and the call.
#include "interpreter/simul_efun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/program.h"
#include "compiler/type_word.h"
#include "driver/startup.h"
#include "driver/xalloc.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "interpreter/interpret.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/pending_refs.h"
#include "objects/simulate.h"
#include "values/stack.h"
#include "values/stralloc.h"

// Publishes the functions of one object under stable numbers and starts calls to them. Installing
// an object marks the known indices unused, then walks its program and revives or creates an index
// per eligible function. One table, in index order, holds what a call needs; the other, sorted by
// string address, turns a shared name into its index. Neither table drops entries, so an index
// once handed out stays in range.
object_t *simul_efun_ob = nullptr;

namespace {

struct simul_entry {
  bool in_use;          // false: the name has no function now
  int runtime_index;    // in the simul_efun object's program
  uint16_t type;        // return type word
  char *name;           // shared; the names table's reference
};

struct simul_name {
  char *name;  // shared, one reference
  int index;
};

simul_entry *simuls = nullptr;
int num_simul_efun = 0;
int simuls_room = 0;

// Sorted by the address of the name.
simul_name *names = nullptr;
int num_names = 0;
int names_room = 0;

// Binary search for the first entry whose address is not below `shared`. The result may be
// num_names or another name's slot, so callers compare the pointer before using it; otherwise it
// is the insertion point.
int name_position(const char *shared) {
  int lo = 0, hi = num_names;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (names[mid].name < shared)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void forget_ident(const char *name) {
  ident_hash_elem *e = find_ident_raw(name);
  if (!e || !(e->token & IHE_SIMUL)) return;
  e->token = static_cast<uint16_t>(e->token & ~IHE_SIMUL);
  e->dn.simul_num = -1;
  // The test keeps the count from going below zero.
  if (e->sem_value) e->sem_value--;
}

// The index of `shared` (a shared string of the program), made when new.
int index_for(char *shared) {
  int at = name_position(shared);
  if (at < num_names && names[at].name == shared) return names[at].index;
  if (num_names == names_room) {
    names_room = names_room ? names_room * 2 : 32;
    names = static_cast<simul_name *>(xrealloc(names, sizeof(simul_name) * static_cast<size_t>(names_room)));
  }
  // Opens the gap that keeps the names sorted. Only positions here shift; each entry carries its
  // index along.
  std::memmove(names + at + 1, names + at, sizeof(simul_name) * static_cast<size_t>(num_names - at));
  names[at] = {ref_string(shared), num_simul_efun};
  num_names++;
  if (num_simul_efun == simuls_room) {
    simuls_room = simuls_room ? simuls_room * 2 : 32;
    simuls = static_cast<simul_entry *>(xrealloc(simuls, sizeof(simul_entry) * static_cast<size_t>(simuls_room)));
  }
  // Borrows the pointer whose reference the names table took above. The entry stays unused until
  // the caller fills it in.
  simuls[num_simul_efun] = {false, 0, TYPE_ANY, names[at].name};
  return num_simul_efun++;
}

// Retires everything first, so names the new program lacks end up unused. If "a" has index 0 and
// "b" 1, a program with only "b" and "c" leaves 0 unused, keeps 1 and gives "c" 2.
void get_simul_efuns(program_t *prog) {
  for (int i = 0; i < num_simul_efun; i++) {
    simuls[i].in_use = false;
    forget_ident(simuls[i].name);
  }
  constexpr uint16_t NOT_SIMUL = FUNC_UNDEFINED | FUNC_PROTOTYPE | FUNC_ALIAS | DECL_STATIC | DECL_PRIVATE;
  const uint16_t *flags = program_function_flags(prog);
  for (int i = 0; i < prog->num_runtime_functions; i++) {
    if (flags[i] & NOT_SIMUL) continue;
    const program_t *def;
    int di;
    if (!resolve_function(prog, i, &def, &di)) continue;
    if (program_function_flags(def)[di] & (FUNC_UNDEFINED | FUNC_PROTOTYPE)) continue;
    char *name = function_name(prog, i);
    if (!name || name[0] == '#') continue;
    const runtime_function_t &rf = program_runtime_functions(def)[di];
    int index = index_for(name);
    // Taken only after index_for, which may move the array when it grows.
    simul_entry &e = simuls[index];
    if (!e.in_use) add_simul_efun_ident(e.name, index);
    e.in_use = true;
    // The index is the one in `prog`, not in the defining program, because calls start from the
    // object's own program.
    e.runtime_index = i;
    e.type = program_compiler_functions(def)[rf.def.f_index].type;
  }
}

}  // namespace

void init_simul_efun(const char *file) {
  if (!file || !*file) {
    std::fprintf(stderr, "No simul_efun\n");
    return;
  }
  char name[512];
  // Holds back two bytes for the ".c" that may be appended below.
  if (strip_name(file, name, sizeof name - 2) != STRIP_OK) error("Ilegal simul_efun file name '%s'\n", file);
  size_t len = std::strlen(name);
  if (len < 2 || std::strcmp(name + len - 2, ".c") != 0) std::strcat(name, ".c");
  object_t *ob = int_load_object(name);
  if (!ob) {
    std::fprintf(stderr, "The simul_efun file %s was not loaded.\n", name);
    std::exit(-1);
  }
  set_simul_efun(ob);
}

void set_simul_efun(object_t *ob) {
  simul_efun_ob = ob;
  ob->ref++;
  // The program must be in memory before the tables are built from it.
  if (ob->flags & O_SWAPPED) load_ob_from_swap(ob);
  if (ob->prog) get_simul_efuns(ob->prog);
}

// Names compare by address, so a text without a shared string cannot match. A retired name still
// yields its index.
int find_simul_efun(const char *name) {
  char *shared = findstring(name);
  if (!shared) return -1;
  int at = name_position(shared);
  return at < num_names && names[at].name == shared ? names[at].index : -1;
}

int num_simul_efuns() { return num_simul_efun; }

const unsigned char *start_simul_efun_call(int index, int n) {
  if (current_object && object_is_destructed(current_object)) {
    pop_n_elems(n);
    push_undefined();
    return nullptr;
  }
  // Checked before any frame is pushed, so the arguments are still on the stack when this raises.
  if (index < 0 || index >= num_simul_efun || !simuls[index].in_use || !simul_efun_ob ||
      object_is_destructed(simul_efun_ob))
    error("Function is no longer a simul_efun.\n");
  object_t *ob = simul_efun_ob;
  if (ob->flags & O_SWAPPED) load_ob_from_swap(ob);
  ob->time_of_ref = current_time;
  push_control_stack(CALL_FRAME_FUNCTION | CALL_FRAME_NEW_OBJECT);
  caller_type = ORIGIN_SIMUL_EFUN;
  csp->num_local_variables = n;
  current_prog = ob->prog;
  const compiler_function_t *cf = setup_new_frame(simuls[index].runtime_index);
  // Must precede the next assignment, which overwrites the caller.
  previous_ob = current_object;
  current_object = ob;
  return program_code(current_prog) + cf->address;
}

void call_simul_efun(int index, int n) {
  // Null means the result is already on the stack and there is nothing to run.
  const unsigned char *at = start_simul_efun_call(index, n);
  if (at) eval_instruction(at);
}

int simul_efun_return_type(int index) {
  if (index < 0 || index >= num_simul_efun) return TYPE_ANY;
  return simuls[index].type;
}

const char *simul_efun_name(int index) {
  if (index < 0 || index >= num_simul_efun) return nullptr;
  return simuls[index].name;
}
