// bad_argument.h — the argument errors of instructions and efuns.
//
// Both raise error() and never return.  The instruction's name comes from
// get_f_name; efun opcodes (above 113) are followed by "()".
#pragma once

#include <cstdint>

#include "values/svalue.h"

struct outbuffer_t;

// "Bad argument %d to %s%s\nExpected: " + the kind names of `mask` joined
// by " or " + " Got: " + the printed value + ".\n".  `value` is only read.
[[noreturn]] void bad_argument(const svalue *value, uint16_t mask, int argument, int opcode);
// "Bad argument %d to %s()\n".
[[noreturn]] void bad_arg(int argument, int opcode);

// Appends the kind names of a mask in type-code order, joined by " or ".
void add_mask_names(outbuffer_t *out, uint16_t mask);

// The printed form of the offending value in argument errors.  This is the
// one place that decides it: it renders numbers, floats and strings as the
// value printer does and every other kind by a placeholder; it is to call
// the value printer (svalue_to_string with indent 0) once that exists.
void add_argument_value(outbuffer_t *out, const svalue *value);
