// present.h — finding an object by name (its `id` apply) or by identity
// near the current object or in a given container.
//
// Both may call Marl code (id) and raise error().
#pragma once

struct object_t;
struct svalue;

// `v` an object or a string.  With `env` null the search is "near the
// current object": what it carries and what lies beside it (for a name,
// also its environment itself); with `env` given, only `env`'s inventory.
// A destructed `env` gives null.
object_t *object_present(const svalue *v, object_t *env);

// Walks the inventory list from `first`, asking each object id(text); the
// first object that says yes is the result.  A name ending in a space and a
// number N ("torch 2") asks for the N-th such object.  An object destructed
// by its id ends the search with null.  Hidden objects are asked too.
object_t *object_present2(const char *name, object_t *first);
