// Compound assignments: what is stored in the target and what is left as
// the result, per target kind, on plain and byte lvalues, with every error
// text (after which the target is unchanged).
#include <climits>

#include "interpreter/operator_support.h"
#include "operator_test_util.h"

using namespace optest;

namespace {

using CompoundAssign = OperatorTest;

// Operands are laid out by hand on the interpreter stack, one compound operator runs on them, and
// two texts are compared: what it leaves as the result, or the error it raises, and what the
// target holds afterwards. The right side is pushed first and the lvalue last, on top. Most checks
// are table rows passed through run_cases and assign_op. Byte targets and in-place string growth
// need their own stack setup, because they look at a raw byte or at reference counts.
struct outcome {
  std::string result, target;
};

// `target` plays the variable; its reference and rhs's belong to the call.
outcome assign_op(void (*op)(), svalue target, svalue rhs) {
  // Taken before the operands are pushed, so it is the height the stack returns to once both are
  // consumed.
  svalue *base = sp;
  *push_slot() = rhs;
  svalue *lv = push_slot();
  lv->type = T_LVALUE;
  lv->subtype = 0;
  // This points at the by-value parameter, so the lvalue is valid only until the function returns.
  lv->u.lvalue = &target;
  // Braced initialisers are evaluated left to right, so the operator has run before the target is
  // shown. With the order reversed, target would hold the old value.
  outcome o{run_on_stack(base, op), show(&target)};
  free_svalue(&target);
  return o;
}

// The argument 0 keeps the result on the stack and 1 leaves nothing; the wrappers give both forms
// the signature that the tables need.
void add_eq() { c_add_eq(0); }
void void_add_eq() { c_add_eq(1); }

struct compound_case {
  void (*op)();
  svalue target, rhs;
  std::string result;
  std::string target_after = "";  // "" = unchanged
};

void run_cases(std::initializer_list<compound_case> cases) {
  for (const auto &c : cases) {
    // The text has to be made before the call, since assign_op gives up the reference that the
    // target holds.
    std::string before = show(&c.target);
    outcome o = assign_op(c.op, c.target, c.rhs);
    std::string expected_target = c.target_after.empty() ? before : c.target_after;
    EXPECT_TEXT(c.result, o.result) << before;
    EXPECT_EQ(o.target, expected_target) << before << " (" << c.result << ")";
  }
}

// A byte lvalue on the stack, as the index instructions leave it.
void push_byte_lvalue(unsigned char *p, uint16_t kind) {
  // The kind tells a string byte from a buffer byte, which follow different rules for 0. The
  // global record is overwritten by each call, so set up one byte target at a time.
  global_lvalue_byte.subtype = kind;
  global_lvalue_byte.u.lvalue_byte = p;
  *push_slot() = global_lvalue_byte;
}

}  // namespace

TEST_F(CompoundAssign, AddEq) {
  // A float sum stored in an int target is cut toward zero: 1 + 2.7 gives 3, and -1 - 0.5 gives
  // -1. INT_MAX + 1 wraps to the smallest int. When both mappings have a key the right side wins,
  // so key 1 goes from 10 to 11.
  run_cases({
      {add_eq, num(1), num(2), "3", "3"},
      {add_eq, num(INT_MAX), num(1), "-2147483648", "-2147483648"},
      {add_eq, undefined_zero(), num(0), "0", "0"},
      // An int target stays an int, and so does the result.
      {add_eq, num(1), real(2.7f), "3", "3"},
      {add_eq, num(-1), real(-0.5f), "-1", "-1"},
      {add_eq, real(1.5f), num(1), "2.5f", "2.5f"},
      {add_eq, real(1.5f), real(0.25f), "1.75f", "1.75f"},
      {add_eq, num(1), cstr("a"), "*Left hand side of += is a number (or zero); right side is not a number.\n"},
      {add_eq, real(1), empty_arr(), "*Left hand side of += is a number (or zero); right side is not a number.\n"},
      {add_eq, cstr("a"), sstr("b"), "\"ab\"", "\"ab\""},
      {add_eq, sstr("a"), num(10), "\"a10\"", "\"a10\""},
      {add_eq, mstr("a"), real(1.5f), "\"a1.500000\"", "\"a1.500000\""},
      {add_eq, cstr("a"), empty_arr(), "*Bad argument 2 to +=\nExpected: int or string or float Got: "},
      {add_eq, arr(ints({1})), arr(ints({2, 3})), "({1,2,3})", "({1,2,3})"},
      {add_eq, empty_arr(), num(1), "*Bad argument 2 to +=\nExpected: array Got: 1.\n"},
      {add_eq, imap({1, 10}), imap({1, 11, 2, 20}), "([1:11,2:20])", "([1:11,2:20])"},
      {add_eq, imap({}), num(1), "*Bad argument 2 to +=\nExpected: mapping Got: 1.\n"},
      {add_eq, buf_value({1}), buf_value({2}), "<b:1,2>", "<b:1,2>"},
      {add_eq, buf_value({1}), num(1), "*Bad argument 2 to +=\nExpected: buffer Got: 1.\n"},
      {add_eq, class_value(), num(1), "*Bad argument 1 to +=()\n"},
      // The statement form leaves nothing.
      {void_add_eq, num(1), num(2), "<none>", "3"},
      {void_add_eq, cstr("x"), cstr("y"), "<none>", "\"xy\""},
      {void_add_eq, class_value(), num(1), "*Bad argument 1 to +=()\n"},
  });
}

