// env_efuns.cpp — efuns that move objects and look at the containment
// tree: move_object, environment, the inventory efuns, present, set_light.
#include <cstdint>

#include "efuns/efun.h"
#include "efuns/efun_table.h"
#include "interpreter/bad_argument.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/env_calls.h"
#include "objects/inventory.h"
#include "objects/light.h"
#include "objects/move.h"
#include "objects/object.h"
#include "objects/object_value.h"
#include "objects/present.h"
#include "objects/visible.h"
#include "values/array.h"
#include "values/stack.h"

namespace {

svalue *efun_arg(int i) { return sp - st_num_arg + 1 + i; }

void replace_args_with_array(array_t *a) {
  pop_n_elems(st_num_arg);
  push_refed_array(a);
}

// A current object that may see hidden objects (asked of the master).
bool current_sees_hidden() { return current_object && valid_hide(current_object); }

// Hidden objects that object_visible() would show: the answer depends only
// on the current object, so it is asked once and the walk that uses it
// calls no Marl code.
bool hidden_visible_to_current() {
  if (!current_object) return false;
  if (current_object->flags & O_HIDDEN) return true;
  return valid_hide(current_object) != 0;
}

}  // namespace

// move_object(object|string dest): moves the current object.  No result.
EFUN(move_object) {
  svalue *arg = efun_arg(0);
  object_t *dest;
  if (arg->type == T_STRING) {
    dest = find_or_load_object(arg->u.string);
    if (!dest || object_is_destructed(dest) || !object_visible(dest))
      error("move_object failed: could not find destination\n");
  } else if (arg->type == T_OBJECT && !object_is_destructed(arg->u.ob)) {
    dest = arg->u.ob;
  } else {
    error("move_object failed: could not find destination\n");
  }
  if (!current_object || object_is_destructed(current_object))
    error("move_object(): can't move a destructed object\n");
  // The destination stays referenced on the stack during the init calls
  // when it came as an object; a loaded one is held by the object list.
  move_object(current_object, dest);
  pop_n_elems(st_num_arg);
}

// environment([object ob]): the environment of `ob` (default the current
// object), or 0.
EFUN(environment) {
  object_t *ob;
  if (st_num_arg == 0) {
    ob = current_object;
  } else {
    svalue *arg = efun_arg(0);
    ob = arg->type == T_OBJECT ? arg->u.ob : nullptr;
  }
  if (ob && object_is_destructed(ob)) error("environment() of destructed object.\n");
  replace_args_with_object(ob ? ob->super : nullptr);
}

// all_inventory([object ob]): the inventory in list order.
EFUN(all_inventory) {
  svalue *arg = efun_arg(0);
  if (arg->type != T_OBJECT || object_is_destructed(arg->u.ob)) {
    replace_args_with_array(null_array());
    return;
  }
  object_t *ob = arg->u.ob;
  bool all = inventory_has_hidden(ob, false) && current_sees_hidden();
  if (object_is_destructed(ob)) {  // the master's answer may have changed things
    replace_args_with_array(null_array());
    return;
  }
  replace_args_with_array(all_inventory(ob, all));
}

// deep_inventory(object ob): depth first, each object followed by what is
// inside it.
EFUN(deep_inventory) {
  svalue *arg = efun_arg(0);
  if (arg->type != T_OBJECT || object_is_destructed(arg->u.ob)) {
    replace_args_with_array(null_array());
    return;
  }
  object_t *ob = arg->u.ob;
  bool all = inventory_has_hidden(ob, true) && current_sees_hidden();
  if (object_is_destructed(ob)) {
    replace_args_with_array(null_array());
    return;
  }
  replace_args_with_array(deep_inventory(ob, false, all));
}

// first_inventory([object|string ob]): the first object inside `ob` that
// the current object may see, or 0.
EFUN(first_inventory) {
  svalue *arg = efun_arg(0);
  object_t *ob = nullptr;
  if (arg->type == T_STRING) {
    ob = find_or_load_object(arg->u.string);
    if (!ob || object_is_destructed(ob) || !object_visible(ob)) bad_arg(1, EF_first_inventory);
  } else if (arg->type == T_OBJECT && !object_is_destructed(arg->u.ob)) {
    ob = arg->u.ob;
  }
  if (!ob) {
    replace_args_with_object(nullptr);
    return;
  }
  bool hidden_ok = inventory_has_hidden(ob, false) && hidden_visible_to_current();
  object_t *found = nullptr;
  if (!object_is_destructed(ob))
    for (object_t *o = ob->contains; o; o = o->next_inv)
      if (!(o->flags & O_HIDDEN) || hidden_ok) {
        found = o;
        break;
      }
  replace_args_with_object(found);
}

// next_inventory([object ob]): the next object after `ob` in its
// environment that the current object may see, or 0.
EFUN(next_inventory) {
  svalue *arg = efun_arg(0);
  if (arg->type != T_OBJECT || object_is_destructed(arg->u.ob)) {
    replace_args_with_object(nullptr);
    return;
  }
  object_t *ob = arg->u.ob;
  bool any_hidden = false;
  for (object_t *o = ob->next_inv; o; o = o->next_inv)
    if (o->flags & O_HIDDEN) any_hidden = true;
  bool hidden_ok = any_hidden && hidden_visible_to_current();
  object_t *found = nullptr;
  if (!object_is_destructed(ob))
    for (object_t *o = ob->next_inv; o; o = o->next_inv)
      if (!(o->flags & O_HIDDEN) || hidden_ok) {
        found = o;
        break;
      }
  replace_args_with_object(found);
}

// present(string|object v, [object env]).
EFUN(present) {
  object_t *env = nullptr;
  if (st_num_arg > 1) {
    svalue *where = efun_arg(1);
    if (where->type != T_OBJECT) bad_arg(2, EF_present);
    env = where->u.ob;
  }
  replace_args_with_object(object_present(efun_arg(0), env));
}

// set_light(int n): adds light to the current object; the light of its
// outermost environment (or of itself when it has none).
EFUN(set_light) {
  int32_t n = sp->u.number;
  pop_stack();
  object_t *ob = current_object;
  if (!ob || object_is_destructed(ob)) {
    push_number(0);
    return;
  }
  add_light(ob, n);
  while (ob->super) ob = ob->super;
  push_number(ob->total_light);
}
