// interpret.h — the dispatch loop.
//
// eval_instruction runs bytecode from `start` in the frame on top of the
// control stack (which the caller has pushed and set up, see call.h) and
// returns when that frame's function returns (or, for a catch body, when
// the body ends).  Every instruction costs one unit of eval_cost; when the
// budget is spent the evaluation fails with the uncatchable "Too long
// evaluation. Execution aborted.\n".  Anything the code does may raise
// error(); the unwinding belongs to the nearest error context.
#pragma once

void eval_instruction(const unsigned char *start);
