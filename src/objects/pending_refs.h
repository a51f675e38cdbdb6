// pending_refs.h — calls the object records make into modules that own the
// other end: the interpreter (calls by name, the variable initialiser), the
// swapper and the action lists.
//
// Each declaration is the entry point that module provides.  Until it is
// linked in, objects_pending.cpp supplies a replaceable definition that ends
// the driver if reached, so a path that needs it fails loudly instead of
// pretending to work.
#pragma once

#include "values/svalue.h"

struct object_t;
struct sentence_t;
struct program_t;

// ---- the interpreter ----

// Calls function `fun` in `ob` with the `num_arg` values on top of the
// stack, which are consumed in every case.  Returns the result (valid until
// the next call) or null when the object has no such function.  May raise.
svalue *apply(const char *fun, object_t *ob, int num_arg, int origin);

// The same in the master object, origin driver.  Returns APPLY_NO_MASTER
// (and pops the arguments) when there is no master yet.  May raise.
svalue *apply_master_ob(const char *fun, int num_arg);
inline svalue *const APPLY_NO_MASTER = reinterpret_cast<svalue *>(-1);

// Runs function `runtime_index` of `prog` (the runtime function table,
// inherited functions followed) in current_object, directly rather than by
// name, with no arguments (the heart-beat call).  The caller has set
// current_object; the function's one result is left on the stack.  May
// raise.
void call_function(program_t *prog, int runtime_index);

// Runs the variable initialiser of a new object (clears O_RESET_STATE).  May
// raise.
void run_variable_initialiser(object_t *ob);

// ---- loading and destruction ----

// Destructs `ob` (its inventory, environment, table entries, connection).
// May raise.
void destruct_object(object_t *ob);

// ---- the swapper ----

// Gives back the object's record in the swap file; swap_num becomes -1.
void remove_swap_file(object_t *ob);
// Brings a swapped-out program back (O_SWAPPED is cleared); returns its size.
int load_ob_from_swap(object_t *ob);

// ---- the backend ----

// Turns the heart beat of `ob` on with interval `n`, or off with 0.
int set_heart_beat(object_t *ob, int n);
// Removes every call_out of `ob`.
void remove_all_call_out(object_t *ob);
// Closes every efun socket that refers to `ob`, without callbacks.
void close_referencing_sockets(object_t *ob);

// ---- connections ----
// Output to a connection is add_message() of objects/add_message.h.

// ---- actions ----

// Releases every sentence of a list (verbs, functions, records).
void free_sentence_list(sentence_t *list);

// ---- connections (the connection module) ----

// Closes the connection of `ob`; `destructed` 1 when `ob` is being
// destructed.  May run Marl code.
int remove_interactive(object_t *ob, int destructed);

// ---- function values (the function pointer module) ----

// The object that owns `f`, or null when it has been destructed.
object_t *function_owner_of(const funptr_t *f);
// Calls `f` with the `n` arguments on top of the stack (consumed); the
// result, valid until the next call.  May raise.
svalue *call_function_pointer(funptr_t *f, int n);
