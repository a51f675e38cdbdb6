// funptr.h — function values: the record, making and freeing them, calling
// through them, and the callback convention of the efuns that take either a
// function value or a function name.
//
// The record.  A function value (T_FUNCTION) points to a funptr_t.  Every
// kind remembers its owner (the object that made it, one reference) and may
// carry bound arguments (an array, one reference), which a call passes
// before the caller's own arguments.  By kind:
//   FUNP_EFUN        `index` is the efun's instruction code;
//   FUNP_SIMUL       `index` is the simul_efun index;
//   FUNP_LOCAL       `index` is a runtime function index in the owner's
//                    program (its most derived definition is called);
//   FUNP_FUNCTIONAL  code compiled inline (a functional or an anonymous
//                    function): `address` in `prog`'s code, which the record
//                    keeps alive through the program's funp_ref_count, and
//                    the function/variable offsets of the program that was
//                    running when it was made.
// FUNP_NOT_BINDABLE (0x40) marks a value that may not change owner: a local
// function always, a functional when its code uses the object's globals or
// functions.
//
// Calls.  call_function_pointer puts a fake frame (CALL_FRAME_FAKE |
// CALL_FRAME_NEW_OBJECT, origin "function pointer") around every call, which
// makes the owner the current object and the caller previous_object(); a
// functional runs in a CALL_FRAME_POINTER frame of its own (origin
// "functional"), a local function in an ordinary function frame (origin
// "local").  Errors unwind through those frames like through any other.
//
// Raising.  Making and freeing never raise (except "Tried to make unknown
// type of function pointer.\n", which is fatal).  Calls raise what the
// function raises and the messages listed with each routine.
#pragma once

#include <cstdint>

#include "values/callback.h"
#include "values/svalue.h"

struct object_t;
struct array_t;
struct program_t;

enum : uint16_t {
  FUNP_EFUN = 3,
  FUNP_SIMUL = 4,
  FUNP_FUNCTIONAL = 5,
  FUNP_NOT_BINDABLE = 0x40,
  FUNP_LOCAL = 2 | FUNP_NOT_BINDABLE,
  FUNP_KIND_MASK = 0x3F,
};

struct funptr_t {
  uint32_t ref;
  uint16_t kind;   // FUNP_*, with FUNP_NOT_BINDABLE
  uint16_t index;  // efun code / simul_efun index / runtime function index
  object_t *owner; // counted
  array_t *args;   // counted, or null: the bound arguments
  // Functionals only.
  uint8_t num_arg;    // parameters, the bound arguments included
  uint8_t num_local;  // further locals
  uint16_t function_index_offset;
  uint16_t variable_index_offset;
  uint32_t address;   // offset of the code in prog's code block
  program_t *prog;    // one funp_ref_count
};

// ---- making ----
//
// The owner is current_object.  `args` is the value that supplies the bound
// arguments: an array gives them (the record takes its own reference), any
// other value (or null) none.  The result has one reference, for the caller.
funptr_t *make_efun_funp(int opcode, const svalue *args);
funptr_t *make_lfun_funp(int index, const svalue *args);  // index without function_index_offset
funptr_t *make_simul_funp(int index, const svalue *args);
// Code at the global pc of current_prog, `length` bytes long: the pointer
// records the position and pc moves past the code.  `num_arg` counts the
// parameters only; the bound arguments are added to it.
funptr_t *make_functional_funp(int num_arg, int num_local, int length, const svalue *args, int flags);

// The (::) instruction: operands at the global pc (just after the opcode),
// the bound-argument value (for the kinds that take one) on top of the
// stack.  Replaces that value by the new pointer (or pushes it), and leaves
// pc after the operands and any inline code.
void function_constructor();

// ---- freeing ----

// Drops one reference; the last one releases the owner, the bound arguments
// and, for a functional, the program's funp_ref_count (freeing the program
// when nothing else holds it), then the record.  Never raises.
void free_funp(funptr_t *f);
inline void reference_funp(funptr_t *f) { f->ref++; }

// ---- calling ----

// Calls `f` with the `n` arguments on top of the stack, which are consumed.
// Returns apply_ret_value (call.h) holding the result, valid until the next
// call.  Raises "Owner (/%s) of function pointer is destructed.\n",
// "Undefined function: %s\n", "Unsupported function pointer type.\n", the
// efun pointer argument errors, and whatever the call raises.  `f` may lose
// every other reference during the call: the call holds one of its own.
svalue *call_function_pointer(funptr_t *f, int n);
// The start of call_function_pointer, for the dispatch loop's evaluate
// (local and functional kinds only): checks the owner, pushes the call's
// reference below the arguments and the frames (the function's frame gets
// CALL_FRAME_FINISH_EVALUATE) and returns the function's first instruction,
// which the loop runs in those frames.  When it has returned ([f's call
// reference][result] on top, the fake frame on the control stack) the loop
// finishes as call_function_pointer and evaluate do.  Raises what
// call_function_pointer raises before running.
const unsigned char *start_function_pointer_call(funptr_t *f, int n);
// The program and position the fake frame makes current (the frame above
// it saves them): a program without code whose only instruction is a
// return.  The dispatch loop's lean evaluate pushes that frame itself.
extern program_t fake_pointer_program;
extern const unsigned char fake_pointer_code[];
// The same inside an error context: an error is reported as usual, the
// arguments are popped and null is returned.
svalue *safe_call_function_pointer(funptr_t *f, int n);

// The owner, or null when it has been destructed.
object_t *function_owner_of(const funptr_t *f);

// ---- the efun callback convention ----
//
// An efun that takes "string | function f, ..." resolves its callback
// argument once with process_efun_callback, then calls it per element with
// call_efun_callback.  Everything the record points to stays on the value
// stack as the efun's own arguments, so the record holds no reference.
struct efun_callback_t {
  funptr_t *fp;        // the pointer, or null for a name
  const char *name;    // a name: the function
  object_t *ob;        // a name: the object it is called in
  const svalue *args;  // the extra arguments (on the stack)
  int num_args;
};

// `k` is the 0-based position of the callable among the running efun's
// st_num_arg arguments.  A function value takes every argument after it as
// extra arguments.  A name is called in the object named by the next
// argument (an object, or the name of a loaded object visible to the
// caller), else in the current object; the arguments after that object are
// the extra ones.  A next argument that names no such object raises the
// typed argument error of argument k + 2 (string or object), also for a
// destructed object.
void process_efun_callback(int k, efun_callback_t *cb, int opcode);
// The object a callback argument after a function name names: a live
// object, or the name of a loaded object visible to the caller; else null.
// May raise (the master's valid_hide).
object_t *efun_callback_object(const svalue *where);
// The caller has pushed `n` values; copies of the extra arguments follow
// them, and the whole list is consumed by the call.  The result (valid until
// the next call), or null when a named function does not exist.  Raises
// "Object destructed during efun callback.\n" when the named object is gone.
const svalue *call_efun_callback(efun_callback_t *cb, int n);
// A worker callback (values/callback.h) around a resolved efun callback;
// `cb` must outlive it.
value_callback efun_value_callback(efun_callback_t *cb);
