// present.cpp — present() by name and by identity.
#include "objects/present.h"

#include <cstring>

#include "interpreter/frame.h"
#include "objects/env_calls.h"
#include "objects/inventory.h"
#include "objects/object.h"
#include "values/array.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

// Splits "name N" into the name and N.  Returns false (and leaves `name`
// whole) when the text does not end in a space followed by digits.  N is
// capped, since no inventory holds that many objects.
bool split_count(const char *text, size_t len, size_t *name_len, int64_t *count) {
  size_t i = len;
  while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') i--;
  if (i == len || i == 0 || text[i - 1] != ' ') return false;
  int64_t n = 0;
  for (size_t k = i; k < len; k++) {
    n = n * 10 + (text[k] - '0');
    if (n > 0x7fffffff) n = 0x7fffffff;
  }
  *name_len = i - 1;
  *count = n;
  return true;
}

}  // namespace

object_t *object_present2(const char *name, object_t *first) {
  if (!first) return nullptr;
  size_t len = std::strlen(name);
  size_t name_len = len;
  int64_t count = 1;
  split_count(name, len, &name_len, &count);
  if (count < 1) return nullptr;  // there is no 0th match
  int64_t skip = count - 1;

  // The text asked for and a copy of the list, both held by the stack.
  push_malloced_string(int_string_copy_n(name, name_len));
  svalue *text = sp;
  object_t *env = first->super;
  array_t *list;
  if (env) {
    list = push_inventory_snapshot(env);
  } else {  // a lone object outside any environment: it alone is asked
    list = allocate_array_unchecked(1);
    first->ref++;
    list->item[0].type = T_OBJECT;
    list->item[0].u.ob = first;
    push_refed_array(list);
  }
  // Start at `first`: the copy holds the whole inventory.
  uint32_t i = 0;
  while (i < list->size && list->item[i].u.ob != first) i++;

  object_t *found = nullptr;
  for (; i < list->size; i++) {
    object_t *ob = list->item[i].u.ob;
    if (object_is_destructed(ob) || ob->super != env) continue;  // left meanwhile
    push_svalue(text);
    svalue *ret = env_apply("id", ob, 1, ORIGIN_DRIVER);
    if (object_is_destructed(ob)) break;
    if (!apply_said_yes(ret)) continue;
    if (skip-- > 0) continue;
    found = ob;
    break;
  }
  pop_2_elems();
  return found;
}

object_t *object_present(const svalue *v, object_t *env) {
  bool specific = env != nullptr;
  if (!env) env = current_object;
  if (!env || object_is_destructed(env)) return nullptr;

  if (v->type == T_OBJECT) {
    object_t *ob = v->u.ob;
    if (object_is_destructed(ob)) return nullptr;
    if (specific) return ob->super == env ? ob : nullptr;
    if (ob->super == env) return ob;
    if (env->super && ob->super == env->super) return ob;
    return nullptr;
  }
  if (v->type != T_STRING) return nullptr;

  // The name is copied: an id() may free the value it came in.
  push_malloced_string(int_string_copy(v->u.string));
  const char *name = sp->u.string;
  object_t *found = object_present2(name, env->contains);
  if (found || specific || object_is_destructed(env) || !env->super) {
    pop_stack();
    return found;
  }
  object_t *outer = env->super;
  push_svalue(sp);
  svalue *ret = env_apply("id", outer, 1, ORIGIN_DRIVER);
  if (object_is_destructed(outer)) {
    pop_stack();
    return nullptr;
  }
  if (apply_said_yes(ret)) {
    pop_stack();
    return outer;
  }
  found = object_present2(name, outer->contains);
  pop_stack();
  return found;
}
