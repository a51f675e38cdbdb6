// comm.h — players' connections: the connection table, accepting, reading,
// running commands, prompts, snooping, exec and closing.
//
// Owns: `all_users` (the table of connection records, `max_users` slots,
// null for free ones; it grows by 10 slots and never shrinks), the counters
// `num_user` and `total_users`, the rotation position, and the list of
// records waiting to be freed.  The byte-level work is done by telnet.h,
// input_lines.h, output_ring.h and command_turns.h; this module binds the
// records to sockets and objects and makes the calls into Marl code.
//
// Closing is deferred.  remove_interactive() does everything a close does
// (net_dead, snoop links, socket, counters, the pending request, the fail
// message) and unbinds the object at once, but the record itself, and the
// reference it holds to its object, are kept on a waiting list until the top
// of the next backend pass (make_user_selectmasks).  So code that holds a
// record across a call into Marl code may always look at it again: the
// rule is to re-check `conn_alive(ip, ob)` after every apply and stop when
// it fails.  A closing record counts as no connection for everything that
// would link to it or send through it (exec, snoop and who snoops whom,
// input_to, the editor, remove_interactive, flushing, output); the queries that only read it
// (interactive, in_input, the address, port and idle time) still see it
// while its net_dead runs.
//
// Who may raise: the hooks of comm_hooks.h catch the errors of the Marl code
// they run (each call has its own error context, reported as usual) so that
// one connection's failure never costs another its turn; the efuns raise
// the errors their messages name.
#pragma once

#include <cstdint>

#include "backend/interactive.h"

struct object_t;
struct sentence_t;
struct svalue;
struct array_t;

extern interactive_t **all_users;
extern int max_users;
extern int num_user;
extern int total_users;

// True when `ip` is a live connection (not closing) still bound to `ob`.
// Safe on a record that was closed meanwhile: records are freed only at the
// top of the next backend pass.
inline bool conn_alive(const interactive_t *ip, const object_t *ob);

// The live connection of `ob` (null for a null or destructed object, one
// without a connection, or one whose connection is closing).
interactive_t *live_connection(object_t *ob);

// Closes `ob`'s connection.  Not for a destruction (`destructed` 0): net_dead
// is called first (errors caught).  Returns 0.  Double calls write "Double
// call to remove_interactive()\n" (except for a destruction).  May run Marl
// code (net_dead) but never raises.
int remove_interactive(object_t *ob, int destructed);

// Frees the records that closed before this pass began.  Called at the top
// of every pass; never while Marl code runs.
void free_closed_connections();

// exec: moves `from`'s connection to `to`.  Raises "Bad argument 1 to
// exec()\n" when `to` has a live connection and "Bad argument 2 to
// exec()\n" when `from` has none.
void replace_interactive(object_t *to, object_t *from);

// snoop: 0 refused, 1 done.  Raises the two "... is not interactive!\n"
// errors.
int new_set_snoop(object_t *snooper, object_t *target);

// Sets an input request on command_giver's connection: `function` is a
// string (function name) or a function pointer, called in current_object;
// `flags` 1 no echo, 2 no "!" escape; `args` are moved into the request.
// 0 when it cannot be set (no command giver with a live connection, or a
// request pending).
int set_call(const svalue *function, int flags, bool char_mode, svalue *args, int num_args);

// The prompt of `ip` (write_prompt or the prompt text, then GA once the
// client spoke telnet), and a flush.  May run Marl code.
void print_prompt(interactive_t *ip);

// Sends the driver's own negotiation bytes to a telnet connection, past
// the doubling of IAC that add_message does.
void conn_send_raw(interactive_t *ip, const char *bytes, int len);

// add_message of a formatted text (cut at 10240 bytes), flushed at once.
void add_vmessage(object_t *ob, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Sends the waiting output of `ip` (ignores closing ones).
void conn_flush(interactive_t *ip);

// The connected objects in slot order, hidden ones only when the current
// object may see them.  A new array.
array_t *users();

// The peer's dotted address (a static buffer).
const char *conn_dotted_address(const interactive_t *ip);

// Tests: puts the module back to no connections (every record freed).
void reset_comm_for_tests();

// ---- inline ----

#include "objects/object.h"

inline bool conn_alive(const interactive_t *ip, const object_t *ob) {
  return ip && ob && ip->user == ob && object_interactive(ob) == ip && !(ip->conn_flags & C_CLOSING) &&
         !object_is_destructed(ob);
}
