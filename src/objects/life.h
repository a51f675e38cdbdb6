// life.h — the two driver calls that start an object's life and renew it,
// and the reset-time rule.
//
// Both calls run Marl code (the interpreter's apply, through
// pending_refs.h) and may raise error(); the flags they set afterwards then
// stay as they were.
#pragma once

struct object_t;

// next_reset = now (current_time) + T/2 + r, T the configured "time to reset", r uniformly
// random in 0 .. T/2 - 1 (0 when T/2 is 0).  Never raises.
void set_next_reset(object_t *ob);
// next_reset = now + n (wrapping like Marl arithmetic).  Never raises.
void set_next_reset_in(object_t *ob, int n);

// First call into a new object, with `num_arg` arguments for create() on the
// stack (consumed in every case): sets next_reset, runs the variable
// initialiser, and unless that destructed the object calls create() (origin
// driver) and sets O_RESET_STATE.
void call_create(object_t *ob, int num_arg);
// Calls reset() (origin driver, no command giver) after setting next_reset.
// An object without reset() loses O_WILL_RESET for good.  Sets
// O_RESET_STATE.
void reset_object(object_t *ob);

// Returns `ob` to the state of a fresh load, keeping its name, environment,
// inventory, actions and connection: variables back to the undefined zero,
// sockets closed, shadows above a shadowed object destructed (a shadow is
// only unlinked), no living name, no heart beat, no call_outs, no light of
// its own, euid = uid, then create() again.  Nothing for an object without
// a program or a destructed one.  May raise.
void reload_object(object_t *ob);
