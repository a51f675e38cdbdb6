// command_turns.h — whose command runs next.
//
// Owns: the rotation over the connection table that hands out one command
// at a time, so that no user can starve the others.  The table and the
// search position belong to the connection layer, which passes them in;
// this module only walks them.  Calls no Marl code; nothing here raises
// error().
#pragma once

#include "backend/interactive.h"
#include "backend/output_ring.h"

class slot_marks;

// Looks at most `max_users` slots, starting at *next_cmd_giver and going
// down (from slot 0 on to the last slot).  A connection with waiting output
// is flushed first; one with C_COMMAND_READY gives its first command
// (take_command: line editing, echo back on, last_input_time = `now`) into
// `out` (COMMAND_BUF_SIZE bytes), and a flag that promised a command the
// buffer no longer holds is cleared.  The position moves down one slot for
// each slot looked at and once more after a command was taken, so the next
// search starts below the user just served.  Closing connections are passed
// over.  Returns the connection whose command is in `out`, or null when no
// one had a command.  `flags_before`, when given, receives the connection's
// flags as they were before the command was taken (whether the line was
// typed with the echo off, for instance).
//
// With `marks` (covering exactly `max_users` slots) only busy slots are
// looked at, and the position moves over the others as if they had been:
// the commands, the flushes and the final position are those of the walk
// over every slot, as long as the marks keep their contract (slot_marks.h).
// Each slot looked at is marked dirty; one left with neither output nor a
// command is no longer busy.
interactive_t *get_user_command(interactive_t *const *all_users, int max_users, int *next_cmd_giver, char *out,
                                int now, output_writer &writer, int *flags_before = nullptr,
                                slot_marks *marks = nullptr);
