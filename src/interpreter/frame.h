// frame.h — the control stack and the interpreter's running state.
//
// One frame per active call.  A frame holds the CALLER's state; the callee's
// state lives in the globals below.  The evaluator owns these globals; the
// call routines, error contexts and traces read them.
//
// Depth: MAX_CALL_DEPTH frames are available to Marl code ("Too deep
// recursion.\n" when one more would be pushed).  A few frames of reserve lie
// beyond that limit for the driver's own report of the error (the master's
// error_handler apply must still run when Marl code hit the limit).
#pragma once

#include <cstdint>

#include "values/svalue.h"

struct program_t;

enum : uint16_t {
  CALL_FRAME_FUNCTION = 0,
  CALL_FRAME_POINTER = 1,
  CALL_FRAME_CATCH = 2,
  CALL_FRAME_FAKE = 3,
  CALL_FRAME_MASK = 3,
  CALL_FRAME_NEW_OBJECT = 4,
  CALL_FRAME_TO_NATIVE = 8,
  // Calls the dispatch loop starts for an efun instruction and finishes
  // itself when the callee returns (no nested evaluation, no efun routine):
  // call_other leaves [target][name] below the result, evaluate leaves the
  // fake frame (call_funp.cpp) and [f][f's call reference] below it.
  CALL_FRAME_FINISH_CALL_OTHER = 16,
  CALL_FRAME_FINISH_EVALUATE = 32,
};

// Origins of a call (caller_type), as Marl code sees them.
enum : uint16_t {
  ORIGIN_DRIVER = 1,
  ORIGIN_LOCAL = 2,
  ORIGIN_CALL_OTHER = 4,
  ORIGIN_SIMUL_EFUN = 8,
  ORIGIN_CALL_OUT = 16,
  ORIGIN_EFUN = 32,
  ORIGIN_FUNCTION_POINTER = 64,
  ORIGIN_FUNCTIONAL = 128,
};

struct control_frame {
  uint16_t framekind;
  uint16_t caller_type;
  int32_t table_index;  // function frames: index in the compiler function table
  funptr_t *funp;       // pointer and fake frames
  object_t *ob;
  object_t *prev_ob;
  program_t *prog;
  int32_t num_local_variables;
  const unsigned char *pc;
  svalue *fp;
  int32_t function_index_offset;
  int32_t variable_index_offset;
};

constexpr int MAX_CALL_DEPTH = 50;
constexpr int CALL_DEPTH_RESERVE = 5;

extern control_frame *const control_stack;
extern control_frame *csp;  // top frame; control_stack - 1 when empty

extern svalue *fp;
extern const unsigned char *pc;
extern program_t *current_prog;
extern object_t *current_object;
extern object_t *previous_ob;
extern object_t *command_giver;
extern uint16_t caller_type;
extern int32_t function_index_offset;
extern int32_t variable_index_offset;
extern int num_varargs;

// The limit Marl code sees; raised by the error report while it runs
// (set_call_depth_limit: it keeps csp_limit in step).
extern int call_depth_limit;
// The top frame at which the next push is refused, control_stack +
// call_depth_limit - 1: the depth test of every call is one compare.
extern control_frame *csp_limit;
void set_call_depth_limit(int limit);

inline bool control_stack_empty() { return csp < control_stack; }
inline int control_depth() { return static_cast<int>(csp - control_stack) + 1; }

[[noreturn]] void too_deep_recursion();

// Pushes a frame holding the current state.  Raises "Too deep recursion.\n"
// (setting too_deep_error) when the limit is reached.  Inline: every call
// of a Marl function goes through here.
// Writes the current state into frame `f` of kind `kind`, with `at` and
// `frame` as the position and frame pointer (the dispatch loop keeps its
// own in registers).  Never raises.
[[gnu::always_inline]] inline void save_state_in_frame(control_frame *f, uint16_t kind, const unsigned char *at,
                                                       svalue *frame) {
  f->framekind = kind;
  f->caller_type = caller_type;
  f->table_index = 0;
  f->funp = nullptr;
  f->ob = current_object;
  f->prev_ob = previous_ob;
  f->prog = current_prog;
  f->num_local_variables = 0;
  f->pc = at;
  f->fp = frame;
  f->function_index_offset = function_index_offset;
  f->variable_index_offset = variable_index_offset;
}
[[gnu::always_inline]] inline void push_control_stack(uint16_t kind) {
  if (__builtin_expect(csp >= csp_limit, 0)) too_deep_recursion();  // control_depth() >= limit
  ++csp;
  save_state_in_frame(csp, kind, pc, fp);
}
// Restores the state saved in the top frame and pops it.  Never raises.
[[gnu::always_inline]] inline void pop_control_stack() {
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
// Empties both stacks: without freeing at first start, freeing otherwise.
void reset_machine(bool first);
