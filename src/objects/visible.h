// visible.h — who may see hidden objects (O_HIDDEN).
//
// The master object decides through its valid_hide apply.  Both calls may
// run Marl code in the master and so may raise error().
#pragma once

struct object_t;

// 0 for a null object; otherwise asks the master's valid_hide(ob): 1 unless
// the answer is the number 0 or there is no such function.  Without a
// master, 1.
int valid_hide(object_t *ob);
// 1 when `ob` is not hidden.  A hidden object is visible to a current object
// that is hidden itself, or that valid_hide admits; with no current object,
// it is not.
int object_visible(object_t *ob);
