// error_context.h — the places an error unwinds to.
//
// Driver code that starts an independent evaluation (a command, a heart
// beat, a call-out, a master apply at start-up), and the catch instruction,
// open an error context.  An error thrown inside unwinds (as marl_error) to
// the opener's catch block, which calls restore() to put the value stack, the
// control stack and command_giver back exactly as they were at opening.
//
//   error_context ctx;            // opens (saves sp, csp, command_giver)
//   try { ... } catch (const marl_error &) { ctx.restore(); ... }
//                                 // the destructor closes it
//
// Contexts nest strictly; current_error_context is the innermost.
#pragma once

#include "interpreter/frame.h"
#include "values/svalue.h"

struct error_context {
  svalue *saved_sp;
  control_frame *saved_csp;
  object_t *saved_command_giver;
  // The argument count of the efun running at opening: a catch inside an
  // efun's callback hands that efun its own count back.
  int saved_st_num_arg;
  error_context *next;
  bool is_catch;

  explicit error_context(bool for_catch = false);
  ~error_context();
  error_context(const error_context &) = delete;
  error_context &operator=(const error_context &) = delete;

  // After an unwind: restores command_giver, the interpreter state saved in
  // the first frame pushed after opening (if any), pops the control stack to
  // the saved top and frees every value above the saved stack top.  Also
  // puts back st_num_arg as it was at opening, and resets the per-call state
  // an abandoned call may have left set: num_varargs, call_origin and the
  // byte/range lvalue records.
  void restore();
};

extern error_context *current_error_context;
