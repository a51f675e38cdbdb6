// array_text.cpp — cutting strings into arrays (explode) and joining arrays
// into strings (implode).
#include <cstring>

#include "driver/config.h"
#include "values/array.h"
#include "values/small_copy.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

// Next occurrence of the delimiter at or after p, or null.
inline const char *find_delim(const char *p, const char *end, const char *delim, size_t dlen) {
  if (static_cast<size_t>(end - p) < dlen) return nullptr;
  if (dlen == 1) return static_cast<const char *>(std::memchr(p, delim[0], static_cast<size_t>(end - p)));
  return static_cast<const char *>(memmem(p, static_cast<size_t>(end - p), delim, dlen));
}

// svalue_strlen without the call for the counted strings.
inline size_t text_length(const svalue *v) {
  return (v->subtype & STRING_COUNTED) ? COUNTED_STRLEN(v->u.string) : std::strlen(v->u.const_string);
}

inline svalue malloced_piece(const char *p, size_t len) {
  svalue v{};
  v.type = T_STRING;
  v.subtype = STRING_MALLOC;
  v.u.string = int_string_copy_n(p, len);
  return v;
}

}  // namespace

// Rules, in order:
//  - an empty text gives the empty array, whatever the delimiter;
//  - an empty delimiter gives one element per character (at most
//    max_array_size of them);
//  - leading delimiters are skipped; nothing left gives the empty array;
//  - each occurrence (left to right, non-overlapping) ends a piece, so
//    adjacent delimiters give empty strings; the text after the last one is
//    a piece only when it is not empty;
//  - at most max_array_size pieces: beyond that the first max - 1 are cut
//    and the rest of the text, delimiters included, is the last one.  With
//    a delimiter of two or more characters the cutting always stops after
//    max - 1 pieces, so a text of exactly max pieces that ends with such a
//    delimiter keeps it on its last piece.
array_t *explode_string(const char *text, size_t len, const char *delim, size_t dlen) {
  const int64_t max = max_array_size > 0 ? max_array_size : 0;
  if (len == 0 || max == 0) return null_array();
  const char *end = text + len;

  if (dlen == 0) {
    int64_t n = static_cast<int64_t>(len) < max ? static_cast<int64_t>(len) : max;
    array_t *r = allocate_empty_array(n);
    for (int64_t i = 0; i < n; i++) r->item[i] = malloced_piece(text + i, 1);
    return r;
  }

  const char *p = text;
  while (static_cast<size_t>(end - p) >= dlen && std::memcmp(p, delim, dlen) == 0) p += dlen;
  if (p == end) return null_array();

  // Count the pieces: one per occurrence, plus a non-empty tail.  The
  // first occurrences are kept for the cutting, which would find them again
  // in the same order.
  constexpr int64_t KEPT = 512;
  const char *kept[KEPT];
  int64_t occurrences = 0;
  const char *tail = p;
  for (const char *q = find_delim(p, end, delim, dlen); q; q = find_delim(q, end, delim, dlen)) {
    if (occurrences < KEPT) kept[occurrences] = q;
    occurrences++;
    q += dlen;
    tail = q;
    if (dlen > 1 && occurrences >= max) break;  // enough to know the count
  }
  int64_t pieces = occurrences + (tail < end ? 1 : 0);
  int64_t cuts;  // pieces ended by a delimiter; the rest is the last element
  if (pieces > max || (dlen > 1 && occurrences >= max)) {
    pieces = max;
    cuts = max - 1;
  } else {
    cuts = occurrences;
  }

  array_t *r = allocate_empty_array(pieces);
  int64_t n = 0;
  for (; n < cuts; n++) {
    const char *q = n < KEPT ? kept[n] : find_delim(p, end, delim, dlen);
    r->item[n] = malloced_piece(p, static_cast<size_t>(q - p));
    p = q + dlen;
  }
  if (n < pieces) r->item[n] = malloced_piece(p, static_cast<size_t>(end - p));
  return r;
}

char *implode_string(array_t *a, const char *delim, size_t dlen) {
  check_for_destr(a);
  size_t total = 0, count = 0;
  for (uint32_t i = 0; i < a->size; i++) {
    if (a->item[i].type != T_STRING) continue;
    total += text_length(&a->item[i]);
    count++;
  }
  if (count > 1) total += dlen * (count - 1);
  char *s = int_new_string(total);
  char *out = s;
  bool first = true;
  for (uint32_t i = 0; i < a->size; i++) {
    const svalue *v = &a->item[i];
    if (v->type != T_STRING) continue;
    if (!first) {
      copy_bytes(out, delim, dlen);
      out += dlen;
    }
    first = false;
    size_t l = text_length(v);
    copy_bytes(out, v->u.const_string, l);
    out += l;
  }
  *out = '\0';
  return s;
}

void implode_array(const value_callback &f, array_t *a, svalue *result, bool has_initial) {
  uint32_t i = 0;
  if (!has_initial) {
    if (a->size == 0) {
      *result = const0;
      return;
    }
    assign_svalue_no_free(result, &a->item[0]);
    i = 1;
  }
  for (; i < a->size; i++) {
    push_svalue(result);
    push_svalue(&a->item[i]);
    const svalue *r = f(2);
    if (!r) {
      free_svalue(result);
      *result = const0;
      return;
    }
    assign_svalue(result, r);
  }
}
