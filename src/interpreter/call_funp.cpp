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
#include "values/stralloc.h"

// The fake frame runs "in" a program without code whose only instruction
// is a return: a trace shows it as a compiled program, and nothing can
// execute from it.
program_t fake_pointer_program{};
const unsigned char fake_pointer_code[] = {F_RETURN};

namespace {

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

// The frame of a functional; returns its first instruction.
const unsigned char *start_functional(funptr_t *f, int n, uint16_t extra_kind) {
  push_control_stack(CALL_FRAME_POINTER | extra_kind);
  csp->funp = f;
  current_prog = f->prog;
  caller_type = ORIGIN_FUNCTIONAL;
  n = insert_bound(f, n, false);
  csp->num_local_variables = n;
  setup_variables(n, f->num_arg, f->num_local, false);
  function_index_offset = f->function_index_offset;
  variable_index_offset = f->variable_index_offset;
  return program_code(f->prog) + f->address;
}

// The frame of a local function; returns its first instruction.
const unsigned char *start_local(funptr_t *f, int n, uint16_t extra_kind) {
  program_t *prog = f->owner->prog;
  int index = f->index;
  if (index >= prog->num_runtime_functions) error("Undefined function: %s\n", "<unknown>");
  if (program_function_flags(prog)[index] & FUNC_UNDEFINED)
    error("Undefined function: %s\n", function_name(prog, index));
  push_control_stack(CALL_FRAME_FUNCTION | extra_kind);
  caller_type = ORIGIN_LOCAL;
  current_prog = prog;
  n = insert_bound(f, n, false);
  csp->num_local_variables = n;
  const compiler_function_t *cf = setup_new_frame(index);
  if (!current_prog->code_size) error("Program /%s has no code to run.\n", program_name(current_prog));
  return program_code(current_prog) + cf->address;
}

// Pushes the fake frame that makes `owner`, the owner of `f`, current:
// it holds the caller's state, and traces show it as the call through a
// function pointer.  Raises "Too deep recursion.\n" at the depth limit.
[[gnu::always_inline]] inline void push_fake_frame(funptr_t *f, object_t *owner) {
  push_control_stack(CALL_FRAME_FAKE | CALL_FRAME_NEW_OBJECT);
  csp->funp = f;
  csp->num_local_variables = 0;
  previous_ob = current_object;
  current_object = owner;
  current_prog = &fake_pointer_program;
  pc = fake_pointer_code;
  caller_type = ORIGIN_FUNCTION_POINTER;
  if (owner->flags & O_SWAPPED) load_ob_from_swap(owner);
}

// Checks the owner, puts the call's own reference to `f` below the `n`
// arguments and pushes the fake frame that makes the owner current.
void enter_pointer_call(funptr_t *f, int n) {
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
  push_fake_frame(f, owner);
}

// enter_pointer_call and the frame of a local function or functional;
// returns the function's first instruction.  The common shapes (no bound
// arguments, as many arguments as parameters, a function defined in the
// owner's own program) are set up directly.
[[gnu::always_inline]] inline const unsigned char *start_pointer_call(funptr_t *f, int n, uint16_t extra_kind) {
  object_t *owner = f->owner;
  if (object_is_destructed(owner)) error("Owner (/%s) of function pointer is destructed.\n", owner->name);
  check_stack_room(1);
  svalue *first = sp - n + 1;
  switch (n) {
    case 3:
      first[3] = first[2];
      [[fallthrough]];
    case 2:
      first[2] = first[1];
      [[fallthrough]];
    case 1:
      first[1] = first[0];
      [[fallthrough]];
    case 0:
      break;
    default:
      std::memmove(static_cast<void *>(first + 1), first, sizeof(svalue) * static_cast<size_t>(n));
  }
  *first = svalue{};
  first->type = T_FUNCTION;
  first->u.fp = f;
  f->ref++;
  sp++;
  push_fake_frame(f, owner);

  if ((f->kind & FUNP_KIND_MASK) == FUNP_FUNCTIONAL) {
    if (f->args || n != f->num_arg) return start_functional(f, n, extra_kind);
    push_control_stack(CALL_FRAME_POINTER | extra_kind);
    csp->funp = f;
    current_prog = f->prog;
    caller_type = ORIGIN_FUNCTIONAL;
    int total = n + f->num_local;
    csp->num_local_variables = total;
    check_stack_room(f->num_local);
    for (int i = f->num_local; i > 0; i--) *++sp = const0u;
    fp = sp - total + 1;
    function_index_offset = f->function_index_offset;
    variable_index_offset = f->variable_index_offset;
    return program_code(f->prog) + f->address;
  }
  program_t *prog = owner->prog;
  int index = f->index;
  if (f->args || index >= prog->num_runtime_functions ||
      (program_function_flags(prog)[index] & (FUNC_UNDEFINED | FUNC_INHERITED | FUNC_TRUE_VARARGS)) ||
      program_runtime_functions(prog)[index].def.num_arg != n || !prog->code_size)
    return start_local(f, n, extra_kind);
  const runtime_function_t &rf = program_runtime_functions(prog)[index];
  push_control_stack(CALL_FRAME_FUNCTION | extra_kind);
  caller_type = ORIGIN_LOCAL;
  current_prog = prog;
  function_index_offset = variable_index_offset = 0;
  csp->table_index = rf.def.f_index;
  int total = n + rf.def.num_local;
  csp->num_local_variables = total;
  check_stack_room(rf.def.num_local);
  for (int i = rf.def.num_local; i > 0; i--) *++sp = const0u;
  fp = sp - total + 1;
  return program_code(prog) + program_compiler_functions(prog)[rf.def.f_index].address;
}

}  // namespace

svalue *call_function_pointer(funptr_t *f, int n) {
  uint16_t kind = f->kind & FUNP_KIND_MASK;
  if (kind == FUNP_FUNCTIONAL || kind == (FUNP_LOCAL & FUNP_KIND_MASK)) {
    eval_instruction(start_pointer_call(f, n, 0));
    // [the call's own reference][result]; the result's old holder and the
    // reference are released without a call when nothing else is due.
    if (apply_ret_value.type & (T_STRING | T_REFED | T_ERROR_HANDLER)) free_svalue(&apply_ret_value);
    apply_ret_value = *sp--;
    uint32_t &ref = ref_count_of(sp);
    if (ref > 1)
      ref--;
    else
      free_svalue(sp);
    sp--;
    pop_control_stack();
    return &apply_ret_value;
  }
  enter_pointer_call(f, n);
  switch (f->kind & FUNP_KIND_MASK) {
    case FUNP_EFUN:
      n = insert_bound(f, n, true);
      call_efun(f->index, n);
      break;
    case FUNP_SIMUL:
      n = insert_bound(f, n, false);
      call_simul_efun(f->index, n);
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

const unsigned char *start_function_pointer_call(funptr_t *f, int n) {
  return start_pointer_call(f, n, CALL_FRAME_FINISH_EVALUATE);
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
    for (int i = 0; i < cb->num_args; i++) {
      const svalue *v = &cb->args[i];
      *++sp = *v;
      if (v->type == T_STRING) {
        if (v->subtype & STRING_COUNTED) ref_string(sp->u.string);
      } else if (v->type & T_REFED) {
        uint32_t &ref = ref_count_of(sp);
        if (ref) ref++;
      }
    }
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
