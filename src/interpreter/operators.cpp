// operators.cpp — the arithmetic, bitwise, unary, comparison and equality
// instructions on the value stack.
//
// Every routine looks at both operands before it changes anything, so that
// an error leaves them on the stack for the unwinding to release.  The left
// operand's slot (sp - 1) receives the result.
#include "interpreter/operators.h"

#include <cstring>

#include "interpreter/bad_argument.h"
#include "interpreter/error.h"
#include "interpreter/instrs.h"
#include "interpreter/operator_support.h"
#include "values/arith.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/mapping.h"
#include "values/stack.h"
#include "values/stralloc.h"

using namespace marl_ops;
namespace ar = marl_arith;

namespace {

// Puts a number result in place of the two operands (neither holds a
// reference: both are numbers).
inline void binary_int_result(int32_t n) {
  // Moving sp is safe here because the argument was computed from both slots before the call. The
  // left slot can then be overwritten.
  --sp;
  *sp = make_number(n);
}
inline void binary_float_result(float x) {
  --sp;
  *sp = make_real(x);
}

// Both operands are released and the comparison's 0 or 1 left instead.
inline void binary_truth_result(bool b) {
  // The caller's comparison has finished by the time this body runs, so the operands' texts may go
  // now. The right one is released first, then the left, whose slot takes the answer: the stack
  // ends one slot shorter.
  free_svalue(sp);
  --sp;
  free_svalue(sp);
  *sp = make_number(b ? 1 : 0);
}

// The format needs exactly two %s, filled with the left type and then the right. Because this
// never returns, the default cases in c_add need no break after calling it.
[[noreturn]] void bad_add(const char *fmt) {
  error(fmt, type_name((sp - 1)->type), type_name(sp->type));
}

// string + number: the right operand's text is appended to the left string.
void add_text_to_left(const char *text, size_t len) {
  // The append has to come before the release: for string + string, `text` points into the right
  // operand's own string, which free_svalue may destroy.
  append_to_string_value(sp - 1, text, len);
  free_svalue(sp);
  --sp;
}

// number + string: the left operand's text goes in front of the right
// string, which becomes the result.
void add_text_to_right(const char *text, size_t len) {
  prepend_to_string_value(sp, text, len);
  // A plain slot copy moves the reference down. Once sp drops, the upper copy is dead, so no count
  // changes and nothing must be freed.
  sp[-1] = *sp;  // the left operand was a number: nothing to release
  --sp;
}

bool both_ints() { return sp->type == T_INT && (sp - 1)->type == T_INT; }

// Argument errors of the int-only binary instructions: left first.
void check_int_operands(int opcode) {
  if ((sp - 1)->type != T_INT) bad_argument(sp - 1, T_INT, 1, opcode);
  if (sp->type != T_INT) bad_argument(sp, T_INT, 2, opcode);
}

// The ordering comparisons.  `Cmp` is one of std::less and friends applied
// to numbers, or to (strcmp result, 0) for strings; NaN compares false.
template <typename Cmp>
bool ordered(int opcode, Cmp cmp) {
  // Mixed operands are compared as floats, so large ints lose precision: 16777217 becomes
  // 16777216.0, and 16777217 < 16777216.0 and > are both false while <= and >= are true. Strings
  // order by strcmp, so "abc" against "abd" hands cmp a negative number and 0. The cases have no
  // break after bad_argument and rely on it not returning.
  const svalue *l = sp - 1, *r = sp;
  switch (l->type) {
    case T_INT:
      if (r->type == T_INT) return cmp(l->u.number, r->u.number);
      if (r->type == T_FLOAT) return cmp(static_cast<float>(l->u.number), r->u.real);
      bad_argument(r, T_NUMERIC, 2, opcode);
    case T_FLOAT:
      if (r->type == T_FLOAT) return cmp(l->u.real, r->u.real);
      if (r->type == T_INT) return cmp(l->u.real, static_cast<float>(r->u.number));
      bad_argument(r, T_NUMERIC, 2, opcode);
    case T_STRING:
      if (r->type == T_STRING) return cmp(std::strcmp(l->u.const_string, r->u.const_string), 0);
      bad_argument(r, T_STRING, 2, opcode);
    default:
      bad_argument(l, T_INT | T_STRING | T_FLOAT, 1, opcode);
  }
}

// The call operator is a template so that one object serves int pairs, float pairs and the strcmp
// result against 0.
struct lt_op {
  template <typename A, typename B> bool operator()(A a, B b) const { return a < b; }
};
struct le_op {
  template <typename A, typename B> bool operator()(A a, B b) const { return a <= b; }
};
struct gt_op {
  template <typename A, typename B> bool operator()(A a, B b) const { return a > b; }
};
struct ge_op {
  template <typename A, typename B> bool operator()(A a, B b) const { return a >= b; }
};

}  // namespace

