// efun_args.h — small helpers for efun routines: reaching the arguments and
// putting the result in place of the first one.
//
// The routine convention (efun.h): st_num_arg arguments on top of the stack,
// the first at sp - st_num_arg + 1; the result replaces the first argument.
// None of these helpers raises error(), except require_int.
#pragma once

#include <cstdint>

#include "efuns/efun.h"
#include "interpreter/bad_argument.h"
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
// `v` holds a counted record whose reference moves into the slot (an array,
// mapping or class made for the result).
inline void put_refed(svalue *slot, const svalue &v) {
  free_svalue(slot);
  *slot = v;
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

// Optional integer arguments that the dispatcher has not checked (those past
// the checked ones of a varargs efun, or of a call with more than three
// arguments) raise the typed argument error of efun `opcode` unless they
// are integers.
inline void require_int(const svalue *v, int n, int opcode) {
  if (v->type != T_INT) bad_argument(v, T_INT, n, opcode);
}

}  // namespace efun_args
