// funptr.cpp — making and freeing function values, the (::) instruction,
// and what the value printer reads of a record.
#include "interpreter/funptr.h"

#include "compiler/compiler.h"
#include "compiler/program.h"
#include "driver/debug.h"
#include "driver/xalloc.h"
#include "efuns/funptr_view.h"
#include "interpreter/frame.h"
#include "interpreter/instrs.h"
#include "objects/object.h"
#include "values/array.h"
#include "values/stack.h"

namespace {

// A record owned by current_object with the bound arguments of `args`.
funptr_t *new_funp(uint16_t kind, const svalue *args) {
  // No constructor runs on this block, so each field is assigned by hand here; a field added to
  // funptr_t needs its own line.
  auto *f = static_cast<funptr_t *>(xalloc(sizeof(funptr_t)));
  f->ref = 1;
  f->kind = kind;
  f->index = 0;
  f->owner = current_object;
  current_object->ref++;
  f->args = nullptr;
  // An empty array counts as no bound arguments: args stays null, and functionp then adds no 16.
  if (args && args->type == T_ARRAY && args->u.arr->size > 0) {
    f->args = args->u.arr;
    f->args->ref++;
  }
  f->num_arg = 0;
  f->num_local = 0;
  f->function_index_offset = 0;
  f->variable_index_offset = 0;
  f->address = 0;
  f->prog = nullptr;
  return f;
}

// Replaces the bound-argument value on top of the stack by `f`.
void replace_top(funptr_t *f) {
  // Drops only the stack's reference. The record took its own in new_funp, so the bound array
  // survives, which is why `f` has to be built before this runs.
  free_svalue(sp);
  sp->type = T_FUNCTION;
  sp->subtype = 0;
  sp->extra = 0;
  sp->u.fp = f;
}

}  // namespace

funptr_t *make_efun_funp(int opcode, const svalue *args) {
  funptr_t *f = new_funp(FUNP_EFUN, args);
  f->index = static_cast<uint16_t>(opcode);
  return f;
}

funptr_t *make_lfun_funp(int index, const svalue *args) {
  funptr_t *f = new_funp(FUNP_LOCAL, args);
  // The operand is relative to the running program; adding the offset makes it an index into the
  // owner's whole runtime table. Operand 3 with offset 10 is stored as 13.
  f->index = static_cast<uint16_t>(index + function_index_offset);
  return f;
}

funptr_t *make_simul_funp(int index, const svalue *args) {
  funptr_t *f = new_funp(FUNP_SIMUL, args);
  f->index = static_cast<uint16_t>(index);
  return f;
}

funptr_t *make_functional_funp(int num_arg, int num_local, int length, const svalue *args, int flags) {
  // Only the 0x40 bit of flags is kept, so an anonymous function's kind byte 0x48 gives 0x45, the
  // same kind as a non-bindable functional.
  funptr_t *f = new_funp(static_cast<uint16_t>(FUNP_FUNCTIONAL | (flags & FUNP_NOT_BINDABLE)), args);
  int bound = f->args ? static_cast<int>(f->args->size) : 0;
  // Two declared parameters and three bound values give 5.
  f->num_arg = static_cast<uint8_t>(num_arg + bound);
  f->num_local = static_cast<uint8_t>(num_local);
  f->address = static_cast<uint32_t>(pc - program_code(current_prog));
  f->prog = current_prog;
  reference_prog_funp(current_prog);
  // The inline code runs later, under other offsets, so those that its global and function
  // operands rely on are saved now.
  f->function_index_offset = static_cast<uint16_t>(function_index_offset);
  f->variable_index_offset = static_cast<uint16_t>(variable_index_offset);
  pc += length;
  return f;
}

void function_constructor() {
  int kind = *pc++;
  switch (kind & ~FP_NOT_BINDABLE) {
    case FP_LOCAL: {
      int index = load_u16(pc);
      pc += 2;
      replace_top(make_lfun_funp(index, sp));
      return;
    }
    case FP_EFUN: {
      int opcode = load_u16(pc);
      pc += 2;
      replace_top(make_efun_funp(opcode, sp));
      return;
    }
    case FP_SIMUL: {
      int index = load_u16(pc);
      pc += 2;
      replace_top(make_simul_funp(index, sp));
      return;
    }
    case FP_FUNCTIONAL: {
      int num_arg = pc[0];
      int length = load_u16(pc + 1);
      // Has to come before the call below, which takes pc as the start of the body and then skips
      // it.
      pc += 3;
      replace_top(make_functional_funp(num_arg, 0, length, sp, kind));
      return;
    }
    case FP_ANONYMOUS: {
      int num_arg = pc[0], num_local = pc[1];
      int length = load_u16(pc + 2);
      pc += 4;
      // Tested before the record exists, so an overflow raised here cannot leak it. This kind has
      // no bound-argument value to replace, hence the push.
      check_stack_room(1);
      funptr_t *f = make_functional_funp(num_arg, num_local, length, nullptr, kind);
      push_refed_funp(f);
      return;
    }
    default:
      fatal("Tried to make unknown type of function pointer.\n");
  }
}

// Reached from free_svalue at the last reference.  The bound arguments go
// back through free_svalue, which queues what they hold while another
// record is being destroyed, so nesting never deepens the C stack.
void dealloc_funp(funptr_t *f) {
  if (f->args) {
    svalue a{};
    a.type = T_ARRAY;
    a.u.arr = f->args;
    free_svalue(&a);
  }
  free_object(f->owner, "free_funp");
  // The mask is needed because a functional may carry 0x40. Other kinds have a null prog and hold
  // no program reference.
  if ((f->kind & FUNP_KIND_MASK) == FUNP_FUNCTIONAL) free_prog_funp(f->prog);
  xfree(f);
}

// Wraps the pointer in a temporary value so that the count and the deferred destruction stay in
// free_svalue, which calls dealloc_funp at the last reference.
void free_funp(funptr_t *f) {
  svalue v{};
  v.type = T_FUNCTION;
  v.u.fp = f;
  free_svalue(&v);
}

object_t *function_owner_of(const funptr_t *f) { return object_is_destructed(f->owner) ? nullptr : f->owner; }

funptr_print_view describe_funptr(const funptr_t *f) {
  funptr_print_view v{};
  // Borrowed without a new reference, so the view must not outlive the record.
  v.args = f->args;
  switch (f->kind & FUNP_KIND_MASK) {
    case FUNP_EFUN:
      v.kind = funptr_print_kind::efun;
      v.name = instrs[f->index].name;
      break;
    case FUNP_SIMUL:
      v.kind = funptr_print_kind::simul_efun;
      v.name = simul_efun_name(f->index);
      break;
    case FUNP_FUNCTIONAL:
      v.kind = funptr_print_kind::functional;
      v.num_arg = f->num_arg;
      break;
    // Local functions land here: FUNP_LOCAL is 0x42 and the mask leaves 2, so a case label
    // FUNP_LOCAL would never match.
    default: {
      v.kind = funptr_print_kind::local;
      const program_t *p = f->owner->prog;
      v.name = (p && !(f->owner->flags & O_SWAPPED)) ? function_name(p, f->index) : nullptr;
      break;
    }
  }
  return v;
}