// ---- arithmetic ----

void c_add() {
  svalue *l = sp - 1, *r = sp;
  char text[NUMBER_TEXT_SIZE];
  // Dispatch on the right operand; each kind has its own wording of the
  // type error.
  switch (r->type) {
    case T_INT:
      switch (l->type) {
        case T_INT:
          return binary_int_result(ar::add(l->u.number, r->u.number));
        case T_FLOAT:
          return binary_float_result(l->u.real + static_cast<float>(r->u.number));
        case T_STRING:
          // The length argument is also what fills `text`; it is evaluated before add_text_to_left
          // starts. "hp: " + 7 gives "hp: 7", and the float case below turns "x" + 1.5 into
          // "x1.500000".
          return add_text_to_left(text, int_text(text, r->u.number));
        default:
          bad_add("Bad type argument to +.  Had %s and %s.\n");
      }
    case T_FLOAT:
      switch (l->type) {
        case T_INT:
        case T_FLOAT:
          return binary_float_result(as_float(l) + r->u.real);
        case T_STRING:
          return add_text_to_left(text, float_text(text, r->u.real));
        default:
          bad_add("Bad type argument to +. Had %s and %s\n");
      }
    case T_STRING:
      switch (l->type) {
        case T_INT:
          return add_text_to_right(text, int_text(text, l->u.number));
        case T_FLOAT:
          return add_text_to_right(text, float_text(text, l->u.real));
        case T_STRING:
          return add_text_to_left(r->u.const_string, svalue_strlen(r));
        default:
          bad_add("Bad type argument to +. Had %s and %s\n");
      }
    case T_ARRAY:
      if (l->type != T_ARRAY) bad_add("Bad type argument to +. Had %s and %s\n");
      // Consumes both references (nothing when it raises).
      l->u.arr = add_array(l->u.arr, r->u.arr);
      // Only the slot is dropped. add_array has already used up the right reference, so pop_stack
      // here would release it twice.
      --sp;
      return;
    case T_MAPPING: {
      if (l->type != T_MAPPING) bad_add("Bad type argument to +. Had %s and %s\n");
      // The sum is built while both operands are still on the stack, so an error inside loses
      // nothing. Afterwards pop_stack releases the right mapping and leaves sp on the left one,
      // which is freed by hand. The slot keeps its T_MAPPING tag and only its pointer changes.
      mapping_t *m = add_mapping(l->u.map, r->u.map);
      pop_stack();
      free_mapping(sp->u.map);
      sp->u.map = m;
      return;
    }
    case T_BUFFER: {
      if (l->type != T_BUFFER) bad_add("Bad type argument to +. Had %s and %s.\n");
      // Same order as for mappings: concat_buffers may raise on size and consumes nothing, so both
      // operands must stay in place until it returns.
      buffer_t *b = concat_buffers(l->u.buf, r->u.buf);
      pop_stack();
      free_buffer(sp->u.buf);
      sp->u.buf = b;
      return;
    }
    default:
      bad_add("Bad type argument to +.  Had %s and %s.\n");
  }
}

