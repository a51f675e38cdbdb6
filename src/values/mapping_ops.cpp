// mapping_ops.cpp — operations built on the mapping record: keys/values,
// aggregates, union, composition, match_path, the callback workers and the
// reclaim of destructed keys.
#include <cstring>

#include "driver/xalloc.h"
#include "values/array.h"
#include "values/mapping.h"
#include "values/mapping_internal.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

// Frees a mapping under construction when an error unwinds through.
struct mapping_owner {
  mapping_t *m;
  ~mapping_owner() {
    if (m) free_mapping(m);
  }
  mapping_t *release() {
    mapping_t *r = m;
    m = nullptr;
    return r;
  }
};

// Takes back the reference of the mapping on top of the stack.
mapping_t *take_back_mapping() {
  mapping_t *m = sp->u.map;
  sp--;
  return m;
}

}  // namespace

array_t *mapping_indices(const mapping_t *m) {
  array_t *a = allocate_empty_array(m->count);
  uint32_t j = 0;
  for_each_mapping_node(m, [&](mapping_node_t *n) { assign_svalue_no_free(&a->item[j++], &n->key); });
  return a;
}

array_t *mapping_values(const mapping_t *m) {
  array_t *a = allocate_empty_array(m->count);
  uint32_t j = 0;
  for_each_mapping_node(m, [&](mapping_node_t *n) { assign_svalue_no_free(&a->item[j++], &n->value); });
  return a;
}

mapping_t *load_mapping_from_aggregate(svalue *values, int n) {
  mapping_owner own{allocate_mapping(n / 2)};
  for (int i = 0; i + 1 < n; i += 2) {
    svalue *slot = find_for_insert(own.m, &values[i], true);
    assign_svalue(slot, &values[i + 1]);
  }
  return own.release();
}

mapping_t *add_mapping(const mapping_t *m1, const mapping_t *m2) {
  if (m1->count >= m2->count) {
    mapping_owner own{copy_mapping(m1)};
    for_each_mapping_node(m2, [&](mapping_node_t *n) {
      svalue *slot = find_for_insert(own.m, &n->key, false);
      assign_svalue(slot, &n->value);
    });
    return own.release();
  }
  // The copy is of m2, whose values win: m1 only adds keys m2 lacks.
  mapping_owner own{copy_mapping(m2)};
  for_each_mapping_node(m1, [&](mapping_node_t *n) {
    if (mapping_lookup_slot(own.m, &n->key)) return;
    svalue *slot = find_for_insert(own.m, &n->key, false);
    assign_svalue(slot, &n->value);
  });
  return own.release();
}

void absorb_mapping(mapping_t *m1, const mapping_t *m2) {
  if (m1 == m2) return;  // every key is present and keeps its own value
  for_each_mapping_node(m2, [&](mapping_node_t *n) {
    svalue *slot = find_for_insert(m1, &n->key, false);
    assign_svalue(slot, &n->value);
  });
}

mapping_t *compose_mapping(mapping_t *m1, const mapping_t *m2, bool copy) {
  mapping_t *r = copy ? copy_mapping(m1) : m1;
  for (uint32_t i = r->mask + 1; i-- > 0;) {
    mapping_node_t **link = &r->table[i];
    while (mapping_node_t *n = *link) {
      if (n->value.type == T_STRING) make_string_svalue_shared(&n->value);
      const svalue *v = mapping_lookup_slot(m2, &n->value);
      if (v) {
        assign_svalue(&n->value, v);
        link = &n->next;
      } else {
        mapping_unlink_at(r, i, link);
      }
    }
  }
  return r;
}

// Prefixes are built left to right: a leading run of slashes gives "/";
// then each component is appended, followed by one slash when more text
// follows (runs collapse); every prefix so built is tried.
const svalue *match_path(const mapping_t *m, const char *path, size_t len) {
  struct text {
    char *p;
    ~text() { xfree(p); }
  } buf{static_cast<char *>(xalloc(len + 2))};
  const svalue *best = &const0u;
  size_t i = 0, out = 0;
  auto try_prefix = [&]() {
    buf.p[out] = '\0';
    const svalue *v = find_string_in_mapping(m, buf.p);
    if (v != &const0u) best = v;
  };
  if (i < len && path[i] == '/') {
    while (i < len && path[i] == '/') i++;
    buf.p[out++] = '/';
    try_prefix();
  }
  while (i < len) {
    while (i < len && path[i] != '/') buf.p[out++] = path[i++];
    bool slashes = false;
    while (i < len && path[i] == '/') {
      i++;
      slashes = true;
    }
    if (slashes && i < len) buf.p[out++] = '/';
    try_prefix();
  }
  return best;
}

