// visible.cpp — valid_hide and object_visible.
#include "objects/visible.h"

#include "interpreter/frame.h"
#include "objects/object.h"
#include "objects/pending_refs.h"
#include "values/stack.h"

int valid_hide(object_t *ob) {
  if (!ob) return 0;
  push_object(ob);
  svalue *ret = apply_master_ob("valid_hide", 1);
  if (!ret) return 0;                  // the master has no valid_hide
  if (ret == APPLY_NO_MASTER) return 1;  // no master yet: nothing is refused
  return !(ret->type == T_INT && ret->u.number == 0);
}

int object_visible(object_t *ob) {
  if (!(ob->flags & O_HIDDEN)) return 1;
  if (!current_object) return 0;
  if (current_object->flags & O_HIDDEN) return 1;
  return valid_hide(current_object);
}
