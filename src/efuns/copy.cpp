// copy.cpp — the copy efun: a deep copy of arrays, classes and mappings.
//
// Arrays and classes get new records of the same kind, element by element;
// mappings get a new mapping with the same keys (referenced, not copied) and
// copied values, inserted in traversal order.  Everything else is shared.
// A substructure reached twice is copied twice.
//
// The copy is checked before anything is built: nesting deeper than
// MAX_COPY_DEPTH and a mapping over the size limit raise at once, so the
// copying itself never raises and never leaves half-built records behind.
// Both walks recurse at most MAX_COPY_DEPTH deep.
#include <cstdint>

#include "driver/config.h"
#include "efuns/efun.h"
#include "efuns/efun_args.h"
#include "interpreter/error.h"
#include "values/array.h"
#include "values/class.h"
#include "values/mapping.h"
#include "values/stack.h"

using namespace efun_args;

namespace {

constexpr int MAX_COPY_DEPTH = 25;

// `depth` is the nesting level of the container `v` (the argument's own
// container is level 1).
void check_copyable(const svalue *v, int depth) {
  switch (v->type) {
    case T_ARRAY:
    case T_CLASS:
    case T_MAPPING: break;
    default: return;
  }
  if (depth > MAX_COPY_DEPTH)
    error("Mappings, arrays and/or classes nested too deep (%d) for copy()\n", MAX_COPY_DEPTH);
  if (v->type == T_ARRAY) {
    const array_t *a = v->u.arr;
    for (uint32_t i = 0; i < a->size; i++) check_copyable(&a->item[i], depth + 1);
  } else if (v->type == T_CLASS) {
    const class_t *c = v->u.cls;
    for (uint32_t i = 0; i < c->size; i++) check_copyable(&c->item[i], depth + 1);
  } else {
    const mapping_t *m = v->u.map;
    const int32_t max = config_int[CFG_MAX_MAPPING_SIZE];
    if (static_cast<int64_t>(m->count) > max) error("Mapping exceeded maximum allowed size of %d.\n", max);
    for_each_mapping_node(m, [depth](const mapping_node_t *n) { check_copyable(&n->value, depth + 1); });
  }
}

// Copies `src` into the empty slot `dst`.  Never raises once check_copyable
// has passed.
void deep_copy(svalue *dst, const svalue *src) {
  switch (src->type) {
    case T_ARRAY: {
      const array_t *a = src->u.arr;
      if (a->size == 0) break;  // the empty array is shared
      // The source already fits the array limit (or is a driver record
      // that another limit bounds): no check, no error.
      array_t *c = allocate_array_unchecked(a->size);
      for (uint32_t i = 0; i < a->size; i++) deep_copy(&c->item[i], &a->item[i]);
      *dst = svalue{};
      dst->type = T_ARRAY;
      dst->u.arr = c;
      return;
    }
    case T_CLASS: {
      const class_t *k = src->u.cls;
      class_t *c = allocate_class_by_size(k->size);
      for (uint32_t i = 0; i < k->size; i++) deep_copy(&c->item[i], &k->item[i]);
      *dst = svalue{};
      dst->type = T_CLASS;
      dst->u.cls = c;
      return;
    }
    case T_MAPPING: {
      const mapping_t *m = src->u.map;
      mapping_t *c = allocate_mapping(m->count);
      for_each_mapping_node(m, [c](const mapping_node_t *n) {
        svalue key = n->key;  // the new node takes its own reference
        svalue *slot = find_for_insert(c, &key, false);
        deep_copy(slot, &n->value);  // the slot holds the undefined zero
      });
      *dst = svalue{};
      dst->type = T_MAPPING;
      dst->u.map = c;
      return;
    }
    default: break;
  }
  assign_svalue_no_free(dst, src);
}

}  // namespace

EFUN(copy) {
  check_copyable(sp, 1);
  svalue result;
  deep_copy(&result, sp);
  put_refed(sp, result);
}
