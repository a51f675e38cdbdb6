// error_context.cpp — opening, closing and restoring error contexts.
#include "interpreter/error_context.h"

#include "efuns/efun.h"
#include "interpreter/call.h"
#include "interpreter/lvalue.h"
#include "values/stack.h"

error_context *current_error_context = nullptr;

error_context::error_context(bool for_catch)
    : saved_sp(sp),
      saved_csp(csp),
      saved_command_giver(command_giver),
      saved_st_num_arg(st_num_arg),
      next(current_error_context),
      is_catch(for_catch) {
  current_error_context = this;
}

error_context::~error_context() { current_error_context = next; }

void error_context::restore() {
  command_giver = saved_command_giver;
  if (csp > saved_csp) {
    // The first frame above the saved top holds the state at opening.
    csp = saved_csp + 1;
    pop_control_stack();
  }
  pop_n_elems(static_cast<int>(sp - saved_sp));
  // The count of the efun that was running when the context opened (the
  // abandoned efuns leave theirs behind), and per-call state that an
  // abandoned call may have left set.
  st_num_arg = saved_st_num_arg;
  num_varargs = 0;
  call_origin = 0;
  reset_lvalue_records();
}
