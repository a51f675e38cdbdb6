// marl_calls.h — the calls the backend makes into Marl code, behind one
// table of function pointers.
//
// The heart-beat cycle, the call-out wheel, the periodic scan and preloading
// call the interpreter only through `backend_marl_calls`.  Its entries start
// out as the interpreter's own entry points (objects/pending_refs.h); a test
// puts its doubles in (and the saved table back) to run the loop without
// the interpreter.  The contracts are the interpreter's: each call may raise
// error(), and its arguments are consumed in every case.
#pragma once

#include "values/svalue.h"

struct object_t;
struct program_t;

struct marl_calls {
  // Calls `name` in `ob` with the `num_args` values on top of the stack.
  // The result (valid until the next call), or null: no such function.
  svalue *(*apply)(const char *name, object_t *ob, int num_args, int origin);
  // The same in the master object; APPLY_NO_MASTER without a master.
  svalue *(*apply_master_ob)(const char *name, int num_args);
  // Runs function `runtime_index` of `prog` in current_object with no
  // arguments and pops its result.
  void (*call_function)(program_t *prog, int runtime_index);
};

extern marl_calls backend_marl_calls;

// The table as it starts: the interpreter's entry points.
marl_calls default_marl_calls();
