// backend.h — the driver's main loop and the time-driven work it runs.
//
// One pass of the loop, in order: a fresh evaluation budget; completing
// pending destructions; acting on recorded signals; a requested shutdown; a
// requested slow shutdown; the interests of every descriptor; one wait (at
// most 60 seconds, shorter when the heart-beat deadline comes first, a mere
// look once it has passed); serving what is ready (listening ports, then
// connections by slot, then efun sockets, then the address server: see
// comm_hooks.h); up to max_users + 1 user commands, one per call; and, once
// the heart-beat timer has fired, a heart-beat cycle.  A cycle re-arms the
// timer, reads the clock into current_time, runs the heart beats
// (heart_beat.h), the 900-second scan for resets and clean-ups, the due
// call-outs (call_out.h) and the hourly statistics decay.
//
// Errors.  Every pass runs under the outermost error context: an error that
// nothing closer catches ends the pass, the interpreter's state is put back,
// a failed heart beat is turned off, and the next pass begins.  The scan
// and preloading catch errors per object and per file.
#pragma once

struct object_t;

// The user whose command is running (this_interactive()), or null.
extern object_t *current_interactive;

// The load averages: commands and compiled lines per second.
extern double load_av;
extern double compile_av;

// Enters the loop after start-up; never returns (shutdown exits).
[[noreturn]] void backend();
// One pass under the outermost error context (backend() repeats it).
void backend_iteration();

// One heart-beat cycle and the time-driven work after it.  May raise.
void call_heart_beat();
// The periodic scan of all objects: at most once every 900 seconds.
void look_for_objects_to_swap();
// Completes pending program replacements and destructions.
void remove_destructed_objects();
// Start-up preloading: the master's epilog(flag), then preload(file) for
// each string of the array it returns.  Errors end preloading (epilog) or
// skip one file (preload); nothing raises out of here.
void preload_objects(int flag);

// Counts one user command; counts `lines` compiled lines.
void update_load_av();
void update_compile_av(int lines);
// "%.2f cmds/s, %.2f comp lines/s", in a static buffer.
const char *query_load_av();

// Clears the current object, command_giver, current_interactive, the
// previous object, the current program and the caller type, and empties
// the interpreter's stacks.
void clear_state();

// Opens every configured listening port and registers it in the backend's
// poller; a failure is reported ("init_user_conn: <step>: <error>") and
// ends the process with the step's exit status.
void init_user_conn();
// Closes the listening ports ("closed external ports\n").
void ipc_remove();

// Starts the loop's poller (backend() does this; tests that only run
// passes need not).  0 or an errno value.
int open_backend_poller();
// Forgets the scan's schedule and the load averages (tests).
void reset_backend_schedule();
