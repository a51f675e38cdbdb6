// program_refs.h — the two program calls the object records need.
//
// The program module owns the program record and its reference counts; an
// object holds one counted reference to its program.  These are its entry
// points, declared here so the object code does not depend on the program
// record's layout.  Until that module is linked in, objects_pending.cpp
// provides replaceable definitions that end the driver if ever reached.
#pragma once

struct program_t;

// Adds one reference; `reason` only documents the caller.
void reference_prog(program_t *prog, const char *reason);
// Drops one reference, freeing the program when nothing refers to it any
// more; `free_contents` 1 also releases what the program holds.
void free_prog(program_t *prog, int free_contents);
