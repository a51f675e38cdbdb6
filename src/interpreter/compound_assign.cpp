// compound_assign.cpp — +=, -=, *=, /=, %=, &=, |=, ^=, <<=, >>=.
//
// Stack on entry: the right value below, the lvalue on top.  The target is
// the svalue a T_LVALUE points at, or the byte a byte lvalue stands for.
// The new value is stored in the target and left in the right value's slot.
// Every check comes before the first change, so an error leaves both stack
// slots for the unwinding to release and the target as it was (except that
// a mapping merge stopped by the size limit keeps what it had inserted).
//
// Integers stored and left here always have subtype 0 (an undefined 0 turns
// into an ordinary one).  When an int target meets a float, the target
// stays an int (the float result truncated toward zero); only +=, which
// keeps its int result, differs from the others, which leave that int as a
// float.
#include <cstring>

#include "interpreter/bad_argument.h"
#include "interpreter/error.h"
#include "interpreter/instrs.h"
#include "interpreter/operator_support.h"
#include "interpreter/operators.h"
#include "values/arith.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/mapping.h"
#include "values/stack.h"
#include "values/stralloc.h"

using namespace marl_ops;
namespace ar = marl_arith;

namespace {

// The value the lvalue on top designates.  Byte and range lvalues (their
// stack slots are copies of the global records) are returned as they are:
// their type is not one of the kinds the operators accept, so they fall to
// the "bad left type" errors, and += handles byte targets itself.
inline svalue *target_of(svalue *lv) { return lv->type == T_LVALUE ? lv->u.lvalue : lv; }

// The right value has been used up (a number, or its reference released or
// consumed); leave the target's new value as the result.
void finish(svalue *target) {
  --sp;
  assign_svalue_no_free(sp, target);
}

// The target is a number and the right value a number too: store `n` (or
// `x`) and leave `result`.
void store_int(svalue *target, int32_t n) {
  *target = make_number(n);
  --sp;
  *sp = *target;
}
void store_float(svalue *target, float x) {
  *target = make_real(x);
  --sp;
  *sp = *target;
}
// An int target that met a float: the truncated value is stored, and the
// result is that int as a float.
void store_truncated(svalue *target, float x) {
  int32_t n = ar::float_to_int(x);
  *target = make_number(n);
  --sp;
  *sp = make_real(static_cast<float>(n));
}

// The int-only compound assignments: both operands checked, left first.
template <typename Op>
void int_compound(const char *left_msg, const char *right_msg, Op op) {
  svalue *t = target_of(sp);
  svalue *r = sp - 1;
  if (t->type != T_INT) error("%s", left_msg);
  if (r->type != T_INT) error("%s", right_msg);
  store_int(t, op(t->u.number, r->u.number));
}

// += on a byte of a string or buffer.
void add_eq_byte(const svalue *lv, int is_void) {
  svalue *r = sp - 1;
  if (r->type != T_INT) error("Bad right type to += of char lvalue.\n");
  unsigned char *p = lv->u.lvalue_byte;
  auto b = static_cast<unsigned char>(static_cast<uint32_t>(*p) + static_cast<uint32_t>(r->u.number));
  if (b == 0 && lv->subtype == LVALUE_BYTE_STRING) error("Strings cannot contain 0 bytes.\n");
  *p = b;
  sp -= 2;
  if (!is_void) push_number(b);
}

}  // namespace

void c_add_eq(int is_void) {
  svalue *lv = sp;
  if (lv->type == T_LVALUE_BYTE) return add_eq_byte(lv, is_void);
  if (lv->type != T_LVALUE) bad_arg(1, F_ADD_EQ);
  svalue *t = lv->u.lvalue;
  if (t->type == T_LVALUE_BYTE) return add_eq_byte(t, is_void);
  svalue *r = sp - 1;
  char text[NUMBER_TEXT_SIZE];

  switch (t->type) {
    case T_INT:
      if (r->type == T_INT)
        *t = make_number(ar::add(t->u.number, r->u.number));
      else if (r->type == T_FLOAT)
        *t = make_number(ar::float_to_int(static_cast<float>(t->u.number) + r->u.real));
      else
        error("Left hand side of += is a number (or zero); right side is not a number.\n");
      break;
    case T_FLOAT:
      if (!(r->type & T_NUMERIC))
        error("Left hand side of += is a number (or zero); right side is not a number.\n");
      *t = make_real(t->u.real + as_float(r));
      break;
    case T_STRING:
      if (r->type == T_STRING)
        append_to_string_value(t, r->u.const_string, svalue_strlen(r));
      else if (r->type == T_INT)
        append_to_string_value(t, text, int_text(text, r->u.number));
      else if (r->type == T_FLOAT)
        append_to_string_value(t, text, float_text(text, r->u.real));
      else
        bad_argument(r, T_STRING | T_NUMERIC, 2, F_ADD_EQ);
      free_svalue(r);
      break;
    case T_ARRAY:
      if (r->type != T_ARRAY) bad_argument(r, T_ARRAY, 2, F_ADD_EQ);
      // Consumes the target's and the right value's references (none when it
      // raises); a target holding the only reference grows in place.
      t->u.arr = add_array(t->u.arr, r->u.arr);
      break;
    case T_MAPPING:
      if (r->type != T_MAPPING) bad_argument(r, T_MAPPING, 2, F_ADD_EQ);
      // The merge changes the target's mapping itself (every holder sees it).
      absorb_mapping(t->u.map, r->u.map);
      free_svalue(r);
      break;
    case T_BUFFER: {
      if (r->type != T_BUFFER) bad_argument(r, T_BUFFER, 2, F_ADD_EQ);
      buffer_t *b = concat_buffers(t->u.buf, r->u.buf);
      free_buffer(t->u.buf);
      t->u.buf = b;
      free_svalue(r);
      break;
    }
    default:
      bad_arg(1, F_ADD_EQ);
  }
  if (is_void)
    sp -= 2;
  else
    finish(t);
}

