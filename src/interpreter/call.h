// call.h — calling Marl functions: frames, calls by name, the master object.
//
// Owns: setting up a new frame (arguments, varargs, locals), running a
// function's code (call_program), the by-name call through the function
// lookup cache (apply_low and its wrappers apply, safe_apply,
// apply_master_ob, safe_apply_master_ob), the variable initialiser of a new
// object, the caller-chain efuns and the cache report.  The dispatch loop is
// interpret.h; errors and traces are errors.h.
//
// References.  Arguments pushed by a caller are consumed by every routine
// here, whether a function ran or not.  apply_ret_value owns the result of
// the last apply / apply_master_ob; each such call releases the previous
// one, so a caller copies what it keeps before the next call.
//
// Raising.  apply_low never raises for a missing function; the function it
// runs may raise anything, and "Too deep recursion.\n" / "stack overflow\n"
// come from the frame and argument set-up.  The safe_ forms never raise.
#pragma once

#include <cstdint>

#include "compiler/program.h"
#include "interpreter/frame.h"
#include "objects/pending_refs.h"
#include "values/stack.h"
#include "values/svalue.h"

struct object_t;
struct outbuffer_t;

// The master object, or null until it is loaded.  The loader sets it
// (objects/master.h set_master) and holds one reference of its own for it.
extern object_t *master_ob;

// Origin handed to the next apply_low (0 means driver); apply_low resets it.
extern int call_origin;

// The result of the last apply / apply_master_ob.
extern svalue apply_ret_value;


// ---- frames ----

// For a call of runtime function `index` of current_prog: the top frame's
// num_local_variables holds the number of arguments on the stack.  Resolves
// inheritance (function_index_offset / variable_index_offset start at 0),
// fits the arguments, pushes the locals, sets fp and the frame's
// table_index.  Returns the defining program's compiler-table entry.
// Raises "stack overflow\n".
const compiler_function_t *setup_new_frame(int index);
// The same, keeping the offsets already set (call_inherited).
const compiler_function_t *setup_inherited_frame(int index);
// The argument/local step alone: `n` arguments are on the stack.  Fits
// the arguments (extra ones popped, missing ones 0, true varargs gathered),
// pushes the locals, sets the top frame's num_local_variables and fp.
void setup_variables_general(int n, int num_arg, int num_local, bool true_varargs);
// The same, with the common case (exactly the arguments the function takes,
// no varargs) inline: every call by name and of a function value goes
// through here.
inline void setup_variables(int n, int num_arg, int num_local, bool true_varargs) {
  if (__builtin_expect(n != num_arg || true_varargs, 0)) {
    setup_variables_general(n, num_arg, num_local, true_varargs);
    return;
  }
  if (num_local) {
    check_stack_room(num_local);
    for (int i = num_local; i > 0; i--) *++sp = const0u;
  }
  csp->num_local_variables = num_arg + num_local;
  fp = sp - (num_arg + num_local) + 1;
}

// Runs the function at code offset `address` of `prog` (the frame is set
// up).  Returns when that function returns.
void call_program(program_t *prog, uint32_t address);

// ---- calls by name ----

// 1 when a function ran (its result is on the stack in place of the `n`
// arguments), 0 when none was found (the arguments are popped).
int apply_low(const char *name, object_t *ob, int n);
// apply_low without running the function, for the dispatch loop: sets up
// the frame (kind CALL_FRAME_FUNCTION | CALL_FRAME_NEW_OBJECT |
// `extra_kind`) and returns the function's first instruction, which the
// caller runs in that frame; null when no function was found (the
// arguments are popped).  Raises what apply_low raises before running.
const unsigned char *start_apply(const char *name, object_t *ob, int n, uint16_t extra_kind);
// apply_low with an origin; the result in apply_ret_value, or null.
svalue *apply(const char *fun, object_t *ob, int num_arg, int origin);
// apply inside an error context: an error is reported as usual and gives
// null; null also for a destructed object or a full control stack.
svalue *safe_apply(const char *fun, object_t *ob, int num_arg, int origin);
// apply in the master object, origin driver; APPLY_NO_MASTER (pending_refs.h) (with
// the arguments popped) when there is no master.
svalue *apply_master_ob(const char *fun, int num_arg);
svalue *safe_apply_master_ob(const char *fun, int num_arg);

// Runs the variable initialiser (#global_init#) of a new object; returns 0.
int call___INIT(object_t *ob);
// Runs runtime function `index` of `prog` in current_object, origin driver,
// without arguments; nothing when it is undefined.  The result is dropped.
void call_function(program_t *prog, int index);

// The program name (shared string, with ".c") that defines `name` in
// `ob`, or null (names starting with '#', unknown names, undefined
// functions, static/private ones unless `ob` is current_object or `flag`).
const char *function_exists(const char *name, object_t *ob, int flag);

// The text of the highest origin bit of `origin` ("driver" ... "functional").
const char *origin_name(int origin);

// Replaces every value on the stack that is `ob` by 0 (releasing them).
void remove_object_from_stack(object_t *ob);

// The function cache report.
void print_cache_stats(outbuffer_t *out);

// Cache statistics.
extern unsigned long apply_low_call_others;
extern unsigned long apply_low_cache_hits;
extern unsigned long apply_low_slots_used;
extern unsigned long apply_low_collisions;
constexpr int APPLY_CACHE_BITS = 11;
constexpr int APPLY_CACHE_SIZE = 1 << APPLY_CACHE_BITS;

// The object a call_other names by the string `t` (found or loaded, see
// find_or_load_object, and visible to the caller).  The last resolution of
// a shared name is remembered, so the same constant name finds its object
// again without the table lookup.  Raises "call_other() couldn't find
// object\n" and what loading raises.
object_t *call_other_named_target(const svalue *t);

// Finds or loads the object named by a Marl string (leading slash allowed),
// or null (objects/simulate.h find_object).  May raise what loading raises.
object_t *find_or_load_object(const char *name);
