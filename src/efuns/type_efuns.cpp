// type_efuns.cpp — conversions between kinds, the type predicates and type
// names.
//
// to_int of a buffer reads its first four bytes as a big-endian number.
// to_int keeps the 32-bit machine's results: a float is truncated toward
// zero, and NaN or a float outside the int range gives -2147483648; a text
// is read like a 32-bit strtol, which saturates at the int range.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "efuns/efun.h"
#include "efuns/efun_args.h"
#include "values/arith.h"
#include "values/buffer.h"
#include "values/stack.h"
#include "values/stralloc.h"

using namespace efun_args;

namespace {

int32_t text_to_int(const char *text) {
  long long v = std::strtoll(text, nullptr, 10);  // 0 when there are no digits
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The predicates: 1 when the value is of `kind`, else 0.
inline void kind_test(uint16_t kind) { put_number(sp, sp->type == kind ? 1 : 0); }

}  // namespace

EFUN(to_int) {
  svalue *v = sp;
  switch (v->type) {
    case T_INT: return;
    case T_FLOAT: put_number(v, marl_arith::float_to_int(static_cast<double>(v->u.real))); return;
    case T_STRING: put_number(v, text_to_int(v->u.const_string)); return;
    case T_BUFFER: {
      // The first four bytes, big-endian; a shorter buffer gives 0.
      const buffer_t *b = v->u.buf;
      uint32_t n = 0;
      if (b->size >= 4)
        n = static_cast<uint32_t>(b->item[0]) << 24 | static_cast<uint32_t>(b->item[1]) << 16 |
            static_cast<uint32_t>(b->item[2]) << 8 | static_cast<uint32_t>(b->item[3]);
      put_number(v, static_cast<int32_t>(n));
      return;
    }
    default: put_number(v, 0); return;
  }
}

EFUN(to_float) {
  svalue *v = sp;
  switch (v->type) {
    case T_FLOAT: return;
    case T_INT: put_real(v, static_cast<double>(v->u.number)); return;
    case T_STRING: {
      double x = 0.0;
      if (std::sscanf(v->u.const_string, "%lf", &x) != 1) x = 0.0;
      put_real(v, x);
      return;
    }
    default: put_real(v, 0.0); return;
  }
}

EFUN(intp) { kind_test(T_INT); }
EFUN(floatp) { kind_test(T_FLOAT); }
EFUN(stringp) { kind_test(T_STRING); }
EFUN(pointerp) { kind_test(T_ARRAY); }  // arrayp compiles to the same instruction
EFUN(objectp) { kind_test(T_OBJECT); }
EFUN(mapp) { kind_test(T_MAPPING); }
EFUN(bufferp) { kind_test(T_BUFFER); }
EFUN(classp) { kind_test(T_CLASS); }

// undefinedp (and nullp, the same instruction): only the undefined zero.
EFUN(undefinedp) { put_number(sp, is_undefined(sp) ? 1 : 0); }

EFUN(typeof) {
  // type_name gives the lowest ordinary kind bit, so a value (one bit set)
  // gets its own kind's name; the internal kinds have their starred names.
  char *name = make_shared_string(type_name(sp->type));
  put_shared_string(sp, name);
}
