// funptr_efuns.cpp — evaluate, bind, function_owner and functionp.
#include "driver/xalloc.h"
#include "efuns/efun.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "interpreter/funptr.h"
#include "objects/object.h"
#include "values/array.h"
#include "values/stack.h"

namespace {

void push_object_or_zero(object_t *ob) {
  if (ob && !object_is_destructed(ob))
    push_object(ob);
  else
    push_number(0);
}

// A copy of `f` owned by `ob`, with its own references.
funptr_t *copy_funp(const funptr_t *f, object_t *ob) {
  auto *c = static_cast<funptr_t *>(xalloc(sizeof(funptr_t)));
  *c = *f;
  c->ref = 1;
  c->owner = ob;
  ob->ref++;
  if (c->args) c->args->ref++;
  if ((c->kind & FUNP_KIND_MASK) == FUNP_FUNCTIONAL) reference_prog_funp(c->prog);
  return c;
}

}  // namespace

// evaluate(mixed f, ...): f itself when it is not a function; the undefined
// value when the current object is destructed; else f's result.
EFUN(evaluate) {
  int n = st_num_arg;
  svalue *f = sp - n + 1;
  if (f->type != T_FUNCTION) {
    pop_n_elems(n - 1);
    return;
  }
  if (!current_object || object_is_destructed(current_object)) {
    pop_n_elems(n);
    push_undefined();
    return;
  }
  svalue *ret = call_function_pointer(f->u.fp, n - 1);
  // Only f is left; the result takes its place.
  free_svalue(sp);
  assign_svalue_no_free(sp, ret);
}

// bind(function f, object ob): f owned by ob.
EFUN(bind) {
  funptr_t *f = sp[-1].u.fp;
  object_t *ob = sp->u.ob;
  if (ob == f->owner) {
    pop_stack();
    return;
  }
  if ((f->kind & FUNP_KIND_MASK) == (FUNP_LOCAL & FUNP_KIND_MASK))
    error("Illegal to rebind a pointer to a local function.\n");
  if (f->kind & FUNP_NOT_BINDABLE)
    error("Illegal to rebind a functional that references globals or local functions.\n");
  push_object_or_zero(current_object);
  push_object_or_zero(f->owner);
  push_object(ob);
  svalue *ret = apply_master_ob("valid_bind", 3);
  if (ret != APPLY_NO_MASTER && (!ret || (ret->type == T_INT && ret->u.number == 0)))
    error("Master object denied permission to bind() function pointer.\n");
  funptr_t *copy = copy_funp(f, ob);
  pop_stack();  // ob
  free_svalue(sp);
  sp->type = T_FUNCTION;
  sp->subtype = 0;
  sp->u.fp = copy;
}

// function_owner(function f): the owner, or 0 when it is destructed.
EFUN(function_owner) {
  object_t *owner = function_owner_of(sp->u.fp);
  pop_stack();
  push_object_or_zero(owner);
}

// functionp(mixed x): 0 for anything but a function; for a function its
// kind, plus 16 with bound arguments, plus 32 when its owner is destructed.
EFUN(functionp) {
  int r = 0;
  if (sp->type == T_FUNCTION) {
    const funptr_t *f = sp->u.fp;
    r = f->kind;
    if (f->args) r += 16;
    if (object_is_destructed(f->owner)) r += 32;
  }
  pop_stack();
  push_number(r);
}
