// callback.h — how container workers call back into Marl code.
//
// filter, map, sort_array, unique_array, unique_mapping and implode call a
// Marl function per element.  The workers here know nothing of function
// pointers or objects: they push the element values, call the callback, and
// read its result.  Whoever resolves the efun's callback argument (a function
// pointer, or a function name in an object, with extra arguments) builds a
// value_callback around it.
#pragma once

#include "values/svalue.h"

struct value_callback {
  // The caller has pushed `nargs` values on the value stack; the call
  // consumes them (and appends any extra arguments itself).  Returns the
  // result, which stays owned by the callback side and is valid until the
  // next call (assign it to keep it), or null when the call yielded no value
  // (for instance the named function does not exist).  May raise error().
  const svalue *(*call)(void *ctx, int nargs);
  void *ctx;

  const svalue *operator()(int nargs) const { return call(ctx, nargs); }
};

// True for the number 0 (either subtype): the "false" of filter.
inline bool is_number_zero(const svalue *v) { return v->type == T_INT && v->u.number == 0; }
