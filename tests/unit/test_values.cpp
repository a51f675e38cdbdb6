// The value record: type names, the undefined zero, the value stack limits,
// and the 32-bit arithmetic helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "interpreter/error.h"
#include "values/arith.h"
#include "values/stack.h"
#include "values/stralloc.h"

TEST(Values, TypeNames) {
  // A code that combines two kinds gets a single name, not a joined one: T_STRING | T_INT reads as
  // "int".
  const struct {
    unsigned code;
    const char *name;
  } cases[] = {
      {T_INT, "int"},           {T_STRING, "string"},       {T_ARRAY, "array"},
      {T_OBJECT, "object"},     {T_MAPPING, "mapping"},     {T_FUNCTION, "function"},
      {T_FLOAT, "float"},       {T_BUFFER, "buffer"},       {T_CLASS, "class"},
      {T_INVALID, "*invalid*"}, {T_LVALUE, "*lvalue*"},     {T_LVALUE_BYTE, "*lvalue_byte*"},
      {T_LVALUE_RANGE, "*lvalue_range*"}, {T_ERROR_HANDLER, "*error_handler*"},
      {0x2000, "*unknown*"},    {T_STRING | T_INT, "int"},  {T_FLOAT | T_CLASS, "float"},
  };
  for (const auto &c : cases) EXPECT_STREQ(type_name(c.code), c.name) << c.code;
}

TEST(Values, UndefinedZero) {
  EXPECT_TRUE(is_undefined(&const0u));
  EXPECT_FALSE(is_undefined(&const0));
  svalue copy;
  // The copy is uninitialized, so the assignment must not try to free an old value in it.
  assign_svalue_no_free(&copy, &const0u);
  EXPECT_TRUE(is_undefined(&copy));  // copying keeps the subtype
}

TEST(Values, StackHolds995ValuesAndRaisesOnThe996th) {
  reset_value_stack(false);
  for (int i = 0; i < 995; i++) push_number(i);
  // Cleared so that the 1 checked below can only come from the failing push. sp points at the top
  // value, hence the + 1 in the count, which must still be 995 after the error.
  too_deep_error = 0;
  bool raised = false;
  try {
    push_number(995);
  } catch (const marl_error &e) {
    raised = true;
    EXPECT_EQ(e.message, "*stack overflow\n");
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(too_deep_error, 1);
  EXPECT_EQ(sp - start_of_stack + 1, 995);
  // Multi-value pushes check room before pushing any.
  reset_value_stack(false);
  // 990 + 10 would pass 995, so the whole push is refused and the count stays 990 rather than
  // stopping at 995.
  push_undefineds(990);
  EXPECT_THROW(push_undefineds(10), marl_error);
  EXPECT_EQ(sp - start_of_stack + 1, 990);
  reset_value_stack(false);
  too_deep_error = 0;
}

TEST(Values, AssignOntoItselfKeepsString) {
  svalue v{};
  v.type = T_STRING;
  v.subtype = STRING_SHARED;
  v.u.string = make_shared_string("velmor-self-assign");
  // The variable holds the only reference: releasing the old value before taking the new one would
  // free the string being assigned. The count must end at 1, neither lost nor leaked.
  assign_svalue(&v, &v);
  EXPECT_STREQ(v.u.string, "velmor-self-assign");
  EXPECT_EQ(COUNTED_REFS(v.u.string), 1u);
  free_svalue(&v);
}

TEST(Values, PushedFloatsAreSinglePrecision) {
  push_real(0.1);
  EXPECT_EQ(sp->u.real, 0.1f);
  pop_stack();
}

TEST(Arith, WrappingAndEdgeCases) {
  using namespace marl_arith;
  // Results keep the low 32 bits: 65536 * 65536 is 2^32, which leaves 0.
  EXPECT_EQ(add(INT_MAX, 1), INT_MIN);
  EXPECT_EQ(sub(INT_MIN, 1), INT_MAX);
  EXPECT_EQ(mul(65536, 65536), 0);
  EXPECT_EQ(neg(INT_MIN), INT_MIN);
  // The true quotient, 2^31, does not fit in an int, and plain C++ division would be undefined
  // here.
  EXPECT_EQ(idiv(INT_MIN, -1), INT_MIN);
  EXPECT_EQ(imod(INT_MIN, -1), 0);
  EXPECT_EQ(idiv(-7, 2), -3);
  EXPECT_EQ(imod(-7, 2), -1);
  // The shift count is taken modulo 32, so 33 shifts by 1.
  EXPECT_EQ(shl(1, 33), 2);
  EXPECT_EQ(shr(-8, 1), -4);
  EXPECT_EQ(float_to_int(NAN), INT_MIN);
  EXPECT_EQ(float_to_int(3e9), INT_MIN);
  EXPECT_EQ(float_to_int(-3e9), INT_MIN);
  EXPECT_EQ(float_to_int(-2.9), -2);
}
