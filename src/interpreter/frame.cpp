// frame.cpp — control stack storage and frame push/pop.
#include "interpreter/frame.h"

#include "interpreter/error.h"
#include "values/stack.h"

// One spare frame in front, so that the empty-stack position
// (control_stack - 1) lies inside the storage.
static control_frame frame_storage[1 + MAX_CALL_DEPTH + CALL_DEPTH_RESERVE];
control_frame *const control_stack = frame_storage + 1;
control_frame *csp = frame_storage;

svalue *fp = nullptr;
const unsigned char *pc = nullptr;
program_t *current_prog = nullptr;
object_t *current_object = nullptr;
object_t *previous_ob = nullptr;
object_t *command_giver = nullptr;
uint16_t caller_type = 0;
int32_t function_index_offset = 0;
int32_t variable_index_offset = 0;
int num_varargs = 0;
int call_depth_limit = MAX_CALL_DEPTH;
control_frame *csp_limit = control_stack + (MAX_CALL_DEPTH - 1);

void set_call_depth_limit(int limit) {
  call_depth_limit = limit;
  csp_limit = control_stack + (limit - 1);
}

void too_deep_recursion() {
  too_deep_error = 1;
  error("Too deep recursion.\n");
}

void reset_machine(bool first) {
  csp = control_stack - 1;
  reset_value_stack(first);
  num_varargs = 0;
}
