// load_efuns.cpp — the efuns of loading, cloning and destruction, object
// names, the lists of objects and of inherited programs.
#include <cstring>

#include "compiler/program.h"
#include "driver/config.h"
#include "efuns/efun.h"
#include "interpreter/call.h"
#include "interpreter/frame.h"
#include "interpreter/funptr.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/object_value.h"
#include "objects/objlist.h"
#include "objects/pending_refs.h"
#include "objects/simulate.h"
#include "objects/visible.h"
#include "values/array.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

void put_array(svalue *at, array_t *a) {
  free_svalue(at);
  at->type = T_ARRAY;
  at->subtype = 0;
  at->u.arr = a;
}

// "/" + name as a new malloc'd string.
char *slashed_name(const char *name) {
  size_t len = std::strlen(name);
  char *s = int_new_string(len + 1);
  s[0] = '/';
  std::memcpy(s + 1, name, len + 1);
  return s;
}

// Hidden objects are shown only when valid_hide(current object) admits
// them; it is asked once, when the first hidden object is met.
struct hidden_filter {
  int answer = -1;
  bool shows(object_t *ob) {
    if (!(ob->flags & O_HIDDEN)) return true;
    if (answer < 0) answer = valid_hide(current_object);
    return answer != 0;
  }
};

// The programs `prog` inherits, breadth first, repeats included, at most
// `limit` of them; `deep` false stops after the first level.
array_t *inherit_names(const program_t *prog, bool deep, int limit) {
  const program_t *queue[256];
  int n = 0;
  for (int i = 0; i < prog->num_inherits && n < limit; i++) {
    const program_t *p = inherit_program(&program_inherits(prog)[i]);
    if (p) queue[n++] = p;
  }
  for (int head = 0; deep && head < n && n < limit; head++) {
    const program_t *q = queue[head];
    for (int i = 0; i < q->num_inherits && n < limit; i++) {
      const program_t *p = inherit_program(&program_inherits(q)[i]);
      if (p) queue[n++] = p;
    }
  }
  array_t *a = allocate_array(n);
  for (int i = 0; i < n; i++) {
    const char *name = program_name(queue[i]);
    size_t len = std::strlen(name);
    if (len > 2 && std::strcmp(name + len - 2, ".c") == 0) len -= 2;
    char *s = int_new_string(len + 1);
    s[0] = '/';
    std::memcpy(s + 1, name, len);
    s[len + 1] = '\0';
    a->item[i].type = T_STRING;
    a->item[i].subtype = STRING_MALLOC;
    a->item[i].u.string = s;
  }
  return a;
}

// 1 when `target` is in the inherit tree of `prog` as that very program, 2
// when a program of the same name but another one is met first.
int inherits_program(const program_t *prog, const program_t *target, int depth) {
  if (depth > 255) return 0;
  const char *tname = program_name(target);
  for (int i = 0; i < prog->num_inherits; i++) {
    const program_t *p = inherit_program(&program_inherits(prog)[i]);
    if (!p) continue;
    if (p == target) return 1;
    if (std::strcmp(program_name(p), tname) == 0) return 2;
    if (inherits_program(p, target, depth + 1)) return 1;
  }
  return 0;
}

}  // namespace

// find_object(string name, int load = 0); load_object(name) is the same
// instruction with load 1.
EFUN(find_object) {
  bool load = st_num_arg > 1 && sp->u.number != 0;
  if (st_num_arg > 1) pop_stack();
  object_t *ob = load ? find_object(sp->u.string) : find_object2(sp->u.string);
  if (ob && !object_visible(ob)) ob = nullptr;
  put_object(sp, ob);
}

// clone_object(string name, ...): the extra arguments go to create().
EFUN(clone_object) {
  svalue *name = sp - st_num_arg + 1;
  object_t *ob = clone_object(name->u.string, st_num_arg - 1);
  put_object(sp, ob);
}

EFUN(destruct) {
  destruct_object(sp->u.ob);
  pop_stack();
}

EFUN(file_name) {
  char *s = slashed_name(sp->u.ob->name);
  free_svalue(sp);
  sp->type = T_STRING;
  sp->subtype = STRING_MALLOC;
  sp->u.string = s;
}

EFUN(clonep) {
  int r = sp->type == T_OBJECT && !object_is_destructed(sp->u.ob) && (sp->u.ob->flags & O_CLONE);
  free_svalue(sp);
  *sp = const0;
  sp->u.number = r ? 1 : 0;
}

EFUN(virtualp) {
  int r = (sp->u.ob->flags & O_VIRTUAL) ? 1 : 0;
  free_svalue(sp);
  *sp = const0;
  sp->u.number = r;
}

