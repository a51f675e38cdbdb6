// efun_dispatch.cpp — argument checks and the call of efun routines.
#include "efuns/efun_dispatch.h"

#include "compiler/type_word.h"
#include "efuns/efun_table.h"
#include "interpreter/bad_argument.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "interpreter/instrs.h"
#include "objects/object.h"
#include "values/stack.h"

namespace {

// The value of DEFAULT_THIS_OBJECT: the current object, or 0 when there is
// none or it is destructed.
void push_default_object() {
  if (current_object && !object_is_destructed(current_object))
    push_object(current_object);
  else
    push_number(0);
}

[[noreturn]] void efun_not_available(int code) {
  error("Efun %s() is not available in this driver.\n", get_f_name(code));
}

}  // namespace

void dispatch_efun(int code, int num_args, int num_checked) {
  if (code < EFUN_BASE || code > LAST_EFUN) error("Illegal efun code %d.\n", code);
  const instr_t &in = instrs[code];
  if (num_checked > num_args) num_checked = num_args;
  if (num_checked > 4) num_checked = 4;
  const svalue *first = sp - num_args + 1;
  for (int i = 0; i < num_checked; i++) {
    const svalue *arg = first + i;
    if (!(arg->type & in.type[i])) bad_argument(arg, in.type[i], i + 1, code);
  }
  efun_routine routine = efun_table[code - EFUN_BASE];
  if (!routine) efun_not_available(code);
  // An efun that calls Marl code (a callback, an apply) runs other efuns on
  // the way, and each of them sets the count: the caller's count comes back
  // when this one returns, so the outer efun still sees its own.
  int outer = st_num_arg;
  st_num_arg = num_args;
  routine();
  st_num_arg = outer;
}

void call_efun(int code, int num_args) {
  if (code < EFUN_BASE || code > LAST_EFUN) error("Illegal efun code %d.\n", code);
  const instr_t &in = instrs[code];
  if (num_args == in.min_arg - 1 && in.Default != DEFAULT_NONE) {
    if (in.Default == DEFAULT_THIS_OBJECT)
      push_default_object();
    else
      push_number(in.Default);
    num_args++;
  } else if (num_args < in.min_arg) {
    error("Too few arguments to efun %s in efun pointer.\n", get_f_name(code));
  } else if (in.max_arg != -1 && num_args > in.max_arg) {
    error("Too many arguments to efun %s in efun pointer.\n", get_f_name(code));
  }
  int checked = (num_args <= 3 && in.max_arg != -1) ? num_args : in.min_arg;
  dispatch_efun(code, num_args, checked);
  if (in.ret_type == TYPE_NOVALUE) push_number(0);
}
