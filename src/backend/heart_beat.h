// heart_beat.h — the heart-beat table and one cycle over it.
//
// Owns: `heart_beats`, one entry per object whose heart beat is on, in the
// order in which the heart beats were turned on (the array starts with 32
// entries on first use, grows by 32 and never shrinks), the counters that
// the status report shows, and `current_heart_beat`.  Entries hold no
// reference: destroying an object turns its heart beat off first.
//
// A cycle serves the entries 0 .. num_hb_to_do - 1 in turn.  set_heart_beat
// may run inside a cycle (a heart beat turning itself or another one off or
// on), so turning one off adjusts heart_beat_index and num_hb_to_do: the
// entry that moves into the freed place is still served and none is served
// twice.  An entry appended during a cycle waits for the next cycle.
//
// Only run_heart_beat_cycle() calls into Marl code (and so may raise).
#pragma once

#include <cstdint>

struct object_t;
struct array_t;
struct outbuffer_t;

constexpr int HEART_BEAT_CHUNK = 32;

struct heart_beat_t {
  object_t *ob;       // no reference held
  int16_t countdown;  // cycles left until the next call
  int16_t interval;   // cycles between calls, as last set
};

extern heart_beat_t *heart_beats;
extern int num_hb_objs;       // entries in use
extern int max_heart_beats;   // capacity
extern int heart_beat_index;  // entry being served in the running cycle
extern int num_hb_to_do;      // entries the running cycle serves; 0 outside one
extern int num_hb_calls;      // cycles started that had an entry
extern float perc_hb_probes;  // percentage served by the last cycle
// The object whose heart beat is running, or null; the error handling reads
// it to turn a failing heart beat off.
extern object_t *current_heart_beat;

// On with interval `n` (cycles; above 32767 counts as 32767), a new interval,
// or off with 0.  Returns 0 for a destructed object, for turning off a heart
// beat that is not on, and for a negative `n` when the heart beat is on
// already; 1 otherwise.  A new entry with a negative `n` gets interval 1.
// Never raises.
int set_heart_beat(object_t *ob, int n);
// The entry's interval, 0 when `ob` has no heart beat.
int query_heart_beat(object_t *ob);
// Every object in the table, most recently added first (refed array).
array_t *get_heart_beats();
// "Heart beat information" block of mud_status (verbose 1 only).
void heart_beat_status(outbuffer_t *out, int verbose);

// One pass over the table (step 3 of a heart-beat cycle): each entry's
// countdown falls by one; an object whose program has a heart_beat function
// and whose countdown has run out is called, with command_giver the living
// bottom of its shadow chain (or none).  `stop` is asked before every entry;
// the pass ends early when it says so.  May raise (an error in a heart
// beat); the cycle's counters are put back to "outside a cycle" either way,
// while current_heart_beat is left naming the failed object.
void run_heart_beat_cycle(bool (*stop)());

// After an error that unwound a heart beat: if current_heart_beat is still
// set (the error report has not dealt with it), turns that heart beat off,
// logs "Heart beat in %s turned off.\n" and tells an interactive object
// "Velmor driver tells you: You have no heart beat!\n"; then forgets it.
void turn_off_failed_heart_beat();

// Empties the table and the counters (tests).
void clear_heart_beats();