TEST_F(CompoundAssign, AddEqGrowsASinglyReferencedStringInPlace) {
  svalue s = mstr("ab");
  svalue *base = sp;
  for (int i = 0; i < 3; i++) {
    // Appending in place must neither add a string to this count nor give the text a second
    // holder, so it is read afresh before each round.
    int32_t strings = num_distinct_strings;
    push_constant_string("cd");
    svalue *lv = push_slot();
    *lv = svalue{};
    lv->type = T_LVALUE;
    lv->u.lvalue = &s;
    c_add_eq(1);
    EXPECT_EQ(sp, base);
    EXPECT_EQ(num_distinct_strings, strings) << "the text was copied";
    EXPECT_EQ(COUNTED_REFS(s.u.string), 1u);
  }
  EXPECT_EQ(show(&s), "\"abcdcdcd\"");
  // s += s with the string held once more by the right operand: a copy.
  push_svalue(&s);
  svalue *lv = push_slot();
  *lv = svalue{};
  lv->type = T_LVALUE;
  lv->u.lvalue = &s;
  c_add_eq(0);
  EXPECT_EQ(show(sp), "\"abcdcdcdabcdcdcd\"");
  EXPECT_EQ(show(&s), "\"abcdcdcdabcdcdcd\"");
  // The result and s are separate holders of their text, so each is released on its own.
  pop_stack();
  free_svalue(&s);

  // Appending a string to itself while it is the only holder: the text is
  // read from the grown block, not from where it used to be.
  svalue t = mstr("xyz");
  marl_ops::append_to_string_value(&t, t.u.string, 3);
  EXPECT_EQ(show(&t), "\"xyzxyz\"");
  free_svalue(&t);
}

TEST_F(CompoundAssign, AddEqOnBytes) {
  // The sum is reduced to one byte before it is stored: 'a' is 97, and 97 + 258 = 355 leaves 99,
  // which is 'c'. For 255 + 1 that leaves 0, which a string refuses and a buffer accepts. The
  // result is the new byte as a number.
  const struct {
    uint16_t kind;
    unsigned char byte;
    svalue rhs;
    std::string result;
    unsigned char after;
  } cases[] = {
      {LVALUE_BYTE_STRING, 'a', num(1), "98", 'b'},
      {LVALUE_BYTE_STRING, 'a', num(-1), "96", '`'},
      {LVALUE_BYTE_STRING, 'a', num(256 + 2), "99", 'c'},
      {LVALUE_BYTE_STRING, 255, num(1), "*Strings cannot contain 0 bytes.\n", 255},
      {LVALUE_BYTE_STRING, 'a', cstr("b"), "*Bad right type to += of char lvalue.\n", 'a'},
      {LVALUE_BYTE_STRING, 'a', real(1), "*Bad right type to += of char lvalue.\n", 'a'},
      {LVALUE_BYTE_BUFFER, 255, num(1), "0", 0},
      {LVALUE_BYTE_BUFFER, 0, num(-1), "255", 255},
  };
  for (const auto &c : cases) {
    // The operator writes through a pointer, so it gets a local copy and the table row stays
    // constant.
    unsigned char byte = c.byte;
    svalue *base = sp;
    *push_slot() = c.rhs;
    push_byte_lvalue(&byte, c.kind);
    EXPECT_TEXT(c.result, run_on_stack(base, [] { c_add_eq(0); })) << int(c.byte);
    // In the error rows this is the starting byte, so it also checks that a refused assignment
    // wrote nothing.
    EXPECT_EQ(byte, c.after) << int(c.byte);
  }
  // (void)+= on a byte leaves nothing.
  unsigned char byte = 'a';
  svalue *base = sp;
  push_number(1);
  push_byte_lvalue(&byte, LVALUE_BYTE_STRING);
  c_add_eq(1);
  EXPECT_EQ(sp, base);
  EXPECT_EQ(byte, 'b');
  // The other compound assignments do not take byte targets.
  push_number(1);
  push_byte_lvalue(&byte, LVALUE_BYTE_STRING);
  EXPECT_EQ(run_on_stack(base, f_sub_eq), "*Bad left type to -=\n");
  // Nor does += take a range.
  push_number(1);
  *push_slot() = global_lvalue_range_sv;
  EXPECT_EQ(run_on_stack(base, [] { c_add_eq(0); }), "*Bad argument 1 to +=()\n");
}

