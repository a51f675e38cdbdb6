// variable_efuns.cpp — store_variable and fetch_variable: the current
// object's variables by name.
//
// A name means the first variable of that name in the object's variable
// order (inherited programs' variables first, static ones included).  The
// program's names are shared strings, so a name without a shared copy names
// no variable and the search compares addresses.
#include <algorithm>

#include "compiler/program.h"
#include "efuns/efun.h"
#include "efuns/efun_args.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/object.h"
#include "values/stack.h"
#include "values/stralloc.h"

using namespace efun_args;

namespace {

// The slot of the current object's variable `name`; raises when there is
// none.
svalue *current_variable(const char *name) {
  object_t *ob = current_object;
  const char *shared = findstring(name);
  if (ob && ob->prog && shared) {
    const int n = std::min<int>(ob->prog->num_variables_total, static_cast<int>(ob->num_variables));
    for (int i = 0; i < n; i++)
      if (variable_name(ob->prog, i) == shared) return &ob->variables[i];
  }
  error("No variable named '%s'!\n", name);
}

}  // namespace

EFUN(store_variable) {
  svalue *slot = current_variable(sp[-1].u.const_string);
  assign_svalue(slot, sp);
  pop_2_elems();  // no result
}

EFUN(fetch_variable) {
  svalue *slot = current_variable(sp->u.const_string);
  clear_if_destructed(slot);  // a destructed object reads as 0, here as anywhere
  svalue v;
  assign_svalue_no_free(&v, slot);
  put_refed(sp, v);
}
