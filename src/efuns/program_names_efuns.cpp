// program_names_efuns.cpp — functions() and variables(): the names (and
// with a flag the types) of an object's functions and variable slots.
#include <string>

#include "compiler/program.h"
#include "compiler/string_ids.h"
#include "compiler/type_word.h"
#include "efuns/efun.h"
#include "objects/object.h"
#include "values/array.h"
#include "values/outbuf.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

void set_string(svalue *v, const char *s) {
  v->type = T_STRING;
  v->subtype = STRING_SHARED;
  v->u.string = make_shared_string(s ? s : "");
}

void set_type_name(svalue *v, const program_t *p, uint16_t type) {
  outbuffer_t out;
  outbuf_zero(&out);
  append_type_name(&out, p, type);
  set_string(v, out.buffer ? out.buffer : "");
  outbuf_free(&out);
}

void set_array(svalue *v, array_t *a) {
  v->type = T_ARRAY;
  v->subtype = 0;
  v->u.arr = a;
}

// The program that declares variable slot `slot` of p, and the slot's index
// among that program's own variables.
const program_t *variable_owner(const program_t *p, int slot, int *own) {
  while (p && p->num_inherits) {
    const inherit_t *inh = program_inherits(p);
    const inherit_t &last = inh[p->num_inherits - 1];
    const program_t *lp = inherit_program(&last);
    int end = last.variable_index_offset + (lp ? lp->num_variables_total : 0);
    if (slot >= end) {
      slot -= end;
      break;
    }
    int j = p->num_inherits - 1;
    while (j > 0 && inh[j].variable_index_offset > slot) j--;
    slot -= inh[j].variable_index_offset;
    p = inherit_program(&inh[j]);
  }
  *own = slot;
  return p && slot >= 0 && slot < p->num_variables ? p : nullptr;
}

}  // namespace

// functions(object ob, int flag): one element per runtime function except a
// trailing #global_init#: the name, or with a flag ({ name, argument count,
// return type, the argument types or 0 each }).
EFUN(functions) {
  int flag = sp->u.number;
  const program_t *p = (sp - 1)->u.ob->prog;
  pop_stack();
  pop_stack();
  int n = p ? p->num_runtime_functions : 0;
  if (n && p->num_compiler_functions) {
    const char *last = compiler_function_name(p, p->num_compiler_functions - 1);
    if (last && last[0] == '#') n--;
  }
  push_refed_array(allocate_array(n));
  array_t *a = sp->u.arr;
  for (int i = 0; i < n; i++) {
    const program_t *d;
    int di;
    if (!resolve_function(p, i, &d, &di)) continue;
    const runtime_function_t &rf = program_runtime_functions(d)[di];
    const compiler_function_t &cf = program_compiler_functions(d)[rf.def.f_index];
    const char *name = string_of_id(cf.name);
    if (!flag) {
      set_string(&a->item[i], name);
      continue;
    }
    int nargs = rf.def.num_arg;
    array_t *e = allocate_array(nargs + 3);
    set_array(&a->item[i], e);
    set_string(&e->item[0], name);
    e->item[1] = make_number(nargs);
    set_type_name(&e->item[2], d, cf.type);
    const int16_t *starts = program_argument_type_start(d);
    int start = starts ? starts[rf.def.f_index] : -1;
    for (int k = 0; k < nargs; k++) {
      if (start >= 0)
        set_type_name(&e->item[3 + k], d, program_argument_types(d)[start + k]);
      else
        e->item[3 + k] = const0;
    }
  }
}

// variables(object ob, int flag): one element per variable slot: the name,
// or with a flag ({ name, type with its modifiers }).
EFUN(variables) {
  int flag = sp->u.number;
  const program_t *p = (sp - 1)->u.ob->prog;
  pop_stack();
  pop_stack();
  int n = p ? p->num_variables_total : 0;
  push_refed_array(allocate_array(n));
  array_t *a = sp->u.arr;
  for (int i = 0; i < n; i++) {
    int own;
    const program_t *q = variable_owner(p, i, &own);
    if (!q) continue;
    const char *name = program_variable_name(q, own);
    if (!flag) {
      set_string(&a->item[i], name);
      continue;
    }
    array_t *e = allocate_array(2);
    set_array(&a->item[i], e);
    set_string(&e->item[0], name);
    set_type_name(&e->item[1], q, program_variable_types(q)[own]);
  }
}
