// ranges.cpp — c[s..e] and c[s..] on strings, buffers and arrays.
//
// Positions are computed in 64 bits (size - index cannot overflow there)
// and then clamped: a negative start counts as 0, an end at or past the
// last element takes the rest.  The container is released (an array is
// handed to slice_array, which reuses a record nobody else holds).
#include <cstring>

#include "interpreter/error.h"
#include "interpreter/operators.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

constexpr int64_t TO_THE_END = INT64_MAX;

[[noreturn]] void bad_start() { error("Start of range [ .. ] interval must be a number.\n"); }

// The value of c[from..to] (inclusive), for a container of a range kind.
// `to` == TO_THE_END takes the rest.  Returns false for other kinds.
bool range_of(const svalue *c, int64_t from, int64_t to, svalue *out) {
  if (from < 0) from = 0;
  switch (c->type) {
    case T_STRING: {
      int64_t len = static_cast<int64_t>(svalue_strlen(c));
      out->type = T_STRING;
      if (to < from || from >= len) {
        out->subtype = STRING_CONSTANT;
        out->u.const_string = "";
      } else if (to >= len - 1) {
        // The rest of the string, cut to the maximum string length.
        out->subtype = STRING_MALLOC;
        out->u.string = int_string_copy_n(c->u.const_string + from, static_cast<size_t>(len - from));
      } else {
        auto n = static_cast<size_t>(to - from + 1);
        char *s = int_new_string(n);
        std::memcpy(s, c->u.const_string + from, n);
        s[n] = '\0';
        out->subtype = STRING_MALLOC;
        out->u.string = s;
      }
      return true;
    }
    case T_BUFFER: {
      const buffer_t *b = c->u.buf;
      int64_t size = b->size;
      if (to >= size) to = size - 1;
      out->type = T_BUFFER;
      if (to < from) {
        out->u.buf = null_buffer();
      } else {
        buffer_t *r = allocate_buffer(to - from + 1);
        std::memcpy(r->item, b->item + from, static_cast<size_t>(to - from + 1));
        out->u.buf = r;
      }
      return true;
    }
    case T_ARRAY: {
      // slice_array clamps both ends itself; keep the values in its range.
      auto clamp = [](int64_t v) {
        return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
      };
      out->type = T_ARRAY;
      out->u.arr = slice_array(c->u.arr, clamp(from), clamp(to));  // consumes the container
      return true;
    }
    default:
      return false;
  }
}

// The size positions counted from the end are measured against.
int64_t size_of(const svalue *c) {
  switch (c->type) {
    case T_STRING:
      return static_cast<int64_t>(svalue_strlen(c));
    case T_BUFFER:
      return c->u.buf->size;
    case T_ARRAY:
      return c->u.arr->size;
    default:
      return 0;
  }
}

// Replaces the slots from `base` to the top (the container on top, the
// numeric indices below it) by `result`.  An array container has already
// been consumed by the slice; any other is released here.
void leave_result(svalue *base, const svalue &result) {
  if (sp->type != T_ARRAY) free_svalue(sp);
  sp = base;
  *sp = result;
}

}  // namespace

void f_range(int code) {
  svalue *c = sp, *e = sp - 1, *s = sp - 2;
  if (s->type != T_INT) bad_start();
  if (e->type != T_INT) error("End of range [ .. ] interval must be a number.\n");
  int64_t size = size_of(c);
  int64_t from = (code & 0x10) ? size - s->u.number : s->u.number;
  int64_t to = (code & 0x01) ? size - e->u.number : e->u.number;
  svalue result{};
  if (!range_of(c, from, to, &result)) error("Bad argument to [ .. ] range operator.\n");
  leave_result(s, result);
}

void f_extract_range(int from_end) {
  svalue *c = sp, *s = sp - 1;
  if (s->type != T_INT) bad_start();
  int64_t from = from_end ? size_of(c) - s->u.number : s->u.number;
  svalue result{};
  if (!range_of(c, from, TO_THE_END, &result)) error("Bad argument to [ .. ] range operator.\n");
  leave_result(s, result);
}
