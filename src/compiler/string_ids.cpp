// string_ids.cpp — the id table of shared strings.
//
// Two structures: a growable array indexed by id (string and use count, or
// the link of the free list for a retired id) and an open-addressing hash
// from string address to id (linear probing, deletion by backward shift so
// no tombstones accumulate).
#include "compiler/string_ids.h"

#include <cstring>

#include "driver/xalloc.h"
#include "values/stralloc.h"

string_id_slot *string_id_slots = nullptr;
uint32_t string_id_top = 1;

namespace {

using slot = string_id_slot;
slot *&slots = string_id_slots;  // slots[0] unused
uint32_t slot_cap = 0;
uint32_t &slot_top = string_id_top;  // next never-used id
uint32_t free_head = 0;
uint32_t in_use = 0;

uint32_t *hash = nullptr;  // ids; 0 = empty
uint32_t hash_cap = 0;     // power of two
uint32_t hash_count = 0;

inline uint32_t hash_of(const char *s, uint32_t cap) {
  uint64_t x = reinterpret_cast<uintptr_t>(s);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<uint32_t>(x) & (cap - 1);
}

void hash_insert_raw(uint32_t id) {
  uint32_t i = hash_of(slots[id].string, hash_cap);
  while (hash[i]) i = (i + 1) & (hash_cap - 1);
  hash[i] = id;
}

void grow_hash() {
  uint32_t old_cap = hash_cap;
  uint32_t *old = hash;
  hash_cap = old_cap ? old_cap * 2 : 256;
  hash = static_cast<uint32_t *>(xalloc(sizeof(uint32_t) * hash_cap));
  std::memset(hash, 0, sizeof(uint32_t) * hash_cap);
  for (uint32_t i = 0; i < old_cap; i++)
    if (old[i]) hash_insert_raw(old[i]);
  if (old) xfree(old);
}

// Position of `s` in the hash, or -1.
int64_t hash_find(const char *s) {
  if (!hash_cap) return -1;
  uint32_t i = hash_of(s, hash_cap);
  while (hash[i]) {
    if (slots[hash[i]].string == s) return i;
    i = (i + 1) & (hash_cap - 1);
  }
  return -1;
}

void hash_remove_at(uint32_t i) {
  hash[i] = 0;
  hash_count--;
  // Backward shift: move later members of the run into the gap when their
  // home position does not lie strictly between the gap and them.
  uint32_t j = i;
  for (;;) {
    j = (j + 1) & (hash_cap - 1);
    if (!hash[j]) return;
    uint32_t home = hash_of(slots[hash[j]].string, hash_cap);
    bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
    if (movable) {
      hash[i] = hash[j];
      hash[j] = 0;
      i = j;
    }
  }
}

uint32_t new_id(char *s) {
  uint32_t id;
  if (free_head) {
    id = free_head;
    free_head = slots[id].uses;
  } else {
    if (slot_top >= slot_cap) {
      uint32_t cap = slot_cap ? slot_cap * 2 : 256;
      slots = static_cast<slot *>(xrealloc(slots, sizeof(slot) * cap));
      std::memset(slots + slot_cap, 0, sizeof(slot) * (cap - slot_cap));
      slot_cap = cap;
    }
    id = slot_top++;
  }
  slots[id].string = ref_string(s);
  slots[id].uses = 1;
  in_use++;
  if ((hash_count + 1) * 2 > hash_cap) grow_hash();
  hash_insert_raw(id);
  hash_count++;
  return id;
}

}  // namespace

uint32_t string_id_acquire(char *s) {
  int64_t at = hash_find(s);
  if (at >= 0) {
    uint32_t id = hash[at];
    slots[id].uses++;
    return id;
  }
  return new_id(s);
}

uint32_t string_id_acquire_text(const char *text) {
  char *s = make_shared_string(text);
  uint32_t id = string_id_acquire(s);
  free_string(s);
  return id;
}

void string_id_add_use(uint32_t id) {
  if (string_id_valid(id)) slots[id].uses++;
}

void string_id_release(uint32_t id) {
  if (!string_id_valid(id)) return;
  if (--slots[id].uses) return;
  char *s = slots[id].string;
  int64_t at = hash_find(s);
  if (at >= 0) hash_remove_at(static_cast<uint32_t>(at));
  slots[id].string = nullptr;
  slots[id].uses = free_head;
  free_head = id;
  in_use--;
  free_string(s);
}

uint32_t find_string_id(const char *s) {
  int64_t at = hash_find(s);
  return at >= 0 ? hash[at] : 0;
}

uint32_t find_string_id_text(const char *text) {
  char *s = findstring(text);
  return s ? find_string_id(s) : 0;
}

bool string_id_valid(uint32_t id) { return id > 0 && id < slot_top && slots[id].string != nullptr; }

uint32_t string_ids_in_use() { return in_use; }
