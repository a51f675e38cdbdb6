// arith.h — Marl's 32-bit integer arithmetic, shared by the interpreter, the
// constant folder and the preprocessor so folded and run-time results never
// differ.
//
// All operations wrap modulo 2^32 and never trap: INT_MIN / -1 is INT_MIN,
// INT_MIN % -1 is 0, shift counts are taken & 31.  Division by zero is the
// caller's to report (each caller has its own message); these helpers
// assume a non-zero divisor.  Computed in unsigned arithmetic so UBSan stays
// quiet.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace marl_arith {

inline int32_t from_u(uint32_t u) { return static_cast<int32_t>(u); }

inline int32_t add(int32_t a, int32_t b) { return from_u(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t sub(int32_t a, int32_t b) { return from_u(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t mul(int32_t a, int32_t b) { return from_u(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t neg(int32_t a) { return from_u(0u - static_cast<uint32_t>(a)); }
inline int32_t idiv(int32_t a, int32_t b) {
  if (b == -1) return neg(a);
  return a / b;
}
inline int32_t imod(int32_t a, int32_t b) {
  if (b == -1) return 0;
  return a % b;
}
inline int32_t shl(int32_t a, int32_t n) { return from_u(static_cast<uint32_t>(a) << (n & 31)); }
// Arithmetic shift right, as the 32-bit machine did.
inline int32_t shr(int32_t a, int32_t n) { return a >> (n & 31); }
inline int32_t inc(int32_t a) { return add(a, 1); }
inline int32_t dec(int32_t a) { return sub(a, 1); }

// Float to int: truncation toward zero; NaN and values outside the 32-bit
// range give INT_MIN, as the x86 conversion instruction does.
inline int32_t float_to_int(double x) {
  if (!(x >= -2147483648.0 && x < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

}  // namespace marl_arith
