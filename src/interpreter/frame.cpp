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

void push_control_stack(uint16_t kind) {
  if (control_depth() >= call_depth_limit) {
    too_deep_error = 1;
    error("Too deep recursion.\n");
  }
  control_frame *f = ++csp;
  f->framekind = kind;
  f->caller_type = caller_type;
  f->table_index = 0;
  f->funp = nullptr;
  f->ob = current_object;
  f->prev_ob = previous_ob;
  f->prog = current_prog;
  f->num_local_variables = 0;
  f->pc = pc;
  f->fp = fp;
  f->function_index_offset = function_index_offset;
  f->variable_index_offset = variable_index_offset;
}

void pop_control_stack() {
  control_frame *f = csp--;
  current_object = f->ob;
  previous_ob = f->prev_ob;
  current_prog = f->prog;
  pc = f->pc;
  fp = f->fp;
  caller_type = f->caller_type;
  function_index_offset = f->function_index_offset;
  variable_index_offset = f->variable_index_offset;
}

void reset_machine(bool first) {
  csp = control_stack - 1;
  reset_value_stack(first);
  num_varargs = 0;
}
