// object_efuns.cpp — efuns on the object record itself.
#include "efuns/efun.h"
#include "objects/life.h"
#include "objects/object.h"
#include "values/stack.h"

// set_reset(object ob, [int n]): the next reset of `ob` by the usual rule, or
// in `n` seconds.  No result.
EFUN(set_reset) {
  svalue *arg = sp - st_num_arg + 1;
  if (st_num_arg >= 2)
    set_next_reset_in(arg[0].u.ob, arg[1].u.number);
  else
    set_next_reset(arg[0].u.ob);
  pop_n_elems(st_num_arg);
}

// reload_object(object ob): back to the state of a fresh load.  The object
// stays on the stack (and so referenced) while create() runs.  No result.
EFUN(reload_object) {
  reload_object(sp->u.ob);
  pop_stack();
}
