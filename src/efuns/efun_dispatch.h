// efun_dispatch.h — calling an efun's routine.
//
// Two entry points share the argument check:
//
//  * dispatch_efun is the evaluator's: the instruction's argument count is
//    final (the compiler supplied defaults and follows an efun without a
//    result by const0 only when the value is used).  It sets st_num_arg,
//    checks the first `num_checked` arguments against the kind masks of
//    `instrs` and calls the routine.  An efun without a result leaves
//    nothing, and st_num_arg is back at the caller's value afterwards (an
//    efun that calls Marl code keeps its own count across that call).  The
//    evaluator passes num_checked = 1 for a single-byte efun,
//    the count for efun0..efun3, min_arg for efunv.
//
//  * call_efun is the call through an efun pointer (and for driver code
//    that calls an efun by code): it supplies the default of a missing last
//    argument, checks the count, checks the kinds (all arguments when there
//    are at most three and the efun is not varargs, else the first
//    min_arg), calls the routine and pushes 0 for an efun without a result,
//    so exactly one value replaces the arguments.
//
// Both raise error(): the typed argument error of bad_argument, "Too few /
// Too many arguments to efun %s in efun pointer.\n" (call_efun), and
// "Efun %s() is not available in this driver.\n" when the efun's routine
// has not been written.  The arguments stay on the stack for the unwinding.
#pragma once

// `code` is an efun instruction code (114..336); `num_args` values are on
// the stack.
void dispatch_efun(int code, int num_args, int num_checked);
void call_efun(int code, int num_args);
