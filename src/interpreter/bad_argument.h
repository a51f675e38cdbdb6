// bad_argument.h — the argument errors of instructions and efuns.
//
// Both raise error() and never return.  The instruction's name comes from
// get_f_name; efun opcodes (above 113) are followed by "()".  Printing the
// value may raise first (from the master's object_name apply); nothing is
// left allocated then either.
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

// The printed form of the offending value in argument errors: the value
// printer's (svalue_to_string with indent 0, as sprintf's "%O").  May raise
// (an object's name comes from the master's object_name apply).
void add_argument_value(outbuffer_t *out, const svalue *value);
