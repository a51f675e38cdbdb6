// mapping.h — reference-counted hash tables from values to values.
//
// Owns: the mapping record and its nodes, key hashing and comparison, growth,
// the operations on mappings and the workers of the mapping efuns.  It does
// not own keys' or values' payloads (released with free_svalue).
//
// Keys.  A string key is always stored as a shared string; every call that
// takes a key value replaces a non-shared string in the caller's value by its
// shared copy.  Two keys are one key when both are floats of equal value, or
// when they have the same type and the same payload (number or address); the
// integer 0 and the float 0.0 are also one key.  An int never matches a key
// of another kind whose payload happens to be equal.
//
// Order.  The hash of an int or float key is its 32-bit word shifted right
// by 4 with sign extension (a float 0.0 or -0.0 hashes as 0); pointer kinds
// hash their address.  The chain index is hash & mask.  New nodes go to the
// head of their chain; traversals (keys, values, map, filter, saving) visit
// chains from the highest index down to 0, each from its head; the value
// printer visits them in ascending index order.
// A copy keeps the head count and `unfilled` and rebuilds each chain by
// prepending, so its chains list the source's entries in reverse order.
//
// Limits.  At most config_int[CFG_MAX_MAPPING_SIZE] entries ("Mapping
// exceeded maximum allowed size of %d.\n").  The table doubles whenever the
// budget of empty chains that may fill (`unfilled`) runs out; it only grows
// and is bounded by that size limit, not by a fixed head count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "values/callback.h"
#include "values/svalue.h"

struct mapping_node_t {
  mapping_node_t *next;
  svalue key;
  svalue value;
};

struct mapping_t {
  uint32_t ref;
  uint32_t count;          // entries
  mapping_node_t **table;  // mask + 1 chain heads
  uint32_t mask;           // head count - 1 (the head count is a power of two)
  uint32_t unfilled;       // empty chains that may still fill before doubling
  // Domain and author accounts of the object current when it was made (null
  // for now); each entry is charged as two array elements.
  void *stats[2];
};

extern int32_t num_mappings;
extern int32_t total_mapping_nodes;
extern int32_t total_mapping_size;

inline mapping_t *ref_mapping(mapping_t *m) {
  if (m->ref) m->ref++;
  return m;
}

// An empty mapping sized for n entries (n capped at the maximum size; 8
// heads below 9, else the smallest power of two above n).  Refed; never
// raises.
mapping_t *allocate_mapping(int64_t n);
// Releases a reference; at the last one every key and value is released.
void free_mapping(mapping_t *m);
// A copy with the same head count and `unfilled` (refed).  Never raises.
mapping_t *copy_mapping(const mapping_t *m);

// The stored value, or &const0u when absent.  Normalises `key`.
const svalue *find_in_mapping(const mapping_t *m, svalue *key);
// The same for a text key without creating a shared string.
const svalue *find_string_in_mapping(const mapping_t *m, const char *text);
// The value slot of `key`, created (holding the undefined zero) when absent;
// with free_old an existing value is released first (the slot then holds
// the undefined zero).  Normalises `key`.  Raises the size error.
svalue *find_for_insert(mapping_t *m, svalue *key, bool free_old);
// The same for a text key (made shared).
svalue *insert_in_mapping(mapping_t *m, const char *text);
// Builders of driver result mappings (status reports and the like).  Each
// raises only the size error.
void add_mapping_pair(mapping_t *m, const char *key, int32_t value);
void add_mapping_string(mapping_t *m, const char *key, const char *value);   // shared copy
void add_mapping_malloced_string(mapping_t *m, const char *key, char *value);  // takes the reference
void add_mapping_shared_string(mapping_t *m, const char *key, char *value);    // new reference
void add_mapping_array(mapping_t *m, const char *key, array_t *value);         // new reference
void add_mapping_object(mapping_t *m, const char *key, object_t *value);       // new reference
// Removes the entry of `key`, if present.  Normalises `key`.
void mapping_delete(mapping_t *m, svalue *key);

// Keys or values in traversal order (refed).  Raise "Illegal array size.\n"
// when there are more entries than an array may hold.
array_t *mapping_indices(const mapping_t *m);
array_t *mapping_values(const mapping_t *m);

// A mapping of the n / 2 key, value pairs at `values` (later duplicates
// win).  The values are copied, not consumed (so they may stay on the value
// stack); the size error releases the partial mapping first.  Refed.
mapping_t *load_mapping_from_aggregate(svalue *values, int n);

// Union: a copy of the operand with more entries (m1 on a tie) receiving the
// other's entries; common keys keep m2's value.  Refed; neither operand is
// consumed.  Raises the size error (after releasing the partial result).
mapping_t *add_mapping(const mapping_t *m1, const mapping_t *m2);
// Inserts every entry of m2 into m1, overwriting common keys.  Raises the
// size error (m1 keeps what was inserted).
void absorb_mapping(mapping_t *m1, const mapping_t *m2);
// Maps each key of m1 to m2's value at m1's value; entries whose value is
// not a key of m2 are removed.  With `copy` the result is a new mapping
// (refed) and m1 is unchanged; otherwise m1 itself is changed and returned
// (no reference added).  Never raises.
mapping_t *compose_mapping(mapping_t *m1, const mapping_t *m2, bool copy);

// The value of the longest directory prefix of `path` present as a string
// key ("/", "/a/", "/a/b/", "/a/b/c" for "/a//b/c"), or &const0u.
const svalue *match_path(const mapping_t *m, const char *path, size_t len);

// Callback workers (temporaries on the value stack; results refed; `m` or
// `a` must stay referenced by the caller).
// map: a copy whose values are the callback's result for (key, value); a call
// that yields no value leaves that entry and the rest of its chain.
mapping_t *map_mapping(const mapping_t *m, const value_callback &f);
// filter: the entries for which the callback returns anything but the number
// 0; a call that yields no value skips the rest of that chain.  Works on a
// snapshot, so the callback may change `m` freely.
mapping_t *filter_mapping(const mapping_t *m, const value_callback &f);
// Groups the elements of `a` by the callback's result (called from the last
// element to the first); each group lists its elements from the last to the
// first.  Elements whose call yields no value are left out.
mapping_t *unique_mapping(array_t *a, const value_callback &key_of);

// Drops the entries whose key is a destructed object.
void gc_mapping(mapping_t *m);

// Calls f(node) for every entry in traversal order; f must not change `m`.
template <typename F>
void for_each_mapping_node(const mapping_t *m, F &&f) {
  for (uint32_t i = m->mask + 1; i-- > 0;)
    for (mapping_node_t *n = m->table[i]; n; n = n->next) f(n);
}
