// lvalue.cpp — the global byte and range lvalue records.
#include "interpreter/lvalue.h"

svalue global_lvalue_byte = {T_LVALUE_BYTE, 0, 0, {}};
lvalue_range global_lvalue_range = {0, 0, 0, nullptr};
svalue global_lvalue_range_sv = {T_LVALUE_RANGE, 0, 0, {}};

void reset_lvalue_records() {
  global_lvalue_byte.u.bits = 0;
  global_lvalue_range = {0, 0, 0, nullptr};
}
