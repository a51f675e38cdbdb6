// inventory.cpp — inventory lists and inventory copies.
#include "objects/inventory.h"

#include "driver/config.h"
#include "objects/object.h"
#include "values/array.h"
#include "values/stack.h"

namespace {

// The next object of a depth-first walk below `root`, descending into
// `cur` when `descend` allows.  The tree is walked through its own links,
// so the depth of nesting costs no stack.
object_t *next_in_walk(object_t *cur, object_t *root, bool descend) {
  if (descend && cur->contains) return cur->contains;
  // Climbs until an ancestor has a next sibling. Stopping at `root` keeps the walk out of the
  // root's own siblings. If root holds A and B, and A holds C, then C has no sibling, so the climb
  // to A yields B; from B it reaches `root` and returns null.
  while (cur && cur != root) {
    if (cur->next_inv) return cur->next_inv;
    cur = cur->super;
  }
  return nullptr;
}

void store_object(array_t *a, uint32_t i, object_t *ob) {
  // Each slot owns one reference, which the array gives back when it is freed.
  ob->ref++;
  a->item[i].type = T_OBJECT;
  a->item[i].subtype = 0;
  a->item[i].u.ob = ob;
}

// A zero or negative limit becomes 0, since a plain cast would turn a negative one into a huge
// cap.
uint32_t array_cap() { return max_array_size > 0 ? static_cast<uint32_t>(max_array_size) : 0; }

}  // namespace

array_t *push_inventory_snapshot(object_t *env) {
  uint32_t n = 0;
  for (object_t *o = env->contains; o; o = o->next_inv) n++;
  // Not cut at array_cap(), so a walk over the copy misses no object.
  array_t *a = allocate_array_unchecked(n);
  uint32_t i = 0;
  for (object_t *o = env->contains; o && i < n; o = o->next_inv) store_object(a, i++, o);
  push_refed_array(a);
  return a;
}

array_t *all_inventory(object_t *ob, bool all_hidden) {
  uint32_t n = 0;
  for (object_t *o = ob->contains; o; o = o->next_inv)
    if (all_hidden || !(o->flags & O_HIDDEN)) n++;
  if (n > array_cap()) n = array_cap();
  array_t *a = allocate_array_unchecked(n);
  uint32_t i = 0;
  for (object_t *o = ob->contains; o && i < n; o = o->next_inv)
    if (all_hidden || !(o->flags & O_HIDDEN)) store_object(a, i++, o);
  return a;
}

array_t *deep_inventory(object_t *ob, bool include_self, bool all_hidden) {
  uint32_t n = include_self ? 1 : 0;
  for (object_t *o = ob->contains; o;) {
    bool seen = all_hidden || !(o->flags & O_HIDDEN);
    if (seen) n++;
    // Passing `seen` as `descend` skips the whole subtree of a hidden object. The filling loop
    // below must use the same test, or `n` would not match what it stores.
    o = next_in_walk(o, ob, seen);
  }
  if (n > array_cap()) n = array_cap();
  array_t *a = allocate_array_unchecked(n);
  uint32_t i = 0;
  if (include_self && i < n) store_object(a, i++, ob);
  for (object_t *o = ob->contains; o && i < n;) {
    bool seen = all_hidden || !(o->flags & O_HIDDEN);
    if (seen) store_object(a, i++, o);
    o = next_in_walk(o, ob, seen);
  }
  return a;
}

bool inventory_has_hidden(object_t *ob, bool deep) {
  // Descends through hidden and visible objects alike, stopping at the first hidden one.
  for (object_t *o = ob->contains; o; o = deep ? next_in_walk(o, ob, true) : o->next_inv)
    if (o->flags & O_HIDDEN) return true;
  return false;
}

bool array_holds_object(const array_t *list, const object_t *ob) {
  if (!list) return false;
  for (uint32_t i = 0; i < list->size; i++)
    if (list->item[i].type == T_OBJECT && list->item[i].u.ob == ob) return true;
  return false;
}
