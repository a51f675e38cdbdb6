// simul_efun.h — simulated efuns: the public functions of the simul_efun
// object, called from any program like efuns by a stable index.
//
// Indices are handed out by name and never reused: a name keeps its index
// for the whole run, so code compiled against an earlier simul_efun object
// stays valid when the object is reloaded; a function that disappeared
// keeps its index with no function behind it.
//
// References.  simul_efun_ob holds one reference of its own (taken by
// set_simul_efun, dropped by the replacement of the object).  Each table
// name holds one reference to its shared string, for the whole run.
#pragma once

struct object_t;

extern object_t *simul_efun_ob;

// Start-up: loads the configured file (normalised as object names are, with
// ".c") and installs it.  An empty name prints "No simul_efun\n" and goes on
// without one; a file that does not exist ends the process (-1).  Raises
// "Ilegal simul_efun file name '%s'\n" and what the load raises.
void init_simul_efun(const char *file);
// Installs `ob` (freshly loaded) and rebuilds the tables from its program.
// Never raises.
void set_simul_efun(object_t *ob);
// The index of a simul_efun name (any string), or -1.
int find_simul_efun(const char *name);
// Number of indices handed out in this run.
int num_simul_efuns();

// Calls simul_efun `index` with the `n` arguments on top of the stack; the
// result replaces them.  Raises "Function is no longer a simul_efun.\n" and
// what the function raises.
void call_simul_efun(int index, int n);
// The evaluator's form: pushes the frame of the call (origin simul, the
// simul_efun object current, the caller previous) and returns the address
// to continue at; the frame's return goes back into the caller's code.
// Null when the call is already done (a destructed current object gets the
// undefined value).  Raises like call_simul_efun.
const unsigned char *start_simul_efun_call(int index, int n);
