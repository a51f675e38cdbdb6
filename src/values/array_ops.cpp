// array_ops.cpp — set operations on arrays (subtraction, intersection) and
// element comparisons (sameval, member_array).
//
// Set operations compare elements by key: the type and the payload (the
// number, the float's bit pattern, or the address).  Strings are made shared
// first so that equal texts have equal addresses, and destructed objects
// count as 0.  One side is sorted by key once and searched by bisection or
// merged, instead of comparing every pair.
#include <algorithm>
#include <cstring>

#include "values/array.h"
#include "values/stralloc.h"

namespace {

// The ordering word of a key: ints and floats as their signed 32-bit word,
// pointers by address.  Equal words and equal types make equal keys.
inline int64_t key_word(const svalue *v) {
  switch (v->type) {
    case T_INT: return v->u.number;
    case T_FLOAT: {
      int32_t bits;
      std::memcpy(&bits, &v->u.real, sizeof bits);
      return bits;
    }
    default: return static_cast<int64_t>(reinterpret_cast<intptr_t>(v->u.ptr));
  }
}

inline int key_compare(const svalue *x, const svalue *y) {
  int64_t wx = key_word(x), wy = key_word(y);
  if (wx != wy) return wx < wy ? -1 : 1;
  if (x->type != y->type) return x->type < y->type ? -1 : 1;
  return 0;
}

// Keys made comparable in place: shared strings, destructed objects as 0.
void normalise_keys(array_t *a) {
  for (uint32_t i = 0; i < a->size; i++) {
    svalue *v = &a->item[i];
    if (v->type == T_STRING) {
      make_string_svalue_shared(v);
    } else if (is_destructed_object(v)) {
      free_svalue(v);
      *v = const0;
    }
  }
}

// A private array to sort: the record itself when the caller held its only
// reference, else a copy (the caller's reference is dropped).
array_t *private_copy(array_t *a) {
  if (a->ref == 1) return a;
  array_t *r = copy_array(a);
  free_array(a);
  return r;
}

void sort_by_key(array_t *a) {
  // The subtype breaks ties between otherwise equal keys (0 and undefined 0)
  // so the order never depends on the library's sort.
  std::sort(a->item, a->item + a->size, [](const svalue &x, const svalue &y) {
    int c = key_compare(&x, &y);
    return c != 0 ? c < 0 : x.subtype < y.subtype;
  });
}

bool contains_key(const array_t *sorted, const svalue *key) {
  const svalue *lo = sorted->item, *hi = sorted->item + sorted->size;
  while (lo < hi) {
    const svalue *mid = lo + (hi - lo) / 2;
    int c = key_compare(mid, key);
    if (c == 0) return true;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return false;
}

// Shrinks a result built in a record of the first operand's size.
array_t *finish(array_t *r, uint32_t n) {
  if (n == r->size) return r;
  array_t *exact = allocate_empty_array(n);
  if (n) std::memcpy(static_cast<void *>(exact->item), r->item, sizeof(svalue) * n);
  free_empty_array(r);
  return exact;
}

}  // namespace

array_t *subtract_array(array_t *a, array_t *b) {
  if (b->size == 0) {
    free_array(b);
    if (a->ref <= 1) return a;
    array_t *r = copy_array(a);
    free_array(a);
    return r;
  }
  if (a->size == 0) {
    free_array(a);
    free_array(b);
    return null_array();
  }
  b = private_copy(b);
  normalise_keys(b);
  sort_by_key(b);
  check_for_destr(a);

  array_t *r = allocate_empty_array(a->size);
  uint32_t n = 0;
  for (uint32_t i = 0; i < a->size; i++) {
    const svalue *v = &a->item[i];
    bool found;
    if (v->type == T_STRING && v->subtype != STRING_SHARED) {
      // Only a string the table knows can be in b (b's strings are shared).
      char *shared = findstring(v->u.const_string);
      svalue key{};
      key.type = T_STRING;
      key.subtype = STRING_SHARED;
      key.u.string = shared;
      found = shared && contains_key(b, &key);
    } else {
      found = contains_key(b, v);
    }
    if (!found) assign_svalue_no_free(&r->item[n++], v);
  }
  free_array(a);
  free_array(b);
  return finish(r, n);
}

array_t *intersect_array(array_t *b, array_t *a) {
  if (a->size == 0 || b->size == 0) {
    free_array(a);
    free_array(b);
    return null_array();
  }
  b = private_copy(b);
  normalise_keys(b);
  sort_by_key(b);
  a = private_copy(a);
  normalise_keys(a);
  sort_by_key(a);

  array_t *r = allocate_empty_array(a->size);
  uint32_t n = 0, j = 0;
  for (uint32_t i = 0; i < a->size; i++) {
    const svalue *v = &a->item[i];
    while (j < b->size && key_compare(&b->item[j], v) < 0) j++;
    if (j == b->size) break;
    if (key_compare(&b->item[j], v) == 0) assign_svalue_no_free(&r->item[n++], v);
  }
  free_array(a);
  free_array(b);
  return finish(r, n);
}

namespace {

// Text equality of two string values; counted strings of different length
// differ at once.
bool same_text(const svalue *x, const svalue *y) {
  if (x->u.string == y->u.string) return true;
  size_t lx = svalue_strlen(x), ly = svalue_strlen(y);
  return lx == ly && std::memcmp(x->u.const_string, y->u.const_string, lx) == 0;
}

}  // namespace

bool sameval(const svalue *x, const svalue *y) {
  if (x->type != y->type) return false;
  switch (x->type) {
    case T_INT: return x->u.number == y->u.number;
    case T_FLOAT: return x->u.real == y->u.real;
    case T_STRING: return same_text(x, y);
    case T_ARRAY:
    case T_OBJECT:
    case T_MAPPING:
    case T_FUNCTION:
    case T_BUFFER:
    case T_CLASS: return x->u.ptr == y->u.ptr;
    default: return false;
  }
}

int32_t member_array(const svalue *item, array_t *a, int32_t start) {
  if (start < 0) start = 0;
  for (uint32_t i = static_cast<uint32_t>(start); i < a->size; i++) {
    svalue *v = &a->item[i];
    if (is_destructed_object(v)) {
      free_svalue(v);
      *v = const0;
    }
    if (v->type != item->type) continue;
    switch (item->type) {
      case T_STRING:
        if (same_text(v, item)) return static_cast<int32_t>(i);
        break;
      case T_FLOAT:
        if (v->u.real == item->u.real) return static_cast<int32_t>(i);
        break;
      case T_INT:
        if (v->u.number == item->u.number) return static_cast<int32_t>(i);
        break;
      case T_CLASS: break;  // classes never match
      default:
        if (v->u.ptr == item->u.ptr) return static_cast<int32_t>(i);
        break;
    }
  }
  return -1;
}
