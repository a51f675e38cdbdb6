// operator_support.cpp — number texts, string appends and buffer
// concatenation for the operator routines.
#include "interpreter/operator_support.h"

#include <cstdio>
#include <cstring>

#include "values/buffer.h"
#include "values/number_text.h"
#include "values/stralloc.h"

namespace marl_ops {

static_assert(NUMBER_TEXT_SIZE >= NUMBER_DIGITS_SIZE);

size_t int_text(char *buf, int32_t n) { return decimal_text(buf, n); }

size_t float_text(char *buf, float x) {
  int n = std::snprintf(buf, NUMBER_TEXT_SIZE, "%f", static_cast<double>(x));
  // NaN and infinities print short; nothing prints longer than the buffer.
  return n < 0 ? 0 : static_cast<size_t>(n);
}

void append_to_string_value(svalue *v, const char *text, size_t len) {
  const char *old = v->u.const_string;
  size_t old_len = svalue_strlen(v);
  if (v->subtype == STRING_MALLOC && COUNTED_REFS(v->u.string) == 1) {
    // The only holder: grow the block itself.  The appended text may be this
    // very string (a value moved rather than copied), so remember where it
    // lay before the block moves.
    bool self = text >= old && text <= old + old_len;
    size_t offset = self ? static_cast<size_t>(text - old) : 0;
    char *s = extend_string(v->u.string, old_len + len);
    std::memmove(s + old_len, self ? s + offset : text, len);
    s[old_len + len] = '\0';
    v->u.string = s;
    return;
  }
  char *s = int_new_string(old_len + len);
  std::memcpy(s, old, old_len);
  std::memcpy(s + old_len, text, len);
  s[old_len + len] = '\0';
  free_string_svalue(v);
  v->subtype = STRING_MALLOC;
  v->u.string = s;
}

void prepend_to_string_value(svalue *v, const char *text, size_t len) {
  size_t old_len = svalue_strlen(v);
  char *s = int_new_string(len + old_len);
  std::memcpy(s, text, len);
  std::memcpy(s + len, v->u.const_string, old_len);
  s[len + old_len] = '\0';
  free_string_svalue(v);
  v->subtype = STRING_MALLOC;
  v->u.string = s;
}

buffer_t *concat_buffers(const buffer_t *a, const buffer_t *b) {
  buffer_t *r = allocate_buffer(static_cast<int64_t>(a->size) + b->size);
  if (a->size) std::memcpy(r->item, a->item, a->size);
  if (b->size) std::memcpy(r->item + a->size, b->item, b->size);
  return r;
}

}  // namespace marl_ops
