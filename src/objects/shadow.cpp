// shadow.cpp — shadows: an object placed over another receives the calls
// made to it (interpreter/call.cpp follows the links), and the efuns that
// make, query and remove them.  The links hold no references.
#include <cstring>

#include "compiler/program.h"
#include "compiler/type_word.h"
#include "efuns/efun.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/master.h"
#include "objects/object.h"
#include "objects/object_value.h"
#include "objects/pending_refs.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

// The first function of `shadow`'s program that is nomask in `target`'s
// program, or null.
const char *nomask_clash(const program_t *shadow, const program_t *target) {
  for (int i = 0; i < shadow->num_runtime_functions; i++) {
    const char *name = function_name(shadow, i);
    if (!name || name[0] == '#') continue;
    const program_t *def;
    int di;
    if (!resolve_function(shadow, i, &def, &di) || (program_function_flags(def)[di] & FUNC_UNDEFINED)) continue;
    char *shared = findstring(name);
    if (!shared) continue;
    for (int j = 0; j < target->num_runtime_functions; j++) {
      if (function_name(target, j) != shared) continue;
      if (program_function_flags(target)[j] & DECL_NOMASK) return name;
      break;
    }
  }
  return nullptr;
}

// Raises for every shadow that may not be; then asks the master.
bool validate_shadowing(object_t *target) {
  object_t *shadow = current_object;
  if (object_shadowing(shadow)) error("shadow: Already shadowing.\n");
  if (object_shadowed(shadow)) error("shadow: Can't shadow when shadowed.\n");
  if (shadow->super) error("shadow: The shadow must not reside inside another object.\n");
  if (target == master_ob) error("shadow: cannot shadow the master object.\n");
  if (object_shadowing(target)) error("shadow: Can't shadow a shadow.\n");
  if (shadow->flags & O_SWAPPED) load_ob_from_swap(shadow);
  if (target->flags & O_SWAPPED) load_ob_from_swap(target);
  if (const char *name = nomask_clash(shadow->prog, target->prog))
    error("Illegal to shadow 'nomask' function \"%s\".\n", name);
  bool allowed = master_valid_shadow(target);
  return allowed && !object_is_destructed(target);
}

}  // namespace

// shadow(object ob, int flag = 1).
EFUN(shadow) {
  object_t *target = sp[-1].u.ob;
  int flag = sp->u.number;
  pop_stack();
  if (!flag) {
    put_object(sp, object_shadowed(target));
    return;
  }
  object_t *shadow = current_object;
  if (!shadow || object_is_destructed(shadow)) {
    put_object(sp, nullptr);
    return;
  }
  if (target == shadow) error("shadow: Can't shadow self\n");
  if (!validate_shadowing(target) || object_is_destructed(shadow)) {
    put_object(sp, nullptr);
    return;
  }
  while (object_t *above = object_shadowed(target)) target = above;
  object_ext(shadow)->shadowing = target;
  object_ext(target)->shadowed = shadow;
  put_object(sp, target);
}

EFUN(query_shadowing) { put_object(sp, object_shadowing(sp->u.ob)); }

// remove_shadow(object ob = this_object()): 1 when ob was a shadow.
EFUN(remove_shadow) {
  object_t *ob = st_num_arg ? sp->u.ob : current_object;
  int r = 0;
  if (ob && !object_is_destructed(ob) && object_shadowing(ob)) {
    unlink_shadow(ob);
    r = 1;
  }
  if (st_num_arg)
    pop_stack();
  push_number(r);
}