TEST_F(CompoundAssign, SubMultDivMod) {
  // 7 - 0.5 is 6.5, stored as 6 and returned as 6f. The mapping product looks up each left value
  // among the right keys: 1 leads to 2 and on to 20, while 3 leads to 4, which is missing, so that
  // pair goes. INT_MIN / -1 does not fit an int and has to come out as INT_MIN instead of
  // trapping. The two letters after a division by 0 give the operand kinds, left then right, with
  // n for int and r for float.
  run_cases({
      {f_sub_eq, num(7), num(2), "5", "5"},
      {f_sub_eq, num(INT_MIN), num(1), "2147483647", "2147483647"},
      // An int target stays an int; the result is that int as a float.
      {f_sub_eq, num(7), real(0.5f), "6f", "6"},
      {f_sub_eq, real(2.5f), num(1), "1.5f", "1.5f"},
      {f_sub_eq, arr(ints({1, 2, 2, 3})), arr(ints({2})), "({1,3})", "({1,3})"},
      {f_sub_eq, num(1), cstr("a"), "*Bad right type to -=\n"},
      {f_sub_eq, cstr("a"), cstr("a"), "*Bad right type to -=\n"},
      {f_sub_eq, cstr("a"), num(1), "*Bad left type to -=\n"},
      {f_sub_eq, num(1), empty_arr(), "*Arguments to -= do not match in type.\n"},
      {f_sub_eq, empty_arr(), real(1), "*Arguments to -= do not match in type.\n"},

      {f_mult_eq, num(6), num(7), "42", "42"},
      {f_mult_eq, num(3), real(1.5f), "4f", "4"},
      {f_mult_eq, real(1.5f), num(2), "3f", "3f"},
      {f_mult_eq, imap({1, 2, 3, 4}), imap({2, 20}), "([1:20])", "([1:20])"},
      {f_mult_eq, cstr("a"), num(2), "*Bad left type to *=\n"},
      {f_mult_eq, num(2), imap({}), "*Bad left type to *=\n"},
      {f_mult_eq, num(2), cstr("a"), "*Bad right type to *=\n"},

      {f_div_eq, num(7), num(2), "3", "3"},
      {f_div_eq, num(INT_MIN), num(-1), "-2147483648", "-2147483648"},
      {f_div_eq, num(7), real(2), "3f", "3"},
      {f_div_eq, real(7), num(2), "3.5f", "3.5f"},
      {f_div_eq, real(1), real(4), "0.25f", "0.25f"},
      {f_div_eq, num(7), num(0), "*Division by 0nn\n"},
      {f_div_eq, num(7), real(0), "*Division by 0nr\n"},
      {f_div_eq, real(7), num(0), "*Division by 0rn\n"},
      {f_div_eq, real(7), real(0), "*Division by 0rr\n"},
      {f_div_eq, cstr("a"), num(1), "*Bad left type to /=\n"},
      {f_div_eq, num(1), cstr("a"), "*Bad right type to /=\n"},
      {f_div_eq, real(1), cstr("a"), "*Bad right type to /=\n"},

      {f_mod_eq, num(7), num(-2), "1", "1"},
      {f_mod_eq, num(INT_MIN), num(-1), "0", "0"},
      {f_mod_eq, num(7), num(0), "*Modulo by 0\n"},
      {f_mod_eq, real(7), num(2), "*Bad left type to %=\n"},
      {f_mod_eq, num(7), real(2), "*Bad right type to %=\n"},
  });
}

TEST_F(CompoundAssign, IntegerOnlyOperators) {
  // A shift count wraps at 32, so shifting 1 by 33 moves it one place and gives 2. The right shift
  // keeps the sign: -8 becomes -4.
  run_cases({
      {f_and_eq, num(12), num(10), "8", "8"},
      {f_or_eq, num(12), num(3), "15", "15"},
      {f_xor_eq, num(12), num(10), "6", "6"},
      {f_lsh_eq, num(1), num(33), "2", "2"},
      {f_rsh_eq, num(-8), num(1), "-4", "-4"},
      {f_and_eq, undefined_zero(), num(1), "0", "0"},
  });
  const struct {
    void (*op)();
    const char *name;
  } ops[] = {{f_and_eq, "&="}, {f_or_eq, "|="}, {f_xor_eq, "^="}, {f_lsh_eq, "<<="}, {f_rsh_eq, ">>="}};
  for (const auto &o : ops) {
    std::string name = o.name;
    // The target is looked at first.
    EXPECT_EQ(assign_op(o.op, real(1), cstr("a")).result, "*Bad left type to " + name + "\n");
    // The target is an int here, so the left check passes and the error names the right side.
    EXPECT_EQ(assign_op(o.op, num(1), real(1)).result, "*Bad right type to " + name + "\n");
  }
}
