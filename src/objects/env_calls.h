// env_calls.h — how the environment, action and message code reaches Marl
// code and the modules around it.
//
// Every call this code makes into an object (init, id, catch_tell,
// receive_message and the functions of actions) goes through env_apply, and
// every text it sends to a connection through env_add_message, so that one
// hook each decides where they go: the interpreter's apply and the
// connection's add_message in the driver, scripted stand-ins in unit tests.  The contract is apply's
// (pending_refs.h): the `num_arg` values on top of the stack are consumed in
// every case; the result is valid until the next call, or null when the
// object has no such function.  May raise.
//
// The other declarations are entry points owned by other modules (the
// loader, the interpreter, the connections, the statistics); until those are
// linked in, env_pending.cpp supplies replaceable stand-ins.
#pragma once

#include "values/svalue.h"

struct object_t;
struct funptr_t;

using env_apply_fn = svalue *(*)(const char *fun, object_t *ob, int num_arg, int origin);

// The hook; its initial value is the interpreter's apply.
extern env_apply_fn env_apply_hook;

inline svalue *env_apply(const char *fun, object_t *ob, int num_arg, int origin) {
  return env_apply_hook(fun, ob, num_arg, origin);
}

// Every text that this code sends to a connection goes through
// env_add_message; the hook's initial value is add_message (add_message.h).
using env_output_fn = void (*)(object_t *ob, const char *text, int len);
extern env_output_fn env_output_hook;

inline void env_add_message(object_t *ob, const char *text, int len) { env_output_hook(ob, text, len); }

// True for a result that counts as "yes": anything but no result at all or
// the number 0.
inline bool apply_said_yes(const svalue *ret) {
  return ret && !(ret->type == T_INT && ret->u.number == 0);
}

// ---- owned elsewhere ----

// The loader: the object of that Marl name (leading slash and ".c" allowed),
// loading it if needed; null when there is none.  May raise.
object_t *find_or_load_object(const char *name);

// The user whose command is running (this_player(1)), or null.
extern object_t *current_interactive;

// Connected objects that are hidden (kept by set_hide and the connections).
extern int num_hidden;

// The statistics: counts `n` user commands to an object's pair of accounts
// (its `stats` field).
void add_moves(void **stats, int n);
