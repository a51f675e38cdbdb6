// mapping.cpp — the mapping record: nodes, hashing, lookup, insertion with
// growth, deletion, copies.
#include "values/mapping.h"

#include <cmath>
#include <cstring>

#include "driver/config.h"
#include "driver/xalloc.h"
#include "interpreter/error.h"
#include "values/array.h"
#include "values/mapping_internal.h"
#include "values/nominal_sizes.h"
#include "values/stralloc.h"

int32_t num_mappings = 0;
int32_t total_mapping_nodes = 0;
int32_t total_mapping_size = 0;

namespace {

// Heads a table may have.  Far above any size limit worth configuring; it
// only keeps the head count representable.
constexpr uint32_t MAX_HEADS = 1u << 30;
constexpr uint32_t MIN_HEADS = 8;

// ---- node pool: blocks of 256 carved on demand, never released ----

constexpr int NODES_PER_BLOCK = 256;
mapping_node_t *free_nodes = nullptr;

mapping_node_t *new_node() {
  if (!free_nodes) {
    auto *block = static_cast<mapping_node_t *>(xalloc(sizeof(mapping_node_t) * NODES_PER_BLOCK));
    for (int i = 1; i < NODES_PER_BLOCK; i++) {
      block[i].next = free_nodes;
      free_nodes = &block[i];
    }
    return &block[0];
  }
  mapping_node_t *n = free_nodes;
  free_nodes = n->next;
  return n;
}

void pool_node(mapping_node_t *n) {
  n->next = free_nodes;
  free_nodes = n;
}

inline int32_t max_mapping_size() { return config_int[CFG_MAX_MAPPING_SIZE]; }

inline int32_t nominal_table(uint32_t heads) {
  return static_cast<int32_t>(static_cast<uint32_t>(nominal::MAPPING_CHAIN_HEAD) * heads);
}

uint32_t heads_for(int64_t n) {
  int64_t max = max_mapping_size();
  if (n > max) n = max;
  if (n < 9) return MIN_HEADS;
  uint32_t heads = 16;
  while (heads <= n && heads < MAX_HEADS) heads <<= 1;
  return heads;
}

mapping_node_t **new_table(uint32_t heads) {
  auto **t = static_cast<mapping_node_t **>(xalloc(sizeof(mapping_node_t *) * heads));
  std::memset(t, 0, sizeof(mapping_node_t *) * heads);
  return t;
}

mapping_t *new_record(uint32_t heads, uint32_t unfilled) {
  auto *m = static_cast<mapping_t *>(xalloc(sizeof(mapping_t)));
  m->ref = 1;
  m->count = 0;
  m->table = new_table(heads);
  m->mask = heads - 1;
  m->unfilled = unfilled;
  m->stats[0] = m->stats[1] = nullptr;
  num_mappings++;
  total_mapping_size += nominal::MAPPING_HEADER + nominal_table(heads);
  return m;
}

}  // namespace

// ---- keys ----

namespace mapping_keys {

inline bool is_float_zero(const svalue *v) { return v->type == T_FLOAT && v->u.real == 0.0f; }

// The hash before masking.  Ints and floats keep the 32-bit word shifted
// right by 4 with sign extension, which fixes the order of small mappings;
// addresses are mixed so that all their bits count.
uint32_t hash(const svalue *k) {
  switch (k->type) {
    case T_INT: return static_cast<uint32_t>(k->u.number >> 4);
    case T_FLOAT: {
      if (k->u.real == 0.0f) return 0;  // 0.0 and -0.0 are one key, and 0.0 is the int 0
      int32_t bits;
      std::memcpy(&bits, &k->u.real, sizeof bits);
      return static_cast<uint32_t>(bits >> 4);
    }
    default: {
      // Multiplied out, so that every bit of the address moves the low bits
      // the mask keeps: blocks of one size lie at a fixed stride (32 or 64
      // bytes apart, say), and with the address merely shifted such keys
      // would only ever reach every second or fourth chain.  The table
      // grows when most chains are in use, so it would then never grow.
      uint64_t p = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(k->u.ptr));
      p ^= p >> 33;
      p *= 0xff51afd7ed558ccdull;
      p ^= p >> 33;
      p *= 0xc4ceb9fe1a85ec53ull;
      p ^= p >> 33;
      return static_cast<uint32_t>(p);
    }
  }
}

