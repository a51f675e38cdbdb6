// operators.h — the operator instructions, as routines on the value stack.
//
// Each routine takes its operands from the top of the stack (left operand
// below, right operand on top) and leaves its result in their place.  The
// evaluator may handle the common integer cases inline and call these for
// everything else; the routines handle every case themselves, so calling
// one for two integers is always correct.  Names follow the instruction's
// routine column (translated code calls the same routines).
//
// All may raise error() (type errors, division by zero, limits); on a raise
// the operands are still on the stack, so the unwinding releases them.
// Integer arithmetic wraps (values/arith.h); results that are integers have
// subtype 0.
#pragma once

#include <cstdint>

// Binary arithmetic and bitwise operators: a b -> r.
void c_add();
void c_subtract();
void c_multiply();
void c_divide();
void c_mod();
void f_and();
void f_or();
void f_xor();
void f_lsh();
void f_rsh();

// Unary: v -> r.
void c_not();
void c_negate();
void c_compl();

// Comparisons and equality: a b -> 0 or 1.
void f_eq();
void f_ne();
void c_lt();
void c_le();
void c_gt();
void c_ge();
// The same as predicates that consume both operands (for the branch
// instructions, which push nothing).
bool pop_lt();
bool pop_le();
bool pop_ge();
bool pop_eq();

// == semantics on two values, without touching the stack or references.
struct svalue;
bool svalues_equal(const svalue *a, const svalue *b);


// Compound assignments: v lv -> r (the new value is stored in the target and
// left as the result).  c_add_eq(1) is (void)+=, which leaves nothing.
void c_add_eq(int is_void);
void f_sub_eq();
void f_and_eq();
void f_or_eq();
void f_xor_eq();
void f_lsh_eq();
void f_rsh_eq();
void f_mult_eq();
void f_div_eq();
void f_mod_eq();

// Ranges.  `code` has bit 0x10 when the first index counts from the end and
// bit 0x01 when the second does: s e c -> r.  f_extract_range(from_end):
// s c -> r (start only).
void f_range(int code);
void f_extract_range(int from_end);

// Switch: `v` is popped; returns the code offset to continue at, given the
// instruction's operands.  `code` is the start of the program's code.
uint32_t do_switch(const unsigned char *code, uint8_t type, uint16_t table, uint16_t end,
                   uint16_t deflt);
