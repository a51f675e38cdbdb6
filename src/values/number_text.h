// number_text.h — integers written as text without the printf machinery.
//
// The texts are byte for byte those of printf's "%d" (of an int32_t) and of
// "%u", "%o", "%x", "%X" (of the same bits taken as uint32_t): no padding,
// no sign for non-negative numbers, "0" for zero.  Callers give a buffer of
// at least NUMBER_DIGITS_SIZE bytes; the text is NUL-terminated and its
// length returned.  Nothing here allocates or raises.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for the longest text ("-2147483648" or 11 octal digits) and its NUL.
constexpr size_t NUMBER_DIGITS_SIZE = 12;

namespace number_text_detail {

template <unsigned Base>
inline size_t digits_of(char *buf, uint32_t n, const char *digits) {
  char tmp[NUMBER_DIGITS_SIZE];
  char *end = tmp + sizeof tmp;
  char *p = end;
  do {
    *--p = digits[n % Base];
    n /= Base;
  } while (n);
  size_t len = static_cast<size_t>(end - p);
  for (size_t i = 0; i < len; i++) buf[i] = p[i];
  buf[len] = '\0';
  return len;
}

}  // namespace number_text_detail

// `n` in base 8, 16 or (any other `base`) 10, letters lower- or upper-case.
inline size_t unsigned_text(char *buf, uint32_t n, unsigned base, bool upper = false) {
  using number_text_detail::digits_of;
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  switch (base) {
    case 8: return digits_of<8>(buf, n, digits);
    case 16: return digits_of<16>(buf, n, digits);
    default: return digits_of<10>(buf, n, digits);
  }
}

// `n` in decimal with a leading '-' when negative (INT32_MIN included).
inline size_t decimal_text(char *buf, int32_t n) {
  if (n >= 0) return unsigned_text(buf, static_cast<uint32_t>(n), 10);
  buf[0] = '-';
  // The magnitude in unsigned arithmetic: -INT32_MIN has no int32_t.
  return 1 + unsigned_text(buf + 1, 0u - static_cast<uint32_t>(n), 10);
}
