// call.cpp — frames, calls by name through the lookup cache, the master
// object's applies, the variable initialiser and the cache report.
#include "interpreter/call.h"

#include <cstring>

#include "compiler/string_ids.h"
#include "driver/startup.h"
#include "interpreter/error.h"
#include "interpreter/error_context.h"
#include "interpreter/frame.h"
#include "interpreter/interpret.h"
#include "objects/object.h"
#include "values/array.h"
#include "values/outbuf.h"
#include "values/stack.h"
#include "values/stralloc.h"

object_t *master_ob = nullptr;
// One-shot input to the next start_apply, which reads it and sets it back to 0; a value of 0 there
// counts as ORIGIN_DRIVER.
int call_origin = 0;
// Owns the reference to the last apply result. The pointer apply returns leads here, so a caller
// must copy what it needs before another apply replaces it.
svalue apply_ret_value = {T_INT, 0, 0, {}};

// Counts cache lookups rather than calls: one call that walks down a chain of shadows adds one for
// each program it tries.
unsigned long apply_low_call_others = 0;
unsigned long apply_low_cache_hits = 0;
unsigned long apply_low_slots_used = 0;
unsigned long apply_low_collisions = 0;

// ---- frames ----

void setup_variables_general(int n, int num_arg, int num_local, bool true_varargs) {
  if (true_varargs) {
    if (n >= num_arg) {
      // Argument num_arg and all after it become one array.
      int count = n - num_arg + 1;
      // With n = 5 and num_arg = 3, arguments 3 to 5 move into an array of 3 and the stack is left
      // with exactly 3 arguments. The memcpy hands over the references the stack slots held, so no
      // reference count changes and the old slots must not be freed.
      array_t *a = allocate_empty_array(count);
      svalue *first = sp - count + 1;
      std::memcpy(static_cast<void *>(a->item), first, sizeof(svalue) * static_cast<size_t>(count));
      sp = first;
      sp->type = T_ARRAY;
      sp->subtype = 0;
      sp->extra = 0;
      sp->u.arr = a;
    } else {
      // The loop writes through sp directly, so room is checked first. With n = 1 and num_arg = 3
      // it pushes one undefined zero, and the empty array then takes the third place.
      check_stack_room(num_arg - n);
      for (int i = n; i < num_arg - 1; i++) *++sp = const0u;
      push_refed_array(null_array());
    }
  } else if (n > num_arg) {
    pop_n_elems(n - num_arg);
  } else if (n < num_arg) {
    push_undefineds(num_arg - n);
  }
  if (num_local) push_undefineds(num_local);
  csp->num_local_variables = num_arg + num_local;
  // fp points at the first argument, with the locals following the arguments: 2 arguments and 3
  // locals give fp = sp - 4.
  fp = sp - (num_arg + num_local) + 1;
}

// Expects current_prog to be set and csp->num_local_variables to hold the number of arguments
// pushed; setup_variables then replaces that count with arguments plus locals. Each inherited step
// moves current_prog and index together into the parent program and adds its offsets, so offsets
// of 10 and then 4 end as 14.
const compiler_function_t *setup_inherited_frame(int index) {
  const uint16_t *flags = program_function_flags(current_prog);
  while (flags[index] & FUNC_INHERITED) {
    const runtime_function_t &rf = program_runtime_functions(current_prog)[index];
    const inherit_t &inh = program_inherits(current_prog)[rf.inh.inherit_index];
    function_index_offset += inh.function_index_offset;
    variable_index_offset += inh.variable_index_offset;
    current_prog = inherit_program(&inh);
    index = rf.inh.index;
    flags = program_function_flags(current_prog);
  }
  const runtime_function_t &rf = program_runtime_functions(current_prog)[index];
  csp->table_index = rf.def.f_index;
  setup_variables(csp->num_local_variables, rf.def.num_arg, rf.def.num_local,
                  (flags[index] & FUNC_TRUE_VARARGS) != 0);
  return &program_compiler_functions(current_prog)[rf.def.f_index];
}