void f_sub_eq() {
  svalue *t = target_of(sp);
  svalue *r = sp - 1;
  if (!(r->type & (T_NUMERIC | T_ARRAY))) error("Bad right type to -=\n");
  switch (t->type) {
    case T_INT:
      if (r->type == T_INT) return store_int(t, ar::sub(t->u.number, r->u.number));
      if (r->type == T_FLOAT) return store_truncated(t, static_cast<float>(t->u.number) - r->u.real);
      break;
    case T_FLOAT:
      if (r->type & T_NUMERIC) return store_float(t, t->u.real - as_float(r));
      break;
    case T_ARRAY:
      if (r->type == T_ARRAY) {
        t->u.arr = subtract_array(t->u.arr, r->u.arr);  // consumes both
        return finish(t);
      }
      break;
    default:
      error("Bad left type to -=\n");
  }
  error("Arguments to -= do not match in type.\n");
}

void f_mult_eq() {
  svalue *t = target_of(sp);
  svalue *r = sp - 1;
  if (t->type == T_INT && r->type == T_INT) return store_int(t, ar::mul(t->u.number, r->u.number));
  if (t->type == T_INT && r->type == T_FLOAT)
    return store_truncated(t, static_cast<float>(t->u.number) * r->u.real);
  if (t->type == T_FLOAT && (r->type & T_NUMERIC)) return store_float(t, t->u.real * as_float(r));
  if (t->type == T_MAPPING && r->type == T_MAPPING) {
    if (t->u.map == r->u.map) {
      // Composing a mapping with itself in place would read entries it has
      // already rewritten: compose a copy and store that.
      mapping_t *m = compose_mapping(t->u.map, r->u.map, true);
      free_svalue(r);
      free_mapping(t->u.map);
      t->u.map = m;
    } else {
      compose_mapping(t->u.map, r->u.map, false);
      free_svalue(r);
    }
    return finish(t);
  }
  // A right operand of an acceptable kind puts the fault on the target.
  if (r->type & (T_NUMERIC | T_MAPPING)) error("Bad left type to *=\n");
  error("Bad right type to *=\n");
}

void f_div_eq() {
  svalue *t = target_of(sp);
  svalue *r = sp - 1;
  switch (t->type) {
    case T_INT:
      if (r->type == T_INT) {
        if (r->u.number == 0) error("Division by 0nn\n");
        return store_int(t, ar::idiv(t->u.number, r->u.number));
      }
      if (r->type == T_FLOAT) {
        if (r->u.real == 0.0f) error("Division by 0nr\n");
        return store_truncated(t, static_cast<float>(t->u.number) / r->u.real);
      }
      error("Bad right type to /=\n");
    case T_FLOAT:
      if (r->type == T_INT) {
        if (r->u.number == 0) error("Division by 0rn\n");
        return store_float(t, t->u.real / static_cast<float>(r->u.number));
      }
      if (r->type == T_FLOAT) {
        if (r->u.real == 0.0f) error("Division by 0rr\n");
        return store_float(t, t->u.real / r->u.real);
      }
      error("Bad right type to /=\n");
    default:
      error("Bad left type to /=\n");
  }
}

void f_mod_eq() {
  svalue *t = target_of(sp);
  svalue *r = sp - 1;
  if (t->type != T_INT) error("Bad left type to %%=\n");
  if (r->type != T_INT) error("Bad right type to %%=\n");
  if (r->u.number == 0) error("Modulo by 0\n");
  store_int(t, ar::imod(t->u.number, r->u.number));
}

void f_and_eq() {
  int_compound("Bad left type to &=\n", "Bad right type to &=\n", [](int32_t a, int32_t b) { return a & b; });
}
void f_or_eq() {
  int_compound("Bad left type to |=\n", "Bad right type to |=\n", [](int32_t a, int32_t b) { return a | b; });
}
void f_xor_eq() {
  int_compound("Bad left type to ^=\n", "Bad right type to ^=\n", [](int32_t a, int32_t b) { return a ^ b; });
}
void f_lsh_eq() {
  int_compound("Bad left type to <<=\n", "Bad right type to <<=\n", ar::shl);
}
void f_rsh_eq() {
  int_compound("Bad left type to >>=\n", "Bad right type to >>=\n", ar::shr);
}
