// operator_support.h — pieces shared by the operator routines (arithmetic,
// compound assignment, ranges): the numeric kinds, the text forms of
// numbers in string concatenation and the in-place string append.
//
// Internal to the interpreter's operator files.  Nothing here raises error()
// except where stated (buffer allocation).
#pragma once

#include <cstddef>
#include <cstdint>

#include "values/svalue.h"

struct buffer_t;

namespace marl_ops {

// Either number kind, and a number of either kind as a float.
constexpr uint16_t T_NUMERIC = T_INT | T_FLOAT;
inline float as_float(const svalue *v) {
  return v->type == T_INT ? static_cast<float>(v->u.number) : v->u.real;
}

// Room for "%d" of any int and "%f" of any float (the largest float prints
// 39 digits before the point).
constexpr size_t NUMBER_TEXT_SIZE = 64;

// Writes "%d" of n / "%f" of x into buf; returns the length.
size_t int_text(char *buf, int32_t n);
size_t float_text(char *buf, float x);

// Appends `len` bytes of `text` to the string value `*v` (T_STRING).  A
// malloc'd string with one reference grows in place (no copy of its text);
// any other string is replaced by a new malloc'd string and the old
// reference released.  `text` may be the text of another value, even of one
// holding the same string as `*v`.
void append_to_string_value(svalue *v, const char *text, size_t len);
// Replaces the string value `*v` by a new malloc'd string made of `text`
// followed by its old text, releasing the old reference.
void prepend_to_string_value(svalue *v, const char *text, size_t len);

// A new buffer holding a's bytes followed by b's (refed; the empty buffer
// when both are empty).  Raises "Illegal buffer size.\n" past the maximum
// buffer size; consumes nothing.
buffer_t *concat_buffers(const buffer_t *a, const buffer_t *b);

}  // namespace marl_ops
