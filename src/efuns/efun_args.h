// efun_args.h — small helpers for efun routines: reaching the arguments and
// putting the result in place of the first one.
//
// The routine convention (efun.h): st_num_arg arguments on top of the stack,
// the first at sp - st_num_arg + 1; the result replaces the first argument.
// None of these helpers raises error().
#pragma once

#include <cstdint>

#include "efuns/efun.h"
#include "values/stack.h"
#include "values/svalue.h"

namespace efun_args {

// The first argument's slot.
inline svalue *first() { return sp - st_num_arg + 1; }

// Frees every argument above the first, leaving sp on the first.
inline void drop_rest() {
  if (st_num_arg > 1) pop_n_elems(st_num_arg - 1);
}

// Replace the value in `slot` (releasing what it held).
inline void put_number(svalue *slot, int32_t n) {
  free_svalue(slot);
  *slot = make_number(n);
}
inline void put_real(svalue *slot, double x) {
  free_svalue(slot);
  *slot = make_real(static_cast<float>(x));
}
inline void put_undefined(svalue *slot) {
  free_svalue(slot);
  *slot = const0u;
}
// `s` is a malloc'd string whose reference moves into the slot.
inline void put_malloced_string(svalue *slot, char *s) {
  free_svalue(slot);
  slot->type = T_STRING;
  slot->subtype = STRING_MALLOC;
  slot->extra = 0;
  slot->u.string = s;
}
// `s` is a shared string whose reference moves into the slot.
inline void put_shared_string(svalue *slot, char *s) {
  free_svalue(slot);
  slot->type = T_STRING;
  slot->subtype = STRING_SHARED;
  slot->extra = 0;
  slot->u.string = s;
}
// `s` is text the driver never frees.
inline void put_constant_string(svalue *slot, const char *s) {
  free_svalue(slot);
  slot->type = T_STRING;
  slot->subtype = STRING_CONSTANT;
  slot->extra = 0;
  slot->u.const_string = s;
}

// ASCII letter tests and changes on a byte taken as unsigned: bytes of 128
// and above are no letters, whatever the locale or the signedness of char.
inline bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace efun_args

namespace efun_args {

// The typed argument error for an optional integer argument that the
// dispatcher does not check (arguments past the checked ones): "Bad argument
// %d to %s()\nExpected: int Got: ...".  Always raises.
[[noreturn]] void int_argument_error(const svalue *v, int n, const char *efun);

// Raises that error unless `v` is an integer.
inline void require_int(const svalue *v, int n, const char *efun) {
  if (v->type != T_INT) int_argument_error(v, n, efun);
}

}  // namespace efun_args
