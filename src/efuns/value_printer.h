// value_printer.h — the readable, indented rendering of any value.
//
// Owns: svalue_to_string, the one place that decides how a value reads in
// sprintf's "%O", in argument errors and in reports; and the guard that is
// set while the printer runs the master's object_name apply (sprintf refuses
// to run inside it, see sprintf.h).
//
// Rendering (indent counts spaces):
//   int 42            float %g           string "text" (no escapes)
//   ({ })             ({ /* sizeof() == N */\n  elem,\n  elem\n})
//   ([ ])             ([ /* sizeof() == N */\n  key : value,\n])
//   CLASS( N elements\n  member\n )      <buffer>         T_INVALID
//   an object: its name without a leading slash, then (" ... ") with the
//   master's object_name(ob) when that returns a string; a destructed one: 0
//   (: name, bound... :)  or  (: <code>($1, $2), bound... :)
// Nested values indent by 2 (mapping values by 4); past an indent of 20 a
// value prints as "..." alone.  A mapping prints its chains in ascending
// index order, each from its head: not the order of keys(), which visits
// the chains from the highest down.
//
// Bounds.  Recursion is bounded twice: by the indent rule above, and by a
// nesting count for function pointers, whose bound arguments print at the
// same indent (a chain of pointers bound to pointers would otherwise recurse
// without limit).  The walk stops once `out` is full (OUTBUF_MAX), so an
// array that holds the same big array many times over costs no more than
// the text that fits.
//
// Marl code.  Printing an object calls the master, which may run any code,
// including code that changes the arrays and mappings being printed.  The
// printer therefore holds a reference to every container while it walks it
// and walks a mapping through a snapshot of its entries, so nothing it reads
// can be freed under it.  The apply may raise error(); everything the
// printer holds is released on the way out.
#pragma once

#include "values/svalue.h"

struct outbuffer_t;
struct funptr_print_view;

// Appends the printed form of `value` to `out`.  Unless `no_indent`, starts
// with `indent` spaces; with `trailing_comma` ends with ",\n".  `value` is
// only read.  May raise error() (from the master's object_name apply).
void svalue_to_string(const svalue *value, outbuffer_t *out, int indent, bool trailing_comma, bool no_indent);

// What svalue_to_string writes for a function pointer that `fv` describes
// (funptr_view.h), from "(: " to " :)"; bound arguments print at `indent`.
void funptr_view_to_string(const funptr_print_view &fv, outbuffer_t *out, int indent);

// True while the printer is inside the master's object_name apply.
bool in_object_name_apply();
// Clears that mark (sprintf does when it refuses to run inside the apply).
void clear_object_name_guard();

// The master call the printer makes for an object: apply_master_ob unless a
// test installs a fake.  Same contract as apply_master_ob (pending_refs.h).
using printer_master_apply_fn = svalue *(*)(const char *fun, int num_arg);
extern printer_master_apply_fn printer_master_apply;
