// object_name.h — object names: normalising what Marl code writes, the
// record's own copy, and clone names.
//
// An object's name is its file name without leading slashes and without
// ".c"; a clone's is its blueprint's name, "#" and a serial number.  The
// record owns its copy (not a shared string): kept in the record's own
// block when the name is known as the record is made, else on the heap.  Marl code sees names
// with a leading slash.
//
// Names are never cut: a name that does not fit a caller's buffer is
// refused, so a long name can never turn into the name of another object.
// Nothing here raises error().
#pragma once

#include <cstddef>
#include <cstdint>

struct object_t;

enum strip_result {
  STRIP_OK = 0,
  STRIP_DOUBLE_SLASH,  // two consecutive '/' after the leading ones: illegal
  STRIP_TOO_LONG,      // the name does not fit `size` - 1 characters
};

// Normalises `text` into `buf` (of `size` bytes, at least 1): leading
// slashes skipped, every trailing ".c" removed while more than two
// characters remain (so "a.c.c" is "a" and ".c" stays).  On failure `buf`
// holds the empty string.
strip_result strip_name(const char *text, char *buf, size_t size);

// The driver-wide clone serial: starts at 0, one more for every clone name
// made (clones and virtual objects that take a clone name).
extern uint32_t clone_serial;

// Room for "#" and any serial, with the terminating NUL.
constexpr size_t CLONE_SUFFIX_SIZE = 16;

// Writes "#<serial>" into `buf` (CLONE_SUFFIX_SIZE bytes), taking the next
// serial; returns its length.
int next_clone_suffix(char *buf);

// A new record for a clone of `base` (get_named_object): named
// "<base>#<serial>", taking the next serial, the name in the record's block.
object_t *get_clone_object(int num_vars, const char *base);

// A new heap name "<base>#<serial>" (taking the next serial).  The caller
// owns it; it is meant for set_object_name_owned().
char *make_clone_name(const char *base);

// Replaces the record's name by a heap copy of `name` (the old one is
// freed, unless it is the copy in the record's block).  The caller keeps `name`.  The record must not be in the name
// table while its name changes (remove it first, enter it again after).
void set_object_name(object_t *ob, const char *name);
// The same, handing over a heap name made by make_clone_name().
void set_object_name_owned(object_t *ob, char *name);
