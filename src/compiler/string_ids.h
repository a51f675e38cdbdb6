// string_ids.h — 32-bit ids for shared strings.
//
// Program blocks hold no addresses, so the strings they name (function,
// variable and program names, string literals) are referenced by id.  The
// table maps id -> shared string and shared string -> id.
//
// Ownership: an id holds one reference to its shared string for as long as
// it is in use.  Every holder of an id counts as one use (string_id_acquire
// adds one, string_id_release drops one); at the last use the id is retired
// and the string reference dropped.  A retired id may be handed out again
// later, so a holder must never keep an id it has released.
//
// Id 0 is never used and means "no string".  Ids are only meaningful within
// one run of the driver: files that outlive it store the texts.
//
// Nothing here raises error(); allocation goes through xalloc.
#pragma once

#include <cstdint>

// The id of shared string `s`, with one more use.  `s` must be a shared
// string (make_shared_string); the caller keeps its own reference.
uint32_t string_id_acquire(char *s);
// Same for a text: shares it first.
uint32_t string_id_acquire_text(const char *text);
// One more use of an id in use.
void string_id_add_use(uint32_t id);
// Drops one use; the last one retires the id and frees its string reference.
void string_id_release(uint32_t id);

// The id table, for string_of_id's inline form only: slot `id` holds the
// string (null for a retired id); ids from string_id_top up were never
// used.
struct string_id_slot {
  char *string;   // null for a retired id
  uint32_t uses;  // for a retired id: the next free id
};
extern string_id_slot *string_id_slots;  // [0] unused
extern uint32_t string_id_top;           // next never-used id (at least 1)

// The shared string of an id in use (borrowed), or null for 0 and for ids
// not in use.  Inline: the dispatch loop reads every program string here.
inline char *string_of_id(uint32_t id) {
  return id - 1 < string_id_top - 1 ? string_id_slots[id].string : nullptr;
}
// The id of a shared string if it has one, else 0; adds no use.
uint32_t find_string_id(const char *s);
// The id of a text's shared string if that exists and has an id, else 0.
uint32_t find_string_id_text(const char *text);

// True when `id` names a string in use (for checking untrusted blocks).
bool string_id_valid(uint32_t id);
// Number of ids in use (for tests and reports).
uint32_t string_ids_in_use();