const compiler_function_t *setup_new_frame(int index) {
  // The offsets must start at zero because setup_inherited_frame only adds to them.
  function_index_offset = variable_index_offset = 0;
  return setup_inherited_frame(index);
}

void call_program(program_t *prog, uint32_t address) {
  if (!prog->code_size) error("Program /%s has no code to run.\n", program_name(prog));
  eval_instruction(program_code(prog) + address);
}

// ---- the function lookup cache ----

namespace {

struct cache_entry {
  int32_t id;          // program id when filled; 0 = never used
  program_t *oprogp;   // the object's program
  program_t *progp;    // the defining program, or null: not callable
  const char *name;    // a reference only when progp is null
  uint16_t index;      // compiler-table index in progp
  uint16_t num_arg, num_local;
  uint16_t flags;      // function flags as the object's program sees it
  bool true_varargs;
  uint32_t address;
  int32_t function_index_offset, variable_index_offset;
};

// Each hash value has a single slot, so a new pair of name and program evicts the old one. The
// mask in cache_slot needs APPLY_CACHE_SIZE to be a power of two.
cache_entry cache[APPLY_CACHE_SIZE];

// Shared strings are 16-byte aligned on this host: the low four bits of an
// address carry nothing, so they are dropped before mixing.
inline unsigned cache_slot(const char *name, int32_t id) {
  uintptr_t a = reinterpret_cast<uintptr_t>(name) >> 4;
  return static_cast<unsigned>((a ^ static_cast<uintptr_t>(id) ^ (a >> APPLY_CACHE_BITS)) &
                               (APPLY_CACHE_SIZE - 1));
}

struct found_function {
  program_t *prog;
  int index;  // compiler-table index
  int32_t fio, vio;
};

// Searches `p` for a function named by string id `id` (shared `name`).
bool find_function_by_name(program_t *p, const char *name, found_function *out, int depth) {
  if (depth > 256) return false;  // far deeper than any inherit chain
  int ci = lookup_compiler_function(p, name);
  // An own definition wins over inherited ones. An entry flagged FUNC_INHERITED only stands for a
  // parent's function, so the search goes on into the parents; an undefined function or bare
  // prototype ends the search of this program without trying them.
  if (ci >= 0) {
    const compiler_function_t &cf = program_compiler_functions(p)[ci];
    uint16_t fl = program_function_flags(p)[cf.runtime_index];
    if (!(fl & FUNC_INHERITED)) {
      if (fl & (FUNC_UNDEFINED | FUNC_PROTOTYPE)) return false;
      *out = {p, ci, 0, 0};
      return true;
    }
  }
  // The last inherit is searched first, so it wins when several parents define the same name.
  for (int i = p->num_inherits - 1; i >= 0; i--) {
    const inherit_t &inh = program_inherits(p)[i];
    program_t *ip = inherit_program(&inh);
    if (!ip) continue;
    if (find_function_by_name(ip, name, out, depth + 1)) {
      // Offsets are added while the recursion returns: a function found in a parent at offset 4
      // inside a parent at offset 10 ends with fio = 14, relative to the outermost program.
      out->fio += inh.function_index_offset;
      out->vio += inh.variable_index_offset;
      return true;
    }
  }
  return false;
}

// A static or private function can be reached only when the target object is itself the caller, or
// when the driver or a call_out makes the call. current_object must therefore still be the caller
// when this runs.
inline bool visible_from(uint16_t flags, object_t *ob, int origin) {
  if (!(flags & (DECL_STATIC | DECL_PRIVATE))) return true;
  return ob == current_object || (origin & (ORIGIN_DRIVER | ORIGIN_CALL_OUT));
}

// Looks `name` up for `prog`, filling the slot on a miss.  Null entry
// result means "not callable here".
cache_entry *lookup(const char *name, program_t *prog) {
  apply_low_call_others++;
  cache_entry *e = &cache[cache_slot(name, prog->id)];
  // The name may be a plain literal, such as "object_name", whose address differs from the shared
  // copy's, hence the strcmp. It comes after the id and program tests because a callable entry
  // holds no reference to its name.
  if (e->id == prog->id && e->oprogp == prog && (e->name == name || std::strcmp(e->name, name) == 0)) {
    apply_low_cache_hits++;
    return e;
  }
  if (e->id)
    apply_low_collisions++;
  else
    apply_low_slots_used++;
  // Only an entry for a missing function owns its name; freeing the name of a callable one would
  // release a reference the cache never took.
  if (e->id && !e->progp && e->name) free_string(const_cast<char *>(e->name));
  e->name = nullptr;
  e->id = 0;
  char *shared = findstring(name);
  found_function f;
  if (shared && find_string_id(shared) && find_function_by_name(prog, shared, &f, 0)) {
    const compiler_function_t &cf = program_compiler_functions(f.prog)[f.index];
    const runtime_function_t &rf = program_runtime_functions(f.prog)[cf.runtime_index];
    e->oprogp = prog;
    e->progp = f.prog;
    e->name = compiler_function_name(f.prog, f.index);
    e->index = static_cast<uint16_t>(f.index);
    e->num_arg = rf.def.num_arg;
    e->num_local = rf.def.num_local;
    e->true_varargs = (program_function_flags(f.prog)[cf.runtime_index] & FUNC_TRUE_VARARGS) != 0;
    // Turns the defining program's index into the object's program's index: runtime index 3 with
    // fio = 10 is entry 13 there. That entry's flags decide visibility, while the varargs flag
    // comes from the definition.
    int view = cf.runtime_index + f.fio;
    e->flags = view < prog->num_runtime_functions ? program_function_flags(prog)[view]
                                                  : program_function_flags(f.prog)[cf.runtime_index];
    e->address = cf.address;
    e->function_index_offset = f.fio;
    e->variable_index_offset = f.vio;
  } else {
    // A failed search is cached too, so asking again for a missing function counts as a hit and
    // skips the inherit walk.
    e->oprogp = prog;
    e->progp = nullptr;
    e->name = make_shared_string(name);
  }
  e->id = prog->id;
  return e;
}

}  // namespace