// children(string name): the blueprint and every clone of it.
EFUN(children) {
  char name[MAX_LOOKUP_NAME];
  if (strip_name(sp->u.string, name, sizeof name) != STRIP_OK) {
    put_array(sp, null_array());
    return;
  }
  size_t len = std::strlen(name);
  hidden_filter hidden;
  int n = 0;
  auto matches = [&](object_t *ob) {
    return std::strncmp(ob->name, name, len) == 0 && (ob->name[len] == '\0' || ob->name[len] == '#');
  };
  for (object_t *ob = obj_list; ob; ob = ob->next_all)
    if (matches(ob) && hidden.shows(ob)) n++;
  if (n > max_array_size) n = max_array_size;
  array_t *a = allocate_array(n);
  int k = 0;
  for (object_t *ob = obj_list; ob && k < n; ob = ob->next_all)
    if (matches(ob) && hidden.shows(ob)) put_object(&a->item[k++], ob);
  put_array(sp, a);
}

// objects([string | function filter], [object in]): every live object,
// newest first, or those the filter keeps.
EFUN(objects) {
  svalue *args = sp - st_num_arg + 1;
  hidden_filter hidden;
  int n = 0;
  for (object_t *ob = obj_list; ob; ob = ob->next_all)
    if (hidden.shows(ob)) n++;
  if (n > max_array_size) n = max_array_size;
  array_t *all = allocate_array(n);
  int k = 0;
  for (object_t *ob = obj_list; ob && k < n; ob = ob->next_all)
    if (hidden.shows(ob)) put_object(&all->item[k++], ob);
  push_refed_array(all);  // held on the stack while filters run
  if (st_num_arg == 0 || (args[0].type != T_STRING && args[0].type != T_FUNCTION)) {
    svalue result = *sp--;
    pop_n_elems(st_num_arg);
    *++sp = result;
    return;
  }
  object_t *in = (st_num_arg > 1 && args[1].type == T_OBJECT) ? args[1].u.ob : current_object;
  int kept = 0;
  for (int i = 0; i < k; i++) {
    svalue *item = &all->item[i];
    if (item->type != T_OBJECT || object_is_destructed(item->u.ob)) {
      free_svalue(item);
      *item = const0;
      continue;
    }
    push_object(item->u.ob);
    svalue *ret;
    if (args[0].type == T_FUNCTION) {
      ret = call_function_pointer(args[0].u.fp, 1);
    } else {
      if (!in || object_is_destructed(in)) {
        ret = nullptr;
        pop_stack();
      } else {
        ret = apply(args[0].u.string, in, 1, ORIGIN_EFUN);
      }
      if (!ret) {  // no such function: no list at all
        pop_n_elems(st_num_arg + 1);
        push_number(0);
        return;
      }
    }
    if (ret->type == T_INT && ret->u.number == 0) {
      free_svalue(item);
      *item = const0;
    } else {
      kept++;
    }
  }
  array_t *result = allocate_array(kept);
  int j = 0;
  for (int i = 0; i < k && j < kept; i++)
    if (all->item[i].type == T_OBJECT && !object_is_destructed(all->item[i].u.ob))
      put_object(&result->item[j++], all->item[i].u.ob);
  pop_n_elems(st_num_arg + 1);
  push_refed_array(result);
}

// inherits(string file, object ob): 1 when ob's program inherits the
// loaded object's program, 2 when it inherits an older program of that name.
EFUN(inherits) {
  object_t *ob = sp->u.ob;
  object_t *base = find_object2(sp[-1].u.string);
  int r = 0;
  if (base && base->prog && !(base->flags & O_SWAPPED)) {
    if (ob->flags & O_SWAPPED) load_ob_from_swap(ob);
    if (ob->prog) r = inherits_program(ob->prog, base->prog, 0);
  }
  pop_2_elems();
  push_number(r);
}

// shallow_inherit_list(object ob) (also inherit_list): the programs ob's
// program inherits directly.
EFUN(shallow_inherit_list) {
  object_t *ob = sp->u.ob;
  array_t *a = (ob->flags & O_SWAPPED) || !ob->prog ? null_array() : inherit_names(ob->prog, false, 256);
  put_array(sp, a);
}

// deep_inherit_list(object ob): every program in the inherit tree, breadth
// first, at most 255.
EFUN(deep_inherit_list) {
  object_t *ob = sp->u.ob;
  array_t *a = (ob->flags & O_SWAPPED) || !ob->prog ? null_array() : inherit_names(ob->prog, true, 255);
  put_array(sp, a);
}
