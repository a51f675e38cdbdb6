// objlist.cpp — the list of all objects and the destructed list.
#include "objects/objlist.h"

#include "objects/object.h"

object_t *obj_list = nullptr;
object_t *obj_list_destruct = nullptr;

void add_to_obj_list(object_t *ob) {
  ob->next_all = obj_list;
  obj_list = ob;
}

void remove_from_obj_list(object_t *ob) {
  for (object_t **link = &obj_list; *link; link = &(*link)->next_all) {
    if (*link != ob) continue;
    *link = ob->next_all;
    ob->next_all = nullptr;
    return;
  }
}

void add_to_destruct_list(object_t *ob) {
  ob->next_all = obj_list_destruct;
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