mapping_t *map_mapping(const mapping_t *m, const value_callback &f) {
  check_stack_room(1);  // before allocating: an overflow must not strand the copy
  mapping_t *r = copy_mapping(m);
  push_refed_mapping(r);  // freed by the unwinding if a callback raises
  for (uint32_t i = r->mask + 1; i-- > 0;) {
    for (mapping_node_t *n = r->table[i]; n; n = n->next) {
      push_svalue(&n->key);
      push_svalue(&n->value);
      const svalue *res = f(2);
      if (!res) break;  // the rest of this chain stays as it was
      assign_svalue(&n->value, res);
    }
  }
  return take_back_mapping();
}

mapping_t *filter_mapping(const mapping_t *m, const value_callback &f) {
  // Snapshot of (key, value, chain) triples: the callback may change or
  // free entries of `m`, which a walk of its chains would trip over.
  check_stack_room(2);
  array_t *snap = allocate_array_unchecked(m->count * 3);
  uint32_t j = 0;
  for (uint32_t i = m->mask + 1; i-- > 0;) {
    for (mapping_node_t *n = m->table[i]; n; n = n->next) {
      assign_svalue_no_free(&snap->item[j], &n->key);
      assign_svalue_no_free(&snap->item[j + 1], &n->value);
      snap->item[j + 2] = make_number(static_cast<int32_t>(i));
      j += 3;
    }
  }
  push_refed_array(snap);
  mapping_t *r = allocate_mapping(0);
  push_refed_mapping(r);
  bool skipping = false;
  int32_t skipped_chain = 0;
  for (uint32_t k = 0; k < j; k += 3) {
    int32_t chain = snap->item[k + 2].u.number;
    if (skipping && chain == skipped_chain) continue;
    skipping = false;
    push_svalue(&snap->item[k]);
    push_svalue(&snap->item[k + 1]);
    const svalue *res = f(2);
    if (!res) {
      skipping = true;
      skipped_chain = chain;
      continue;
    }
    if (is_number_zero(res)) continue;
    svalue *slot = find_for_insert(r, &snap->item[k], false);
    assign_svalue(slot, &snap->item[k + 1]);
  }
  take_back_mapping();
  pop_stack();  // the snapshot
  return r;
}

mapping_t *unique_mapping(array_t *a, const value_callback &key_of) {
  const uint32_t n = a->size;
  // Keys first (from the last element to the first); an element whose call
  // yields no value keeps the invalid marker and is left out.
  check_stack_room(2);
  array_t *keys = allocate_array_unchecked(n);
  for (uint32_t i = 0; i < n; i++) keys->item[i].type = T_INVALID;
  push_refed_array(keys);
  for (uint32_t i = n; i-- > 0;) {
    push_svalue(&a->item[i]);
    const svalue *r = key_of(1);
    if (r) {
      assign_svalue(&keys->item[i], r);
      if (keys->item[i].type == T_STRING) make_string_svalue_shared(&keys->item[i]);
    }
  }
  mapping_t *result = allocate_mapping(0);
  push_refed_mapping(result);
  // Count the members of each group (values are counts for now); only the
  // size error can be raised here, and the stack holds everything.  Each
  // element remembers its slot: nodes never move, and a key that equals
  // nothing (a NaN) could not be found again.
  struct slots_t {
    svalue **p;
    ~slots_t() { xfree(p); }
  } slots{static_cast<svalue **>(xalloc(sizeof(svalue *) * (n ? n : 1)))};
  for (uint32_t i = n; i-- > 0;) {
    svalue *k = &keys->item[i];
    slots.p[i] = nullptr;
    if (k->type == T_INVALID) continue;
    svalue *slot = find_for_insert(result, k, false);
    if (is_undefined(slot))
      *slot = make_number(1);
    else
      slot->u.number++;
    slots.p[i] = slot;
  }
  // Turn each count into its array and fill it, last element first.  The
  // spare word of the value counts the members placed so far.
  for (uint32_t i = n; i-- > 0;) {
    svalue *slot = slots.p[i];
    if (!slot) continue;
    if (slot->type == T_INT) {
      int32_t members = slot->u.number;
      slot->type = T_ARRAY;
      slot->subtype = 0;
      slot->u.arr = allocate_array_unchecked(static_cast<uint32_t>(members));
      slot->extra = 0;
    }
    assign_svalue_no_free(&slot->u.arr->item[slot->extra++], &a->item[i]);  // over a 0
  }
  for_each_mapping_node(result, [](mapping_node_t *node) { node->value.extra = 0; });
  take_back_mapping();
  pop_stack();  // the keys
  return result;
}

void gc_mapping(mapping_t *m) {
  for (uint32_t i = m->mask + 1; i-- > 0;) {
    mapping_node_t **link = &m->table[i];
    while (mapping_node_t *n = *link) {
      if (is_destructed_object(&n->key))
        mapping_unlink_at(m, i, link);
      else
        link = &n->next;
    }
  }
}
