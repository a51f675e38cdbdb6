// lvalue.h — the places an assignment writes to.
//
// A T_LVALUE value points at an svalue (a variable, an array element, a
// mapping slot, a class member).  Byte and range lvalues are described by
// one global record each, which the evaluator reuses: at most one byte
// lvalue and one range lvalue are live at a time.  The stack slot of such an
// lvalue is global_lvalue_byte / global_lvalue_range_sv (copied by value).
//
// Lvalues hold no references and never escape the value stack.
#pragma once

#include <cstdint>

#include "values/svalue.h"

// Byte lvalue: type T_LVALUE_BYTE, subtype LVALUE_BYTE_STRING or
// LVALUE_BYTE_BUFFER, u.lvalue_byte the byte.
extern svalue global_lvalue_byte;

struct lvalue_range {
  int32_t size;   // size of the indexed value when the range was taken
  int32_t index1; // first index
  int32_t index2; // one past the last index
  svalue *owner;  // the variable holding the string, buffer or array
};
extern lvalue_range global_lvalue_range;
extern svalue global_lvalue_range_sv;  // type T_LVALUE_RANGE

// Clears both records (an unwind calls this: nothing may point into
// abandoned code's values afterwards).
void reset_lvalue_records();