// Takes n arguments from the top of the stack. On success they become part of the new frame and
// the result is the address the caller must run; on null they have been popped and no frame was
// pushed.
const unsigned char *start_apply(const char *name, object_t *ob, int n, uint16_t extra_kind) {
  int origin = call_origin ? call_origin : ORIGIN_DRIVER;
  // Cleared before anything can run or raise, so that a later call does not pick up this call's
  // origin.
  call_origin = 0;
  ob->time_of_ref = current_time;
  ob->flags &= ~O_RESET_STATE;
  // Land on the topmost shadow, but not on the caller itself: a shadow
  // calling the object it shadows reaches that object.
  while (object_shadowed(ob) && object_shadowed(ob) != current_object) ob = object_shadowed(ob);
  // Walks from the shadow down towards the shadowed object until one has a callable function of
  // this name. A function that is not visible is passed over like a missing one.
  for (;;) {
    if (ob->flags & O_SWAPPED) load_ob_from_swap(ob);
    program_t *prog = ob->prog;
    if (prog) {
      cache_entry *e = lookup(name, prog);
      if (e->progp && visible_from(e->flags, ob, origin)) {
        // Pushed before the assignments below, since csp must already be the new frame when its
        // fields are filled in.
        push_control_stack(CALL_FRAME_FUNCTION | CALL_FRAME_NEW_OBJECT | extra_kind);
        current_prog = e->progp;
        caller_type = static_cast<uint16_t>(origin);
        csp->table_index = e->index;
        csp->num_local_variables = n;
        function_index_offset = e->function_index_offset;
        variable_index_offset = e->variable_index_offset;
        program_t *run = e->progp;
        uint32_t address = e->address;
        setup_variables(n, e->num_arg, e->num_local, e->true_varargs);
        // previous_ob must be taken before current_object is overwritten, or the caller would be
        // lost.
        previous_ob = current_object;
        current_object = ob;
        if (!run->code_size) error("Program /%s has no code to run.\n", program_name(run));
        return program_code(run) + address;
      }
    }
    if (!object_shadowing(ob)) break;
    ob = object_shadowing(ob);
  }
  pop_n_elems(n);
  return nullptr;
}

