// object.h — the object record: layout, flag bits, allocation and release.
//
// Owns: the record and its variables block (allocated together), the side
// record of rarely used links, the flag bits, the allocation counters, and
// the release of the last reference.
// Does not own: the program (a counted reference, objects/program_refs.h),
// the connection, sentences, user ids or statistics accounts the record
// points to; their modules create and release them.  The name table, the
// living-name table and the list of all objects live in otable.h, living.h
// and objlist.h.
//
// References.  `ref` counts every holder: the list of all objects holds one
// from creation until the destruction is completed; every value, shadow,
// call_out, sentence (input requests) or connection that names the object
// holds one more.  A record whose count reaches 0 must already be destructed.
//
// A value that holds a destructed object reads as 0: whoever copies such a
// value out of a variable or an element first tests object_is_destructed()
// (or calls clear_if_destructed()) and reads the number 0 instead.
//
// Nothing here raises error(); allocation goes through xalloc.
#pragma once

#include <cstdint>

#include "values/svalue.h"

struct program_t;
struct interactive_t;
struct sentence_t;
struct userid_t;

// Flag bits of object_t::flags.  The values are observable (debug_info
// prints them by name), so they never change.
enum : uint16_t {
  O_HEART_BEAT = 0x0001,        // in the heart-beat table
  O_IS_WIZARD = 0x0002,         // enable_wizard / disable_wizard / wizardp
  O_ENABLE_COMMANDS = 0x0004,   // living: gives commands, found by find_living
  O_CLONE = 0x0008,             // a clone
  O_DESTRUCTED = 0x0010,        // destructed; the record waits for its last reference
  O_SWAPPED = 0x0020,           // the program is in the swap file (prog is null)
  O_ONCE_INTERACTIVE = 0x0040,  // is or was bound to a connection (userp, find_player)
  O_RESET_STATE = 0x0080,       // untouched since create/reset: the reset scan skips it
  O_WILL_CLEAN_UP = 0x0100,     // clean_up is due when idle long enough
  O_VIRTUAL = 0x0200,           // supplied by the master's compile_object
  O_HIDDEN = 0x0400,            // set_hide: seen only by objects valid_hide admits
  O_HAS_SOCKETS = 0x0800,       // an efun socket is owned by or refers to it
  O_WILL_RESET = 0x1000,        // reset when next_reset has passed
  O_PRECOMPILED = 0x4000,       // name-table placeholder for a built-in program
};

// The links most objects never use: a connection, shadows, sentences and a
// living name.  Kept out of the record so that the many plain objects of a
// world (clones above all) do not pay 48 bytes for them.  Allocated on first
// need by object_ext() and owned by the record: freed at its final release,
// or earlier by trim_object_ext() once every field is null again.  The
// fields mean exactly what they would in the record itself; read them
// through the accessors below, which answer null when there is no side
// record.
struct object_ext_t {
  interactive_t *interactive;    // the connection, or null
  object_t *shadowing;           // the object this one shadows (no reference)
  object_t *shadowed;            // the object that shadows this one (no reference)
  sentence_t *sent;              // actions available to this object, input requests
  object_t *next_hashed_living;  // chain of the living-name table
  char *living_name;             // shared string, or null
};

// Ordered by size, so that the record has no padding before `variables`.
struct object_t {
  uint32_t ref;  // first member: the count every counted record starts with
  uint16_t flags;
  int16_t total_light;  // own light plus everything inside
  // Slots of `variables` in use: the program's variable count at creation,
  // lowered by program replacement together with tot_alloc_object_size.
  // Kept here so that freeing and accounting never read a program that may
  // be swapped out or replaced.
  uint32_t num_variables;
  int32_t load_time;    // seconds; a clone copies its blueprint's
  int32_t next_reset;   // seconds; reset is due after this
  int32_t time_of_ref;  // seconds; last call into the object
  int32_t swap_num;     // program's record in the swap file, or -1
  // Slots allocated in the block (at least 1; never changes).  A name given
  // at allocation is kept in the block right after them.
  uint32_t var_slots;
  // Owned, not shared: no leading '/', no ".c".  Either the copy in the
  // record's own block (object_inline_name) or a heap copy.
  char *name;
  object_t *next_hash;  // chain of the object name table
  program_t *prog;      // counted reference; null while swapped out
  object_t *next_all;   // list of all objects, or of destructed ones
  object_t *prev_all;   // previous in the list of all objects (null at its head)
  object_t *next_inv;   // next in the environment's inventory
  object_t *contains;   // first object of the inventory
  object_t *super;      // the environment, or null
  userid_t *uid;
  userid_t *euid;       // null: no effective user id
  // Domain and author accounts (the statistics module types them).  Kept in
  // the record, not the side record: every object is charged to accounts
  // when it is made.
  void *stats[2];
  object_ext_t *ext;    // owned; null until one of its links is needed
  svalue variables[1];  // num_variables slots; at least one is allocated
};

