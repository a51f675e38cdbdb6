// otable.h — the object name table: every loaded, not destructed object
// under its name.
//
// Owns: the chain heads and the lookup statistics; not the records (the
// table holds no reference: an object is entered when it is loaded and
// removed when it is destructed, while the list of all objects holds it).
//
// The table has otable_size chains, the smallest power of two that is at
// least the configured "object table size" (from 1), allocated once and
// never resized.  Names are hashed on at most their first 40 characters and
// compared in full; a record found is moved to the front of its chain.
// Placeholders (O_PRECOMPILED) go to the end of a chain so that a real
// object of the same name is always found first.  No placeholder is made
// while the driver has no built-in programs; a lookup that met one must
// treat the name as not loaded.
//
// Nothing here raises error().
#pragma once

#include <cstdint>

struct object_t;
struct outbuffer_t;

extern object_t **obj_table;
extern int otable_size;
extern int otable_size_minus_one;

// Statistics.  Searches and probes count every table operation; lookups and
// found count the external lookups of lookup_object_hash.
extern int32_t objs_in_table;
extern uint32_t obj_searches;
extern uint32_t obj_probes;
extern uint32_t objs_found;
extern uint32_t user_obj_lookups;
extern uint32_t user_obj_found;

// Sizes and allocates the table from the configured "object table size";
// called once at start-up, after the configuration is read.
void init_otable(int configured_size);

// The record named exactly `name`, or null.
object_t *lookup_object_hash(const char *name);
// Puts `ob` at the head of the chain for its name.  Does not look for an
// entry of the same name: the caller makes sure there is none (except while
// a vital object is being replaced).
void enter_object_hash(object_t *ob);
// The same at the end of the chain (placeholders).
void enter_object_hash_at_end(object_t *ob);
// Takes `ob` out of the table.  The lookup by name first brings the first
// record of that name to the front; `ob` itself is the one unlinked even
// when another record of the same name stands before it.  A record that is
// not in the table is left alone.
void remove_object_hash(object_t *ob);

// The status report of mud_status: a verbose section, or one overhead line.
// Returns the table's overhead bytes in both cases.
int show_otable_status(outbuffer_t *out, int verbose);
