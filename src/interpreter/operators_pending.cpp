// operators_pending.cpp — replaceable stand-ins for the operator routines
// (operators.h) until their module is linked in.  Each is a weak
// definition that raises an error naming itself; the real routines replace
// them at link time without any edit here.  The evaluator handles integer
// operands inline and only reaches these for other kinds.
#include "interpreter/error.h"
#include "interpreter/operators.h"

#define PENDING __attribute__((weak))
#define PENDING_OP(decl) \
  PENDING decl { error("operator not built: %s\n", __func__); }

PENDING_OP(void c_add())
PENDING_OP(void c_subtract())
PENDING_OP(void c_multiply())
PENDING_OP(void c_divide())
PENDING_OP(void c_mod())
PENDING_OP(void f_and())
PENDING_OP(void f_or())
PENDING_OP(void f_xor())
PENDING_OP(void f_lsh())
PENDING_OP(void f_rsh())
PENDING_OP(void c_not())
PENDING_OP(void c_negate())
PENDING_OP(void c_compl())
PENDING_OP(void f_eq())
PENDING_OP(void f_ne())
PENDING_OP(void c_lt())
PENDING_OP(void c_le())
PENDING_OP(void c_gt())
PENDING_OP(void c_ge())
PENDING_OP(bool pop_lt())
PENDING_OP(bool pop_le())
PENDING_OP(bool pop_ge())
PENDING_OP(bool pop_eq())
PENDING_OP(bool svalues_equal(const svalue *, const svalue *))
PENDING_OP(void c_add_eq(int))
PENDING_OP(void f_sub_eq())
PENDING_OP(void f_and_eq())
PENDING_OP(void f_or_eq())
PENDING_OP(void f_xor_eq())
PENDING_OP(void f_lsh_eq())
PENDING_OP(void f_rsh_eq())
PENDING_OP(void f_mult_eq())
PENDING_OP(void f_div_eq())
PENDING_OP(void f_mod_eq())
PENDING_OP(void f_range(int))
PENDING_OP(void f_extract_range(int))
PENDING_OP(uint32_t do_switch(const unsigned char *, uint8_t, uint16_t, uint16_t, uint16_t))
