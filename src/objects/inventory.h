// inventory.h — reading the containment tree: inventory lists for the
// efuns, and copies of an inventory for walks that call Marl code.
#pragma once

struct object_t;
struct array_t;

// Pushes onto the value stack an array of the objects in `env`'s inventory,
// in list order, each with a reference, and returns it.  The stack holds the
// array, so an error during the walk that follows releases it; the caller
// pops it when done.  Never raises but for a stack overflow.
array_t *push_inventory_snapshot(object_t *env);

// The inventory of `ob` in list order (most recently arrived first).
// Hidden objects are left out unless `all_hidden`.  Refed; cut at the
// maximum array size.  Never raises.
array_t *all_inventory(object_t *ob, bool all_hidden);
// Depth first: each object of the inventory followed by its own deep
// inventory; `include_self` puts `ob` first.  A hidden object and
// everything inside it are left out unless `all_hidden`.  Refed; cut at
// the maximum array size.  Never raises.
array_t *deep_inventory(object_t *ob, bool include_self, bool all_hidden);
// True when `ob`'s inventory (`deep`: at any depth) holds a hidden object.
bool inventory_has_hidden(object_t *ob, bool deep);

// True when `list` (null: empty) holds the object `ob`.
bool array_holds_object(const array_t *list, const object_t *ob);
