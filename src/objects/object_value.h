// object_value.h — object results of efuns.
//
// Neither helper raises.
#pragma once

#include "efuns/efun.h"
#include "objects/object.h"
#include "values/stack.h"
#include "values/svalue.h"

// Stores `ob` with a new reference into `at`, which holds nothing, or 0
// when `ob` is null or destructed.
inline void put_object_no_free(svalue *at, object_t *ob) {
  if (ob && !object_is_destructed(ob)) {
    at->type = T_OBJECT;
    at->subtype = 0;
    at->u.ob = ob;
    ob->ref++;
  } else {
    *at = const0;
  }
}

// The same into a slot whose old value is released first.
inline void put_object(svalue *at, object_t *ob) {
  free_svalue(at);
  put_object_no_free(at, ob);
}

// Replaces the running efun's st_num_arg arguments with `ob` (or 0 for
// null).  The result's reference is taken before the arguments, which may
// hold the only other one, are released.
inline void replace_args_with_object(object_t *ob) {
  if (ob) ob->ref++;
  pop_n_elems(st_num_arg);
  if (ob) {
    push_object(ob);
    ob->ref--;
  } else {
    push_number(0);
  }
}
