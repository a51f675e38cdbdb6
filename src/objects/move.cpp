// move.cpp — move_object with its init calls, and enable_commands.
#include "objects/move.h"

#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/env_calls.h"
#include "objects/inventory.h"
#include "objects/light.h"
#include "objects/object.h"
#include "objects/sentence.h"
#include "values/array.h"
#include "values/stack.h"

namespace {

bool is_living(const object_t *ob) { return (ob->flags & O_ENABLE_COMMANDS) != 0; }

// init() in `ob` with `giver` as this_player().
void call_init(object_t *ob, object_t *giver) {
  command_giver = giver;
  env_apply("init", ob, 0, ORIGIN_DRIVER);
}

void leave_environment(object_t *item) {
  object_t *old = item->super;
  remove_sent(old, item);
  remove_sent(item, old);
  add_light(old, -item->total_light);
  object_t **link = &old->contains;
  for (object_t *o = old->contains; o; o = o->next_inv) {
    if (o == item) continue;
    remove_sent(item, o);
    remove_sent(o, item);
  }
  while (*link && *link != item) link = &(*link)->next_inv;
  if (*link) *link = item->next_inv;
  item->next_inv = nullptr;
  item->super = nullptr;
}

}  // namespace

void move_object(object_t *item, object_t *dest) {
  object_t *saved_giver = command_giver;
  for (object_t *o = dest; o; o = o->super)
    if (o == item) error("Can't move object inside itself.\n");
  if (object_shadowing(item)) error("Can't move an object that is shadowing.\n");

  add_light(dest, item->total_light);
  if (item->super) leave_environment(item);
  item->next_inv = dest->contains;
  dest->contains = item;
  item->super = dest;

  if (is_living(item)) {
    call_init(dest, item);
    if (object_is_destructed(dest) || item->super != dest) {
      command_giver = saved_giver;
      return;
    }
  }

  // The others are taken from a copy of the inventory made before any of
  // their init calls: an init that moves objects about cannot lead the walk
  // into another room's inventory.  One that left the room meanwhile is
  // passed over.
  // Only the object the walk was about to reach (the one after the last
  // one met, read before its init calls) stops it by being destructed;
  // one further on that was destructed is simply gone.
  array_t *others = push_inventory_snapshot(dest);
  object_t *noted = nullptr;
  for (uint32_t i = 0; i < others->size; i++) {
    object_t *o = others->item[i].u.ob;
    if (o == item) continue;
    if (object_is_destructed(o)) {
      if (o == noted) error("An object was destructed at call of init()\n");
      continue;
    }
    if (o->super != dest) continue;
    noted = o->next_inv;
    if (is_living(o)) {
      call_init(item, o);
      if (item->super != dest) {
        pop_stack();
        command_giver = saved_giver;
        return;
      }
    }
    if (object_is_destructed(item)) error("The object to be moved was destructed at call of init()\n");
    if (is_living(item)) {
      call_init(o, item);
      if (item->super != dest) {
        pop_stack();
        command_giver = saved_giver;
        return;
      }
    }
  }
  pop_stack();

  if (object_is_destructed(dest)) error("The destination to move to was destructed at call of init()\n");
  if (is_living(dest)) call_init(item, dest);
  command_giver = saved_giver;
}

void enable_commands(int flag) {
  object_t *ob = current_object;
  if (!ob || object_is_destructed(ob)) return;
  if (flag) {
    ob->flags |= O_ENABLE_COMMANDS;
    command_giver = ob;
    return;
  }
  if (is_living(ob) && ob->super) {
    object_t *env = ob->super;
    remove_sent(ob, env);
    for (object_t *o = env->contains; o; o = o->next_inv)
      if (is_living(o)) remove_sent(ob, o);
  }
  ob->flags &= ~O_ENABLE_COMMANDS;
  command_giver = nullptr;
}