int apply_low(const char *name, object_t *ob, int n) {
  const unsigned char *at = start_apply(name, ob, n, 0);
  if (!at) return 0;
  eval_instruction(at);
  return 1;
}

svalue *apply(const char *fun, object_t *ob, int num_arg, int origin) {
  call_origin = origin;
  if (!apply_low(fun, ob, num_arg)) return nullptr;
  // Freed only after the call, because applies nested in it may have stored their own results
  // here; freeing earlier would leak the last of those. The stack's reference then moves over
  // without a count change.
  free_svalue(&apply_ret_value);
  apply_ret_value = *sp--;
  return &apply_ret_value;
}

// Null can mean a destructed object, a full control stack, a function that is not callable or a
// raised error; the caller cannot tell which. The arguments are gone in all these cases.
svalue *safe_apply(const char *fun, object_t *ob, int num_arg, int origin) {
  if (object_is_destructed(ob) || control_depth() >= call_depth_limit) {
    pop_n_elems(num_arg);
    return nullptr;
  }
  error_context ctx;
  // The arguments belong to the call: an unwind frees them with the rest.
  ctx.saved_sp = sp - num_arg;
  try {
    return apply(fun, ob, num_arg, origin);
  } catch (const marl_error &) {
    ctx.restore();
    return nullptr;
  }
}

// Callers must test for both null (no such function) and APPLY_NO_MASTER before reading the
// result. Errors raised by the master pass through, unlike in safe_apply_master_ob.
svalue *apply_master_ob(const char *fun, int num_arg) {
  if (!master_ob) {
    pop_n_elems(num_arg);
    return APPLY_NO_MASTER;
  }
  return apply(fun, master_ob, num_arg, ORIGIN_DRIVER);
}

svalue *safe_apply_master_ob(const char *fun, int num_arg) {
  if (!master_ob) {
    pop_n_elems(num_arg);
    return APPLY_NO_MASTER;
  }
  return safe_apply(fun, master_ob, num_arg, ORIGIN_DRIVER);
}

// ---- initialiser and driver calls ----

int call___INIT(object_t *ob) {
  ob->flags &= ~O_RESET_STATE;
  program_t *prog = ob->prog;
  if (!prog || !prog->num_compiler_functions) return 0;
  // The initialiser is recognised by being the last compiler function and having a name that
  // starts with '#'. Without one nothing runs, and the result is 0 either way.
  int last = prog->num_compiler_functions - 1;
  const char *fname = compiler_function_name(prog, last);
  if (!fname || fname[0] != '#') return 0;
  const compiler_function_t &cf = program_compiler_functions(prog)[last];
  push_control_stack(CALL_FRAME_FUNCTION | CALL_FRAME_NEW_OBJECT);
  current_prog = prog;
  caller_type = ORIGIN_DRIVER;
  csp->num_local_variables = 0;
  csp->table_index = last;
  function_index_offset = variable_index_offset = 0;
  const runtime_function_t &rf = program_runtime_functions(prog)[cf.runtime_index];
  setup_variables(0, rf.def.num_arg, rf.def.num_local, false);
  previous_ob = current_object;
  current_object = ob;
  call_program(prog, cf.address);
  pop_stack();
  return 0;
}

void run_variable_initialiser(object_t *ob) { call___INIT(ob); }

