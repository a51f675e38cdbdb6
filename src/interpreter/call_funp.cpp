// call_funp.cpp — calling through function values, and the efun callback
// convention built on it.
#include <cstring>

#include "compiler/program.h"
#include "efuns/efun.h"
#include "efuns/efun_dispatch.h"
#include "interpreter/bad_argument.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/error_context.h"
#include "interpreter/frame.h"
#include "interpreter/funptr.h"
#include "interpreter/instrs.h"
#include "interpreter/interpret.h"
#include "interpreter/simul_efun.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/otable.h"
#include "objects/pending_refs.h"
#include "objects/visible.h"
#include "values/array.h"
#include "values/stack.h"

namespace {

// The fake frame runs "in" a program without code whose only instruction
// is a return: a trace shows it as a compiled program, and nothing can
// execute from it.
program_t fake_program{};
const unsigned char fake_code[] = {F_RETURN};

// Puts `k` values (copies of `vals`) below the `n` values on top of the
// stack.  With `zero_destructed`, destructed objects among them become 0.
void insert_below(int n, const svalue *vals, int k, bool zero_destructed) {
  check_stack_room(k);
  svalue *first = sp - n + 1;
  std::memmove(static_cast<void *>(first + k), first, sizeof(svalue) * static_cast<size_t>(n));
  for (int i = 0; i < k; i++) {
    const svalue *v = &vals[i];
    if (zero_destructed && v->type == T_OBJECT && object_is_destructed(v->u.ob))
      first[i] = const0;
    else
      assign_svalue_no_free(&first[i], v);
  }
  sp += k;
}

// Inserts the bound arguments; returns the new argument count.
int insert_bound(const funptr_t *f, int n, bool zero_destructed) {
  if (!f->args) return n;
  int k = static_cast<int>(f->args->size);
  insert_below(n, f->args->item, k, zero_destructed);
  return n + k;
}

void run_functional(funptr_t *f, int n) {
  push_control_stack(CALL_FRAME_POINTER);
  csp->funp = f;
  current_prog = f->prog;
  caller_type = ORIGIN_FUNCTIONAL;
  n = insert_bound(f, n, false);
  csp->num_local_variables = n;
  setup_variables(n, f->num_arg, f->num_local, false);
  function_index_offset = f->function_index_offset;
  variable_index_offset = f->variable_index_offset;
  eval_instruction(program_code(f->prog) + f->address);
}

void run_local(funptr_t *f, int n) {
  program_t *prog = f->owner->prog;
  int index = f->index;
  if (index >= prog->num_runtime_functions) error("Undefined function: %s\n", "<unknown>");
  if (program_function_flags(prog)[index] & FUNC_UNDEFINED)
    error("Undefined function: %s\n", function_name(prog, index));
  push_control_stack(CALL_FRAME_FUNCTION);
  caller_type = ORIGIN_LOCAL;
  current_prog = prog;
  n = insert_bound(f, n, false);
  csp->num_local_variables = n;
  const compiler_function_t *cf = setup_new_frame(index);
  call_program(current_prog, cf->address);
}

}  // namespace

svalue *call_function_pointer(funptr_t *f, int n) {
  object_t *owner = f->owner;
  if (object_is_destructed(owner)) error("Owner (/%s) of function pointer is destructed.\n", owner->name);
  // The stack holds one reference below the arguments for the whole call:
  // the code being run stays alive even if the call drops every other one.
  {
    svalue self{};
    self.type = T_FUNCTION;
    self.u.fp = f;
    insert_below(n, &self, 1, false);
  }
  push_control_stack(CALL_FRAME_FAKE | CALL_FRAME_NEW_OBJECT);
  csp->funp = f;
  csp->num_local_variables = 0;
  previous_ob = current_object;
  current_object = owner;
  current_prog = &fake_program;
  pc = fake_code;
  caller_type = ORIGIN_FUNCTION_POINTER;
  if (owner->flags & O_SWAPPED) load_ob_from_swap(owner);

  switch (f->kind & FUNP_KIND_MASK) {
    case FUNP_EFUN:
      n = insert_bound(f, n, true);
      call_efun(f->index, n);
      break;
    case FUNP_SIMUL:
      n = insert_bound(f, n, false);
      call_simul_efun(f->index, n);
      break;
    case FUNP_FUNCTIONAL:
      run_functional(f, n);
      break;
    case FUNP_LOCAL & FUNP_KIND_MASK:
      run_local(f, n);
      break;
    default:
      error("Unsupported function pointer type.\n");
  }

  free_svalue(&apply_ret_value);
  apply_ret_value = *sp--;
  pop_stack();  // the call's own reference
  pop_control_stack();
  return &apply_ret_value;
}

svalue *safe_call_function_pointer(funptr_t *f, int n) {
  error_context ctx;
  // The arguments belong to the call: an unwind frees them with the rest.
  ctx.saved_sp = sp - n;
  try {
    return call_function_pointer(f, n);
  } catch (const marl_error &) {
    ctx.restore();
    return nullptr;
  }
}

// ---- the efun callback convention ----

object_t *efun_callback_object(const svalue *where) {
  if (where->type == T_OBJECT) return object_is_destructed(where->u.ob) ? nullptr : where->u.ob;
  if (where->type != T_STRING) return nullptr;
  char buf[400];
  if (strip_name(where->u.const_string, buf, sizeof buf) != STRIP_OK) return nullptr;
  object_t *ob = lookup_object_hash(buf);
  if (!ob || object_is_destructed(ob) || !object_visible(ob)) return nullptr;
  return ob;
}

void process_efun_callback(int k, efun_callback_t *cb, int opcode) {
  svalue *first = sp - st_num_arg + 1;
  svalue *arg = first + k;
  cb->fp = nullptr;
  cb->name = nullptr;
  cb->ob = nullptr;
  if (arg->type == T_FUNCTION) {
    cb->fp = arg->u.fp;
    cb->args = arg + 1;
    cb->num_args = st_num_arg - k - 1;
    return;
  }
  cb->name = arg->u.const_string;
  if (k + 1 >= st_num_arg) {
    cb->ob = current_object;
    cb->args = arg + 1;
    cb->num_args = 0;
    return;
  }
  svalue *where = arg + 1;
  object_t *ob = efun_callback_object(where);
  if (!ob) bad_argument(where, T_STRING | T_OBJECT, k + 2, opcode);
  cb->ob = ob;
  cb->args = arg + 2;
  cb->num_args = st_num_arg - k - 2;
}

const svalue *call_efun_callback(efun_callback_t *cb, int n) {
  if (cb->num_args > 0) {
    check_stack_room(cb->num_args);
    push_some_svalues(cb->args, cb->num_args);
  }
  n += cb->num_args;
  if (cb->fp) return call_function_pointer(cb->fp, n);
  if (!cb->ob || object_is_destructed(cb->ob)) {
    pop_n_elems(n);
    error("Object destructed during efun callback.\n");
  }
  return apply(cb->name, cb->ob, n, ORIGIN_EFUN);
}

value_callback efun_value_callback(efun_callback_t *cb) {
  return {[](void *ctx, int n) { return call_efun_callback(static_cast<efun_callback_t *>(ctx), n); }, cb};
}
