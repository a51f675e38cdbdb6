// objlist.cpp — the list of all objects and the destructed list.
#include "objects/objlist.h"

#include "objects/object.h"

object_t *obj_list = nullptr;
object_t *obj_list_destruct = nullptr;

void add_to_obj_list(object_t *ob) {
  ob->next_all = obj_list;
  ob->prev_all = nullptr;
  if (obj_list) obj_list->prev_all = ob;
  obj_list = ob;
}

// The back link makes this constant time: destructing a whole world of
// clones must not walk the list once per object.
void remove_from_obj_list(object_t *ob) {
  if (ob->prev_all)
    ob->prev_all->next_all = ob->next_all;
  else if (obj_list == ob)
    obj_list = ob->next_all;
  else
    return;  // not on the list
  if (ob->next_all) ob->next_all->prev_all = ob->prev_all;
  ob->next_all = ob->prev_all = nullptr;
}

void add_to_destruct_list(object_t *ob) {
  ob->next_all = obj_list_destruct;
  ob->prev_all = nullptr;
  obj_list_destruct = ob;
}

void destruct2(object_t *ob) {
  // Slots are cleared before they are released, so a free that reaches back
  // into this record sees no stale value.
  for (uint32_t i = 0; i < ob->num_variables; i++) {
    svalue old = ob->variables[i];
    ob->variables[i] = const0u;
    free_svalue(&old);
  }
  free_object(ob, "destruct2");
}

void complete_destructions() {
  while (obj_list_destruct) {
    object_t *ob = obj_list_destruct;
    obj_list_destruct = ob->next_all;
    ob->next_all = nullptr;
    destruct2(ob);
  }
}
