// Binary, unary, comparison and equality instructions: results by operand
// kind, wrapping and truncation, every error text, and the growth of a
// singly referenced string in place.
#include <climits>

#include "interpreter/instrs.h"
#include "operator_test_util.h"

using namespace optest;

namespace {

using Operators = OperatorTest;

// One row of a table: an instruction, its two operands and the text wanted, which is either the
// printed result or the error message, recognisable by its leading asterisk.
struct binary_case {
  const char *name;
  void (*op)();
  // The row owns a reference to each operand, and the instruction releases it. A row can therefore
  // be run once unless extra references are taken first, as the equality test does.
  svalue l, r;
  std::string expected;
};

// Hands each row's operands to its instruction once; the name in the failure message tells which
// row went wrong.
void run_cases(std::initializer_list<binary_case> cases) {
  for (const auto &c : cases) EXPECT_TEXT(c.expected, binary(c.op, c.l, c.r)) << c.name;
}

}  // namespace

// Integer sums wrap at 32 bits, and a number next to a string is turned into text on whichever
// side it stands. When mappings share a key the right value wins: key 2 holds 20 on the left and
// 99 on the right, and 99 stays. The error texts also differ in spacing and final period, so they
// cannot be folded into one format without changing what these rows expect.
TEST_F(Operators, Addition) {
  run_cases({
      {"int+int", c_add, num(1), num(2), "3"},
      {"wraps", c_add, num(INT_MAX), num(1), "-2147483648"},
      {"undefined+0 is ordinary", c_add, undefined_zero(), num(0), "0"},
      {"int+float", c_add, num(1), real(2.5f), "3.5f"},
      {"float+int", c_add, real(2.5f), num(1), "3.5f"},
      {"float+float single precision", c_add, real(0.1f), real(0.2f), "0.300000012f"},
      {"string+int", c_add, cstr("ab"), num(1), "\"ab1\""},
      {"int+string", c_add, num(-1), cstr("ab"), "\"-1ab\""},
      {"string+INT_MIN", c_add, cstr("k"), num(INT_MIN), "\"k-2147483648\""},
      {"INT_MAX+string", c_add, num(INT_MAX), cstr("k"), "\"2147483647k\""},
      {"string+0", c_add, cstr("k"), num(0), "\"k0\""},
      {"float+string", c_add, real(1.5f), cstr("x"), "\"1.500000x\""},
      {"string+float", c_add, cstr("x"), real(-0.25f), "\"x-0.250000\""},
      {"string+string", c_add, cstr("ab"), sstr("cd"), "\"abcd\""},
      {"array+array", c_add, arr(ints({1, 2})), arr(ints({3})), "({1,2,3})"},
      {"mapping+mapping", c_add, imap({1, 10, 2, 20}), imap({2, 99, 3, 30}), "([1:10,2:99,3:30])"},
      {"buffer+buffer", c_add, buf_value({1, 2}), buf_value({3}), "<b:1,2,3>"},
      // The wording depends on the right operand's kind.
      {"right int", c_add, empty_arr(), num(1), "*Bad type argument to +.  Had array and int.\n"},
      {"right class", c_add, num(1), class_value(), "*Bad type argument to +.  Had int and class.\n"},
      {"right float", c_add, imap({}), real(1), "*Bad type argument to +. Had mapping and float\n"},
      {"right string", c_add, empty_arr(), cstr("a"), "*Bad type argument to +. Had array and string\n"},
      {"right array", c_add, num(1), empty_arr(), "*Bad type argument to +. Had int and array\n"},
      {"right mapping", c_add, empty_arr(), imap({}), "*Bad type argument to +. Had array and mapping\n"},
      {"right buffer", c_add, cstr("a"), buf_value({}), "*Bad type argument to +. Had string and buffer.\n"},
  });
}