void c_subtract() {
  svalue *l = sp - 1, *r = sp;
  // A left type that is allowed but meets an unsuitable right one breaks out to the two errors at
  // the end, which pick the wording. int - string reports a bad right type; int - array reports
  // incompatible types, since an array is a valid right operand for some other left.
  switch (l->type) {
    case T_INT:
      if (r->type == T_INT) return binary_int_result(ar::sub(l->u.number, r->u.number));
      if (r->type == T_FLOAT) return binary_float_result(static_cast<float>(l->u.number) - r->u.real);
      break;
    case T_FLOAT:
      // Type tags are bit flags, so one mask test accepts either number kind.
      if (r->type & T_NUMERIC) return binary_float_result(l->u.real - as_float(r));
      break;
    case T_ARRAY:
      if (r->type == T_ARRAY) {
        l->u.arr = subtract_array(l->u.arr, r->u.arr);  // consumes both
        --sp;
        return;
      }
      break;
    default:
      error("Bad left type to -.\n");
  }
  if (!(r->type & (T_NUMERIC | T_ARRAY))) error("Bad right type to -.\n");
  error("Arguments to - do not have compatible types.\n");
}

void c_multiply() {
  svalue *l = sp - 1, *r = sp;
  if (l->type == T_INT && r->type == T_INT) return binary_int_result(ar::mul(l->u.number, r->u.number));
  // Two ints were handled above and stay integer, so at least one side is a float here: 3 * 0.5
  // gives 1.5.
  if ((l->type & T_NUMERIC) && (r->type & T_NUMERIC)) return binary_float_result(as_float(l) * as_float(r));
  if (l->type == T_MAPPING && r->type == T_MAPPING) {
    mapping_t *m = compose_mapping(l->u.map, r->u.map, true);
    pop_stack();
    free_mapping(sp->u.map);
    sp->u.map = m;
    return;
  }
  error("Args to * are not compatible.\n");
}

void c_divide() {
  svalue *l = sp - 1, *r = sp;
  switch (l->type) {
    case T_INT:
      if (r->type == T_INT) {
        if (r->u.number == 0) error("Division by zero\n");
        return binary_int_result(ar::idiv(l->u.number, r->u.number));
      }
      if (r->type == T_FLOAT) {
        // The comparison also catches -0.0, which equals 0.0f. A NaN divisor passes and yields
        // NaN.
        if (r->u.real == 0.0f) error("Division by 0.0\n");
        return binary_float_result(static_cast<float>(l->u.number) / r->u.real);
      }
      bad_argument(r, T_NUMERIC, 2, F_DIVIDE);
    case T_FLOAT:
      if (r->type & T_NUMERIC) {
        // The divisor is converted before the zero test, so int 0 and float 0.0 share one check
        // and one message.
        float d = as_float(r);
        if (d == 0.0f) error("Division by zero\n");
        return binary_float_result(l->u.real / d);
      }
      bad_argument(r, T_NUMERIC, 2, F_DIVIDE);
    default:
      bad_argument(l, T_NUMERIC, 1, F_DIVIDE);
  }
}

void c_mod() {
  check_int_operands(F_MOD);
  // Both operands are known to be ints by now, so the union member can be read directly. The zero
  // test must precede imod.
  if (sp->u.number == 0) error("Modulus by zero.\n");
  binary_int_result(ar::imod((sp - 1)->u.number, sp->u.number));
}

// ---- bitwise ----

void f_and() {
  svalue *l = sp - 1, *r = sp;
  if (l->type == T_ARRAY) {
    if (r->type != T_ARRAY) bad_argument(r, T_ARRAY, 2, F_AND);
    l->u.arr = intersect_array(r->u.arr, l->u.arr);  // right operand first; consumes both
    --sp;
    return;
  }
  // An array on the left was dealt with above, so this message offers both accepted kinds, while
  // the next one asks for an int to match the int on the left.
  if (l->type != T_INT) bad_argument(l, T_INT | T_ARRAY, 1, F_AND);
  if (r->type != T_INT) bad_argument(r, T_INT, 2, F_AND);
  binary_int_result(l->u.number & r->u.number);
}

void f_or() {
  check_int_operands(F_OR);
  binary_int_result((sp - 1)->u.number | sp->u.number);
}

void f_xor() {
  check_int_operands(F_XOR);
  binary_int_result((sp - 1)->u.number ^ sp->u.number);
}

void f_lsh() {
  check_int_operands(F_LSH);
  binary_int_result(ar::shl((sp - 1)->u.number, sp->u.number));
}