bool same(const svalue *a, const svalue *b) {
  if (a->type != b->type) {
    // The one cross-kind pair: the int 0 and the float 0.0 (same word).
    if (a->type == T_INT && b->type == T_FLOAT) return a->u.number == 0 && b->u.real == 0.0f && !std::signbit(b->u.real);
    if (a->type == T_FLOAT && b->type == T_INT) return b->u.number == 0 && a->u.real == 0.0f && !std::signbit(a->u.real);
    return false;
  }
  switch (a->type) {
    case T_INT: return a->u.number == b->u.number;
    case T_FLOAT: return a->u.real == b->u.real;
    default: return a->u.ptr == b->u.ptr;
  }
}

}  // namespace mapping_keys

using mapping_keys::hash;

uint32_t mapping_key_hash(const svalue *key) { return hash(key); }
using mapping_keys::same;

namespace {

inline void normalise_key(svalue *k) {
  if (k->type == T_STRING) make_string_svalue_shared(k);
}

mapping_node_t *lookup(const mapping_t *m, const svalue *key) {
  for (mapping_node_t *n = m->table[hash(key) & m->mask]; n; n = n->next)
    if (same(&n->key, key)) return n;
  return nullptr;
}

// Doubles the table and splits every chain: from the highest old chain down,
// a node whose hash has the old head count's bit moves (prepended) to the
// chain that bit selects.  `unfilled` restarts at 80% of the old head count
// and follows the chains that fill or empty.
void grow(mapping_t *m) {
  uint32_t old = m->mask + 1;
  m->table = static_cast<mapping_node_t **>(xrealloc(m->table, sizeof(mapping_node_t *) * old * 2));
  std::memset(m->table + old, 0, sizeof(mapping_node_t *) * old);
  m->unfilled = old * 8 / 10;
  m->mask = old * 2 - 1;
  total_mapping_size += nominal_table(old);
  for (uint32_t i = old; i-- > 0;) {
    mapping_node_t **link = &m->table[i];
    while (mapping_node_t *n = *link) {
      if (hash(&n->key) & old) {
        *link = n->next;
        mapping_node_t **upper = &m->table[i + old];
        if (!*upper) m->unfilled--;
        n->next = *upper;
        *upper = n;
      } else {
        link = &n->next;
      }
    }
    if (!m->table[i]) m->unfilled++;
  }
}

void release_node(mapping_t *m, mapping_node_t *n) {
  free_svalue(&n->key);
  free_svalue(&n->value);
  pool_node(n);
  m->count--;
  total_mapping_nodes--;
  total_mapping_size -= nominal::MAPPING_NODE;
}

}  // namespace

mapping_t *allocate_mapping(int64_t n) {
  uint32_t heads = heads_for(n);
  return new_record(heads, heads * 8 / 10);
}

void dealloc_mapping(mapping_t *m) {
  for (uint32_t i = 0; i <= m->mask; i++) {
    mapping_node_t *n = m->table[i];
    while (n) {
      mapping_node_t *next = n->next;
      free_svalue(&n->key);
      free_svalue(&n->value);
      pool_node(n);
      n = next;
    }
  }
  num_mappings--;
  total_mapping_nodes -= static_cast<int32_t>(m->count);
  total_mapping_size -= nominal::MAPPING_HEADER + nominal_table(m->mask + 1) +
                        static_cast<int32_t>(static_cast<uint32_t>(nominal::MAPPING_NODE) * m->count);
  xfree(m->table);
  xfree(m);
}

void free_mapping(mapping_t *m) {
  if (m->ref == 0 || --m->ref > 0) return;
  dealloc_mapping(m);
}

mapping_t *copy_mapping(const mapping_t *m) {
  mapping_t *r = new_record(m->mask + 1, m->unfilled);
  for (uint32_t i = 0; i <= m->mask; i++) {
    for (mapping_node_t *n = m->table[i]; n; n = n->next) {
      mapping_node_t *c = new_node();
      assign_svalue_no_free(&c->key, &n->key);
      assign_svalue_no_free(&c->value, &n->value);
      c->next = r->table[i];
      r->table[i] = c;
    }
  }
  r->count = m->count;
  total_mapping_nodes += static_cast<int32_t>(m->count);
  total_mapping_size += static_cast<int32_t>(static_cast<uint32_t>(nominal::MAPPING_NODE) * m->count);
  return r;
}

const svalue *find_in_mapping(const mapping_t *m, svalue *key) {
  normalise_key(key);
  mapping_node_t *n = lookup(m, key);
  return n ? &n->value : &const0u;
}