// Runs a function by runtime index without arguments and drops its result. An index that is out of
// range, unresolved or undefined is ignored silently. current_object is not changed here, so the
// caller must have set it.
void call_function(program_t *prog, int index) {
  if (index < 0 || index >= prog->num_runtime_functions) return;
  const program_t *def;
  int di;
  if (!resolve_function(prog, index, &def, &di)) return;
  if (program_function_flags(def)[di] & FUNC_UNDEFINED) return;
  push_control_stack(CALL_FRAME_FUNCTION | CALL_FRAME_NEW_OBJECT);
  caller_type = ORIGIN_DRIVER;
  current_prog = prog;
  csp->num_local_variables = 0;
  const compiler_function_t *cf = setup_new_frame(index);
  // setup_new_frame may have moved current_prog to an inherited program, and the address is an
  // offset into that program's code, not prog's.
  call_program(current_prog, cf->address);
  pop_stack();
}

// Gives the name of the program that defines the function, not the object's own. It looks only at
// ob itself, ignoring shadows, and a nonzero flag also lets static and private functions through.
const char *function_exists(const char *name, object_t *ob, int flag) {
  if (!name || name[0] == '#' || !ob->prog) return nullptr;
  char *shared = findstring(name);
  if (!shared || !find_string_id(shared)) return nullptr;
  found_function f;
  if (!find_function_by_name(ob->prog, shared, &f, 0)) return nullptr;
  const compiler_function_t &cf = program_compiler_functions(f.prog)[f.index];
  int view = cf.runtime_index + f.fio;
  uint16_t fl = view < ob->prog->num_runtime_functions ? program_function_flags(ob->prog)[view]
                                                       : program_function_flags(f.prog)[cf.runtime_index];
  if (fl & FUNC_UNDEFINED) return nullptr;
  if ((fl & (DECL_STATIC | DECL_PRIVATE)) && ob != current_object && !flag) return nullptr;
  return program_name(f.prog);
}

const char *origin_name(int origin) {
  static const char *const names[] = {"driver", "local",  "call_other",       "simul",
                                      "call_out", "efun", "function pointer", "functional"};
  // The highest set bit wins: origin 4 gives names[2], "call_other", and so does 5. With none of
  // the low eight bits set the answer is "driver".
  for (int bit = 7; bit >= 0; bit--)
    if (origin & (1 << bit)) return names[bit];
  return "driver";
}

void remove_object_from_stack(object_t *ob) {
  for (svalue *v = start_of_stack; v <= sp; v++) {
    if (v->type == T_OBJECT && v->u.ob == ob) {
      // The slot's reference is released and the slot zeroed in the same step; otherwise a later
      // pop would release it again.
      free_svalue(v);
      *v = const0;
    }
  }
}

void print_cache_stats(outbuffer_t *out) {
  // Using 1.0 before the first lookup avoids dividing by zero and prints 0.00. With 200 lookups
  // and 150 hits the rate reads 75.00.
  double lookups = apply_low_call_others ? static_cast<double>(apply_low_call_others) : 1.0;
  outbuf_add(out, "Function cache information\n");
  outbuf_add(out, "-------------------------------\n");
  outbuf_addv(out, "%% cache hits:    %10.2f\n", apply_low_cache_hits * 100.0 / lookups);
  outbuf_addv(out, "call_others:     %10lu\n", apply_low_call_others);
  outbuf_addv(out, "cache hits:      %10lu\n", apply_low_cache_hits);
  outbuf_addv(out, "cache size:      %10lu\n", static_cast<unsigned long>(APPLY_CACHE_SIZE));
  outbuf_addv(out, "slots used:      %10lu\n", apply_low_slots_used);
  outbuf_addv(out, "%% slots used:    %10.2f\n", apply_low_slots_used * 100.0 / APPLY_CACHE_SIZE);
  outbuf_addv(out, "collisions:      %10lu\n", apply_low_collisions);
  outbuf_addv(out, "%% collisions:    %10.2f\n", apply_low_collisions * 100.0 / lookups);
}