// Products keep their low 32 bits, so 65536 * 65536 = 2^32 gives 0. Division truncates toward zero
// and the remainder takes the sign of the left operand: -7 / 2 is -3 and -7 % 2 is -1. INT_MIN
// with -1 needs its own handling, because the quotient 2147483648 does not fit and plain C++
// leaves both operations undefined. Multiplying mappings chains them: 1 leads to 2 and 2 to 20,
// giving 1:20, while 3 leads to 4, which the right side lacks, so it drops out.
TEST_F(Operators, SubtractMultiplyDivideModulus) {
  run_cases({
      {"int-int", c_subtract, num(5), num(7), "-2"},
      {"wraps", c_subtract, num(INT_MIN), num(1), "2147483647"},
      {"int-float", c_subtract, num(1), real(0.5f), "0.5f"},
      {"float-int", c_subtract, real(2.5f), num(1), "1.5f"},
      {"array-array", c_subtract, arr(ints({1, 2, 2, 3})), arr(ints({2})), "({1,3})"},
      {"bad left", c_subtract, cstr("a"), num(1), "*Bad left type to -.\n"},
      {"bad right", c_subtract, num(1), cstr("a"), "*Bad right type to -.\n"},
      {"int-array", c_subtract, num(1), empty_arr(), "*Arguments to - do not have compatible types.\n"},
      {"array-int", c_subtract, empty_arr(), num(1), "*Arguments to - do not have compatible types.\n"},

      {"int*int", c_multiply, num(6), num(7), "42"},
      {"wraps", c_multiply, num(65536), num(65536), "0"},
      {"int*float", c_multiply, num(2), real(1.25f), "2.5f"},
      {"compose", c_multiply, imap({1, 2, 3, 4}), imap({2, 20}), "([1:20])"},
      {"bad", c_multiply, cstr("a"), num(2), "*Args to * are not compatible.\n"},
      {"mapping*int", c_multiply, imap({}), num(2), "*Args to * are not compatible.\n"},

      {"7/2", c_divide, num(7), num(2), "3"},
      {"-7/2 truncates", c_divide, num(-7), num(2), "-3"},
      {"INT_MIN/-1", c_divide, num(INT_MIN), num(-1), "-2147483648"},
      {"int/0", c_divide, num(7), num(0), "*Division by zero\n"},
      {"int/float", c_divide, num(1), real(2), "0.5f"},
      {"int/0.0", c_divide, num(1), real(0), "*Division by 0.0\n"},
      {"float/int", c_divide, real(7), num(2), "3.5f"},
      {"float/0", c_divide, real(7), num(0), "*Division by zero\n"},
      {"float/-0.0", c_divide, real(7), real(-0.0f), "*Division by zero\n"},
      {"bad left", c_divide, cstr("a"), num(1), "*Bad argument 1 to /\nExpected: int or float Got: \"a\".\n"},
      {"bad right", c_divide, num(1), cstr("a"), "*Bad argument 2 to /\nExpected: int or float Got: \"a\".\n"},

      {"7%-2", c_mod, num(7), num(-2), "1"},
      {"-7%2", c_mod, num(-7), num(2), "-1"},
      {"INT_MIN%-1", c_mod, num(INT_MIN), num(-1), "0"},
      {"by zero", c_mod, num(7), num(0), "*Modulus by zero.\n"},
      {"bad left", c_mod, cstr("a"), num(1), "*Bad argument 1 to %\nExpected: int Got: \"a\".\n"},
      {"bad right", c_mod, num(1), real(1), "*Bad argument 2 to %\nExpected: int Got: "},
  });
}

// Shift counts use their low five bits: 33 acts as 1, -1 as 31 and 36 as 4, so 256 >> 36 is 16. In
// 3 << 31 the lower bit lands on the sign and the upper one is lost, leaving INT_MIN. For & the
// left operand decides what the right one must be, hence an array on the left asks for an array.
TEST_F(Operators, Bitwise) {
  run_cases({
      {"&", f_and, num(12), num(10), "8"},
      {"& arrays", f_and, arr(ints({3, 1, 2, 5})), arr(ints({5, 2, 9})), "({2,5})"},
      {"|", f_or, num(12), num(3), "15"},
      {"^", f_xor, num(12), num(10), "6"},
      {"<< wraps", f_lsh, num(3), num(31), "-2147483648"},
      {"<< count mod 32", f_lsh, num(1), num(33), "2"},
      {"<< negative count", f_lsh, num(1), num(-1), "-2147483648"},
      {">> arithmetic", f_rsh, num(-8), num(1), "-4"},
      {">> count mod 32", f_rsh, num(256), num(36), "16"},
      {"& bad left", f_and, cstr("a"), num(1), "*Bad argument 1 to &\nExpected: int or array Got: \"a\".\n"},
      {"& bad right", f_and, num(1), cstr("a"), "*Bad argument 2 to &\nExpected: int Got: \"a\".\n"},
      {"& array with int", f_and, empty_arr(), num(1), "*Bad argument 2 to &\nExpected: array Got: 1.\n"},
      {"| bad left", f_or, cstr("a"), num(1), "*Bad argument 1 to |\nExpected: int Got: \"a\".\n"},
      {"^ bad right", f_xor, num(1), cstr("a"), "*Bad argument 2 to ^\nExpected: int Got: \"a\".\n"},
      {"<< bad", f_lsh, num(1), cstr("a"), "*Bad argument 2 to <<\nExpected: int Got: \"a\".\n"},
      {">> bad", f_rsh, cstr("a"), num(1), "*Bad argument 1 to >>\nExpected: int Got: \"a\".\n"},
  });
}