void f_rsh() {
  check_int_operands(F_RSH);
  binary_int_result(ar::shr((sp - 1)->u.number, sp->u.number));
}

// ---- unary ----

void c_not() {
  // The test is taken before the release, while the slot still holds its value. Only the int 0
  // gives 1: float 0.0, like any other non-int value, gives 0.
  bool zero = sp->type == T_INT && sp->u.number == 0;
  free_svalue(sp);
  *sp = make_number(zero ? 1 : 0);
}

void c_negate() {
  if (sp->type == T_INT)
    *sp = make_number(ar::neg(sp->u.number));
  else if (sp->type == T_FLOAT)
    *sp = make_real(-sp->u.real);
  else
    error("Bad argument to unary minus\n");
}

void c_compl() {
  if (sp->type != T_INT) error("Bad argument to ~\n");
  *sp = make_number(~sp->u.number);
}

// ---- comparisons ----

bool pop_lt() {
  // The int pair is a shortcut that gives the same answer as ordered. The operands are popped only
  // after the comparison, which may read their texts; if ordered raises, they remain for the
  // unwinding. The answer goes to the C++ caller and nothing is pushed.
  bool b = both_ints() ? (sp - 1)->u.number < sp->u.number : ordered(F_LT, lt_op{});
  pop_2_elems();
  return b;
}
bool pop_le() {
  bool b = both_ints() ? (sp - 1)->u.number <= sp->u.number : ordered(F_LE, le_op{});
  pop_2_elems();
  return b;
}
bool pop_ge() {
  // This cannot be replaced by negating pop_lt: with a NaN operand both return false.
  bool b = both_ints() ? (sp - 1)->u.number >= sp->u.number : ordered(F_GE, ge_op{});
  pop_2_elems();
  return b;
}

// These four replace the two operands by a 0 or 1 on the stack, whereas the pop_ forms remove both
// and return a bool.
void c_lt() { binary_truth_result(ordered(F_LT, lt_op{})); }
void c_le() { binary_truth_result(ordered(F_LE, le_op{})); }
void c_gt() { binary_truth_result(ordered(F_GT, gt_op{})); }
void c_ge() { binary_truth_result(ordered(F_GE, ge_op{})); }

// ---- equality ----

bool svalues_equal(const svalue *a, const svalue *b) {
  // Unlike ordered, a type mismatch is an answer here, not an error: an int never equals a string.
  // Int and float do compare, as floats, so 1 equals 1.0. No reference changes hands; callers
  // release the operands.
  switch (a->type) {
    case T_INT:
      if (b->type == T_INT) return a->u.number == b->u.number;
      return b->type == T_FLOAT && static_cast<float>(a->u.number) == b->u.real;
    case T_FLOAT:
      if (b->type == T_FLOAT) return a->u.real == b->u.real;
      return b->type == T_INT && a->u.real == static_cast<float>(b->u.number);
    case T_STRING:
      if (b->type != T_STRING) return false;
      if (a->u.const_string == b->u.const_string) return true;
      // Interned strings of equal text share one address.
      if (a->subtype == STRING_SHARED && b->subtype == STRING_SHARED) return false;
      // Lengths are compared only when both strings are counted. A difference settles the matter
      // without reading the text; any other pairing goes on to strcmp.
      if ((a->subtype & STRING_COUNTED) && (b->subtype & STRING_COUNTED) &&
          COUNTED_STRLEN(a->u.const_string) != COUNTED_STRLEN(b->u.const_string))
        return false;
      return std::strcmp(a->u.const_string, b->u.const_string) == 0;
    case T_CLASS:
      return false;  // not even the same instance
    default:
      // Arrays, objects, mappings, functions and buffers: the same record.
      return a->type == b->type && a->u.ptr == b->u.ptr;
  }
}

bool pop_eq() {
  bool b = svalues_equal(sp - 1, sp);
  pop_2_elems();
  return b;
}

void f_eq() { binary_truth_result(svalues_equal(sp - 1, sp)); }
// Being the plain negation, this gives 1 for NaN against itself and for two class values, even of
// the same instance.
void f_ne() { binary_truth_result(!svalues_equal(sp - 1, sp)); }