// Where get_named_object() keeps the name in the record's block.  The name
// is a heap copy exactly when `name` points elsewhere.
inline char *object_inline_name(object_t *ob) {
  return reinterpret_cast<char *>(ob->variables + ob->var_slots);
}

// Readers of the side record's links: null when the object has none.
inline interactive_t *object_interactive(const object_t *ob) {
  return ob->ext ? ob->ext->interactive : nullptr;
}
inline object_t *object_shadowing(const object_t *ob) { return ob->ext ? ob->ext->shadowing : nullptr; }
inline object_t *object_shadowed(const object_t *ob) { return ob->ext ? ob->ext->shadowed : nullptr; }
inline sentence_t *object_sentences(const object_t *ob) { return ob->ext ? ob->ext->sent : nullptr; }
inline char *object_living_name(const object_t *ob) { return ob->ext ? ob->ext->living_name : nullptr; }
inline object_t *object_next_living(const object_t *ob) {
  return ob->ext ? ob->ext->next_hashed_living : nullptr;
}

// The side record for writing: made (every field null) when the object has
// none yet.  The pointer stays valid until trim_object_ext() or the final
// release.  Counted in tot_alloc_object_ext.
object_ext_t *object_ext(object_t *ob);

// Frees the side record when every one of its fields is null, so that an
// object that gave up its connection, shadow, actions and living name costs
// no more than one that never had them.  Callers must not keep a pointer to
// the side record across this call.
void trim_object_ext(object_t *ob);

// Takes `ob` out of its shadow chain: the object below it and the one above
// it (either may be absent) are linked to each other, and both of `ob`'s
// links end up null.
void unlink_shadow(object_t *ob);

// Side records allocated and not freed.
extern int32_t tot_alloc_object_ext;

inline bool object_is_destructed(const object_t *ob) { return (ob->flags & O_DESTRUCTED) != 0; }

// The read rule for a slot that may hold a destructed object: such a value
// is released and the slot becomes the number 0.  Returns true when it did.
inline bool clear_if_destructed(svalue *v) {
  if (v->type != T_OBJECT || !object_is_destructed(v->u.ob)) return false;
  free_svalue(v);
  *v = const0;
  return true;
}

// Allocation counters.
extern int32_t tot_alloc_object;       // records allocated and not freed
extern int32_t tot_alloc_object_size;  // nominal bytes accounted for them

// A record with room for `num_vars` variables (one slot when 0), every field
// zero or null, ref 1, swap_num -1, every variable the undefined zero.
// Counts one record and its nominal size.
object_t *get_empty_object(int num_vars);

// The same record, named `name` followed by `suffix`, the text kept in the
// record's own block after the variables: no block of its own, no heap
// copy to free.  A later set_object_name() puts a heap copy in its place
// as for any record.
object_t *get_named_object(int num_vars, const char *name, const char *suffix = "");

// The nominal size that get_empty_object accounted for `ob` (and that
// dealloc_object gives back).
int object_record_size(const object_t *ob);

// For program replacement: the object keeps only its first `num_vars`
// variable slots (at most its current count; the caller has already freed or
// moved the others).  The allocation stays; the accounted size shrinks by the
// same amount that dealloc_object will no longer give back.
void shrink_object_variables(object_t *ob, int num_vars);

// Drops one reference; at the last one calls dealloc_object(ob, tag).  `tag`
// names the caller and only appears in the fatal message.
void free_object(object_t *ob, const char *tag);

// Final release, at the last reference.  Fatal if the object is not
// destructed.  Gives back the swap record, the accounted size, the program
// reference, the sentences, the side record and a heap name, then the record.  Variables are not
// freed here: completing the destruction did that (objlist.h destruct2).
void dealloc_object(object_t *ob, const char *tag);
// (The one-argument form, reached from free_svalue, is declared in svalue.h.)
