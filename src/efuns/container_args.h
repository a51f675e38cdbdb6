// container_args.h — small helpers the container efuns share for reaching
// their arguments and leaving their result (the routine convention of
// efun.h: the result replaces the first argument).
#pragma once

#include "efuns/efun.h"
#include "values/stack.h"
#include "values/svalue.h"

namespace container_efuns {

// The i-th argument (0-based) of the running efun.
inline svalue *arg(int i) { return sp - st_num_arg + 1 + i; }

// Pops every argument and pushes `result`, whose reference moves to the
// stack.  Never raises: the argument slots make room for the result.
inline void replace_args(const svalue &result) {
  pop_n_elems(st_num_arg);
  *++sp = result;
}

inline void replace_args_with_number(int32_t n) { replace_args(make_number(n)); }

// Values holding a counted record or a malloc'd string; the caller's
// reference moves into the value.
inline svalue array_value(array_t *a) {
  svalue v{};
  v.type = T_ARRAY;
  v.u.arr = a;
  return v;
}
inline svalue mapping_value(mapping_t *m) {
  svalue v{};
  v.type = T_MAPPING;
  v.u.map = m;
  return v;
}
inline svalue malloced_string_value(char *s) {
  svalue v{};
  v.type = T_STRING;
  v.subtype = STRING_MALLOC;
  v.u.string = s;
  return v;
}

}  // namespace container_efuns