// Negating INT_MIN gives INT_MIN again, since its positive counterpart does not fit in 32 bits.
// The float 0, the empty string and arrays count as true for the not operator.
TEST_F(Operators, Unary) {
  const struct {
    void (*op)();
    svalue v;
    std::string expected;
  } cases[] = {
      {c_not, num(0), "1"},
      {c_not, undefined_zero(), "1"},
      {c_not, num(2), "0"},
      {c_not, real(0), "0"},  // only the integer 0 is false
      {c_not, cstr(""), "0"},
      {c_not, arr(ints({1})), "0"},
      {c_negate, num(5), "-5"},
      {c_negate, num(INT_MIN), "-2147483648"},
      {c_negate, real(1.5f), "-1.5f"},
      {c_negate, cstr("a"), "*Bad argument to unary minus\n"},
      {c_compl, num(0), "-1"},
      {c_compl, real(1), "*Bad argument to ~\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(unary(c.op, c.v), c.expected) << show(&c.v);
}

// NaN makes both < and >= yield 0, so >= cannot be computed as the opposite of <. Strings compare
// by unsigned byte, which puts "\xff" above "a", and a proper prefix is the smaller. The kind of
// the left operand selects which right operand the error message asks for.
TEST_F(Operators, Comparisons) {
  run_cases({
      {"1<2", c_lt, num(1), num(2), "1"},
      {"2<1", c_lt, num(2), num(1), "0"},
      {"1<1.5", c_lt, num(1), real(1.5f), "1"},
      {"1.5<1", c_lt, real(1.5f), num(1), "0"},
      {"strings", c_lt, cstr("abc"), cstr("abd"), "1"},
      {"byte order", c_gt, cstr("\xff"), cstr("a"), "1"},
      {"prefix", c_lt, cstr("ab"), sstr("abc"), "1"},
      {"1<=1", c_le, num(1), num(1), "1"},
      {"1.0>=1", c_ge, real(1), num(1), "1"},
      {"2>1", c_gt, num(2), num(1), "1"},
      {"NaN<1", c_lt, nan_value(), num(1), "0"},
      {"NaN>=1", c_ge, nan_value(), num(1), "0"},
      {"number with string", c_lt, num(1), cstr("a"), "*Bad argument 2 to <\nExpected: int or float Got: \"a\".\n"},
      {"float with string", c_ge, real(1), cstr("a"), "*Bad argument 2 to >=\nExpected: int or float Got: \"a\".\n"},
      {"string with number", c_gt, cstr("a"), num(1), "*Bad argument 2 to >\nExpected: string Got: 1.\n"},
      {"other left", c_le, empty_arr(), num(1), "*Bad argument 1 to <=\nExpected: int or string or float Got: "},
  });
}

// These predicates return a C++ bool and leave no result on the stack, so the stack pointer must
// come back to where it was before the two pushes.
TEST_F(Operators, ComparisonPredicatesConsumeBothOperands) {
  const struct {
    bool (*pred)();
    svalue l, r;
    bool expected;
  } cases[] = {
      {pop_lt, num(1), num(2), true}, {pop_lt, cstr("b"), mstr("a"), false},
      {pop_le, real(2), num(2), true}, {pop_ge, num(1), real(1.5f), false},
      {pop_eq, mstr("x"), sstr("x"), true}, {pop_eq, num(0), real(0), true},
  };
  for (const auto &c : cases) {
    // Recorded before the operands go on, to catch a predicate that pops too little or leaves its
    // result behind.
    svalue *base = sp;
    *push_slot() = c.l;
    *push_slot() = c.r;
    EXPECT_EQ(c.pred(), c.expected);
    EXPECT_EQ(sp, base);
  }
  // The branch predicates name the comparison they evaluate.
  svalue *base = sp;
  // With a string on the left, >= demands a string on the right, so the 1 is the operand
  // complained about.
  push_constant_string("a");
  push_number(1);
  EXPECT_EQ(run_on_stack(base, pop_ge), "*Bad argument 2 to >=\nExpected: string Got: 1.\n");
}

// Checks each pair through the function and through both operators, with != expected to give the
// opposite of ==. Arrays compare by identity, so two built from the same numbers differ, while two
// empty ones are equal. A class instance is unequal even to itself.
TEST_F(Operators, Equality) {
  // Each operand owns one reference; the identity cases hold two to one record.
  auto another = [](const svalue &v) {
    svalue copy;
    // The copy is still uninitialised, so the assignment must not try to release an old value in
    // it. It takes the second reference that the row needs.
    assign_svalue_no_free(&copy, &v);
    return copy;
  };
  svalue cls = class_value(), one_arr = arr(ints({1})), one_map = imap({});
  const struct {
    const char *name;
    svalue l, r;
    bool equal;
  } cases[] = {
      {"0 == 0.0", num(0), real(0), true},
      {"1 == 1.5", num(1), real(1.5f), false},
      {"undefined == 0", undefined_zero(), num(0), true},
      {"texts", cstr("ab"), mstr("ab"), true},
      {"shared texts", sstr("ab"), sstr("ab"), true},
      {"lengths differ", mstr("ab"), mstr("abc"), false},
      {"shared vs malloc'd differ", sstr("ab"), mstr("ac"), false},
      {"string vs 0", cstr(""), num(0), false},
      {"arrays built apart", arr(ints({1, 2})), arr(ints({1, 2})), false},
      {"one array", one_arr, another(one_arr), true},
      {"empty arrays", empty_arr(), empty_arr(), true},
      {"one mapping", one_map, another(one_map), true},
      {"one buffer record", buf_value({}), buf_value({}), true},
      {"one class instance", cls, another(cls), false},
  };
  for (const auto &c : cases) {
    // The direct call leaves the row's references alone, so the same values can go through the
    // operators next.
    EXPECT_EQ(svalues_equal(&c.l, &c.r), c.equal) << c.name;
    svalue l = c.l, r = c.r;
    // Takes fresh references before each operator call. For the array held twice the count goes
    // from 2 to 4, and the operator brings it back to 2; without this step the first call would
    // use up the row's own references.
    assign_svalue_no_free(&l, &c.l);  // the operators release both operands
    assign_svalue_no_free(&r, &c.r);
    EXPECT_EQ(binary(f_eq, l, r), c.equal ? "1" : "0") << c.name;
    assign_svalue_no_free(&l, &c.l);
    assign_svalue_no_free(&r, &c.r);
    EXPECT_EQ(binary(f_ne, l, r), c.equal ? "0" : "1") << c.name;
  }
  // Gives back the references the table itself owned, after the last comparison has been made. The
  // table is const, so each value is released through a local copy.
  for (const auto &c : cases) {
    svalue l = c.l, r = c.r;
    free_svalue(&l);
    free_svalue(&r);
  }
}

TEST_F(Operators, SinglyReferencedStringGrowsWithoutACopy) {
  // A private string with one reference is extended: no new string record.
  push_malloced_string(int_string_copy("ab"));
  push_constant_string("cd");
  // Counted once both operands exist, so a difference afterwards can come just from the addition.
  int32_t strings = num_distinct_strings;
  c_add();
  EXPECT_EQ(num_distinct_strings, strings);
  EXPECT_EQ(show(sp), "\"abcd\"");
  EXPECT_EQ(sp->subtype, STRING_MALLOC);
  // The sum stays on the stack and serves as the left operand here, so the number's digits are
  // appended to the same string.
  push_number(5);
  c_add();
  EXPECT_EQ(num_distinct_strings, strings);
  EXPECT_EQ(show(sp), "\"abcd5\"");

  // Held twice, the string is left alone and the sum is a new string.
  char *held = ref_string(sp->u.string);
  push_constant_string("!");
  c_add();
  // The old string survives through the held reference and the sum gets a record of its own, hence
  // one more than before.
  EXPECT_EQ(num_distinct_strings, strings + 1);
  EXPECT_EQ(show(sp), "\"abcd5!\"");
  EXPECT_STREQ(held, "abcd5");
  // Addition gave up the stack's reference to the old string, so this drops the last one; the pop
  // then releases the sum.
  free_malloced_string(held);
  pop_stack();
}
