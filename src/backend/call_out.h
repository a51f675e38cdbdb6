// call_out.h — delayed calls: the call-out wheel.
//
// Owns: the 32 slot lists of pending call-outs (`call_list`), the free list
// of entries (allocated 20 at a time, never given back), the handle serial
// and the wheel's own clock.
//
// Wheel.  A call-out due at second T lives in slot T mod 32.  Within a slot
// entries are in due order, and each entry's `delta` counts the passes of
// its slot still to wait after the entry before it (the first entry's counts
// from now).  Running processes each second since the last run: one slot,
// one decrement of its head, then every head whose delta has reached 0.
// Insertion walks one list; lookup and removal by handle search one list.
// Call-outs made in the same second with the same delay run in the reverse
// order of their making.
//
// Time.  The wheel reads its seconds from a clock that starts as the
// driver's current_time (set_call_out_clock replaces it, for tests).  Due
// times and pass counts are computed in 64 bits from a non-negative wheel
// time, so even the largest delay can neither wrap nor give a negative
// slot.  When the clock steps back, the wheel counts
// that step as no time passed (it keeps its own, never-decreasing count of
// seconds), so no slot waits for the clock to catch up again; a step forward
// runs every second passed, as a long pause would.
//
// Handles.  The slot in the low 5 bits and a serial above it; always
// positive.  The serial starts again at 1 before 32 times it would pass
// INT32_MAX, skipping any handle still pending.  A handle of 0 or below
// finds nothing.
//
// References.  An entry holds either a shared string for the function name
// and one reference to its object, or one reference to a function value
// (its object is then null: the value's owner stands for it).  It also holds
// one reference to its command giver and an array of the extra arguments.
// Running or removing an entry releases them.
//
// Calls into Marl code go through backend_marl_calls (marl_calls.h).  Only
// run_call_outs() runs Marl code; it catches every error per call-out.
#pragma once

#include <cstdint>

struct object_t;
struct array_t;
struct funptr_t;
struct outbuffer_t;
struct svalue;

constexpr int CALLOUT_CYCLE_SIZE = 32;
constexpr int CALLOUT_ALLOC_CHUNK = 20;

struct call_out_t {
  int32_t delta;
  char *function;     // shared string, or null for a function value
  object_t *ob;       // counted; null for a function value
  funptr_t *funp;     // counted, or null for a named function
  array_t *args;      // counted, or null
  call_out_t *next;
  object_t *giver;    // counted, or null
  int32_t handle;
};

extern call_out_t *call_list[CALLOUT_CYCLE_SIZE];
extern int num_call;  // entries allocated

// Makes a call-out of `function` in `ob` after `delay` seconds (below 1
// counts as 1), with command_giver as its giver.  The `num_args` values at
// `args` (the caller's stack) are moved into the entry: the caller must not
// free them.  Returns the handle.  Never raises.
int new_call_out(object_t *ob, const char *function, int delay, int num_args, svalue *args);
// The same for a function value (one reference is taken).
int new_call_out_funp(funptr_t *f, int delay, int num_args, svalue *args);

// Runs every call-out due by now (called after each heart-beat cycle).  An
// error in one call-out is caught; the others still run.
void run_call_outs();

// Seconds left (0 or more when due) or -1 when not found.
int remove_call_out(object_t *ob, const char *name);
int remove_call_out_by_handle(int handle);
int find_call_out(object_t *ob, const char *name);
int find_call_out_by_handle(int handle);
// Removes every call-out of `ob` and of destructed objects (for a function
// value: of its owner).
void remove_all_call_out(object_t *ob);
// ({ ({ object, function name, seconds left }), ... }) for every entry of a
// live object, slot by slot in list order (refed).  A function value lists
// its owner and "<function>".
array_t *get_all_call_outs();
// The call-out block of mud_status; returns the bytes accounted.
int print_call_out_usage(outbuffer_t *out, int verbose);
// Entries waiting.
int call_out_count();

// The wheel's clock (seconds); null restores current_time.
void set_call_out_clock(int (*now)());
// Frees every entry, forgets the clock's history and the serial (tests).
void clear_call_outs();
// Sets the serial of the last handle given out (tests of the wrap-around).
void set_call_out_serial(int32_t serial);