const svalue *find_string_in_mapping(const mapping_t *m, const char *text) {
  char *s = findstring(text);
  if (!s) return &const0u;  // no shared copy: no key can have this text
  svalue key{};
  key.type = T_STRING;
  key.subtype = STRING_SHARED;
  key.u.string = s;
  mapping_node_t *n = lookup(m, &key);
  return n ? &n->value : &const0u;
}

svalue *find_for_insert(mapping_t *m, svalue *key, bool free_old) {
  normalise_key(key);
  uint32_t i = hash(key) & m->mask;
  for (mapping_node_t *n = m->table[i]; n; n = n->next) {
    if (same(&n->key, key)) {
      if (free_old) {
        free_svalue(&n->value);
        n->value = const0u;
      }
      return &n->value;
    }
  }
  if (!m->table[i]) {
    // A budget already at 0 (a split that filled as many upper chains as
    // it had room for) also doubles: counting below 0 would wrap and stop
    // growth for good.
    if (m->unfilled > 1) {
      m->unfilled--;
    } else {
      m->unfilled = 0;
      if (m->mask + 1 < MAX_HEADS) {
        grow(m);
        i = hash(key) & m->mask;
      }
    }
  }
  int32_t max = max_mapping_size();
  if (static_cast<int64_t>(m->count) + 1 > max) error("Mapping exceeded maximum allowed size of %d.\n", max);
  m->count++;
  mapping_node_t *n = new_node();
  assign_svalue_no_free(&n->key, key);
  n->value = const0u;
  n->next = m->table[i];
  m->table[i] = n;
  total_mapping_nodes++;
  total_mapping_size += nominal::MAPPING_NODE;
  return &n->value;
}

svalue *insert_in_mapping(mapping_t *m, const char *text) {
  svalue key{};
  key.type = T_STRING;
  key.subtype = STRING_SHARED;
  key.u.string = make_shared_string(text);
  struct release {
    svalue *k;
    ~release() { free_svalue(k); }
  } r{&key};  // the mapping takes its own reference to the key
  return find_for_insert(m, &key, true);
}

void add_mapping_pair(mapping_t *m, const char *key, int32_t value) { *insert_in_mapping(m, key) = make_number(value); }

void add_mapping_string(mapping_t *m, const char *key, const char *value) {
  svalue *s = insert_in_mapping(m, key);
  s->type = T_STRING;
  s->subtype = STRING_SHARED;
  s->u.string = make_shared_string(value);
}

void add_mapping_malloced_string(mapping_t *m, const char *key, char *value) {
  svalue *s;
  try {
    s = insert_in_mapping(m, key);
  } catch (...) {
    free_malloced_string(value);  // the reference was handed to us
    throw;
  }
  s->type = T_STRING;
  s->subtype = STRING_MALLOC;
  s->u.string = value;
}

void add_mapping_shared_string(mapping_t *m, const char *key, char *value) {
  svalue *s = insert_in_mapping(m, key);
  s->type = T_STRING;
  s->subtype = STRING_SHARED;
  s->u.string = ref_string(value);
}

void add_mapping_array(mapping_t *m, const char *key, array_t *value) {
  svalue *s = insert_in_mapping(m, key);
  s->type = T_ARRAY;
  s->subtype = 0;
  s->u.arr = ref_array(value);
}

void add_mapping_object(mapping_t *m, const char *key, object_t *value) {
  svalue *s = insert_in_mapping(m, key);
  s->type = T_OBJECT;
  s->subtype = 0;
  s->u.ob = value;
  ref_count_of(s)++;
}

void mapping_delete(mapping_t *m, svalue *key) {
  normalise_key(key);
  uint32_t i = hash(key) & m->mask;
  for (mapping_node_t **link = &m->table[i]; *link; link = &(*link)->next) {
    mapping_node_t *n = *link;
    if (!same(&n->key, key)) continue;
    *link = n->next;
    if (!m->table[i]) m->unfilled++;
    release_node(m, n);
    return;
  }
}

void mapping_unlink_at(mapping_t *m, uint32_t i, mapping_node_t **link) {
  mapping_node_t *n = *link;
  *link = n->next;
  if (!m->table[i]) m->unfilled++;
  release_node(m, n);
}

svalue *mapping_lookup_slot(const mapping_t *m, const svalue *key) {
  mapping_node_t *n = lookup(m, key);
  return n ? &n->value : nullptr;
}
