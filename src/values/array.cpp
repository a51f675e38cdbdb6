// array.cpp — the array record: allocation, release, copies, ranges and
// addition.
#include "values/array.h"

#include <cstring>

#include "driver/config.h"
#include "driver/xalloc.h"
#include "interpreter/error.h"
#include "objects/object_flags.h"
#include "values/nominal_sizes.h"
#include "values/stralloc.h"

array_t the_null_array = {0, 0, {nullptr, nullptr}, {}};
int32_t num_arrays = 0;
int32_t total_array_size = 0;

namespace {

inline size_t block_size(uint32_t n) { return offsetof(array_t, item) + sizeof(svalue) * static_cast<size_t>(n); }

// The nominal figure of a record of n elements, kept in 32-bit wrapping
// arithmetic like the other report counters.
inline int32_t nominal_bytes(uint32_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(nominal::ARRAY_HEADER) +
                              static_cast<uint32_t>(nominal::SVALUE) * n);
}

// A counted record of n > 0 elements, uninitialised, with its statistics.
array_t *new_record(uint32_t n) {
  array_t *a = static_cast<array_t *>(xalloc(block_size(n)));
  a->ref = 1;
  a->size = n;
  a->stats[0] = a->stats[1] = nullptr;
  num_arrays++;
  total_array_size += nominal_bytes(n);
  return a;
}

void release_record(array_t *a) {
  num_arrays--;
  total_array_size -= nominal_bytes(a->size);
  xfree(a);
}

void check_size(int64_t n) {
  if (n < 0 || n > max_array_size) error("Illegal array size.\n");
}

}  // namespace

array_t *allocate_empty_array(int64_t n) {
  check_size(n);
  if (n == 0) return null_array();
  return new_record(static_cast<uint32_t>(n));
}

array_t *allocate_array(int64_t n) {
  array_t *a = allocate_empty_array(n);
  for (uint32_t i = 0; i < a->size; i++) a->item[i] = const0;
  return a;
}

array_t *allocate_array_unchecked(uint32_t n) {
  if (n == 0) return null_array();
  array_t *a = new_record(n);
  for (uint32_t i = 0; i < n; i++) a->item[i] = const0;
  return a;
}

void dealloc_array(array_t *a) {
  for (uint32_t i = 0; i < a->size; i++) free_svalue(&a->item[i]);
  release_record(a);
}

void free_array(array_t *a) {
  if (a->ref == 0 || --a->ref > 0) return;  // 0: the static empty array
  dealloc_array(a);
}

void free_empty_array(array_t *a) {
  if (a->ref == 0 || --a->ref > 0) return;
  release_record(a);
}

// Resizes a counted record in place; elements past `n` must already be
// released or moved out.  A size of 0 frees the record and gives the empty
// array.
static array_t *resize_record(array_t *a, uint32_t n) {
  if (n == a->size) return a;
  if (n == 0) {
    release_record(a);
    return null_array();
  }
  total_array_size += nominal_bytes(n) - nominal_bytes(a->size);
  a = static_cast<array_t *>(xrealloc(a, block_size(n)));
  a->size = n;
  return a;
}

array_t *copy_array(const array_t *a) {
  if (a->size == 0) return null_array();
  array_t *r = new_record(a->size);
  copy_some_svalues(r->item, a->item, static_cast<int>(a->size));
  return r;
}

bool is_destructed_object(const svalue *v) { return v->type == T_OBJECT && object_is_destructed(v->u.ob); }

void check_for_destr(array_t *a) {
  for (uint32_t i = 0; i < a->size; i++) {
    if (is_destructed_object(&a->item[i])) {
      free_svalue(&a->item[i]);
      a->item[i] = const0;
    }
  }
}

void make_string_svalue_shared(svalue *v) {
  if (v->type != T_STRING || v->subtype == STRING_SHARED) return;
  char *s = make_shared_string_n(v->u.const_string, svalue_strlen(v));
  free_string_svalue(v);
  v->subtype = STRING_SHARED;
  v->u.string = s;
}

array_t *slice_array(array_t *a, int32_t from, int32_t to) {
  if (from < 0) from = 0;
  if (static_cast<int64_t>(to) >= static_cast<int64_t>(a->size)) to = static_cast<int32_t>(a->size) - 1;
  if (to < from) {
    free_array(a);
    return null_array();
  }
  uint32_t n = static_cast<uint32_t>(to - from + 1);
  if (a->ref != 1) {
    array_t *r = new_record(n);
    copy_some_svalues(r->item, a->item + from, static_cast<int>(n));
    free_array(a);
    return r;
  }
  // Sole owner: release what lies outside the range and slide it down.
  for (int32_t i = 0; i < from; i++) free_svalue(&a->item[i]);
  for (uint32_t i = static_cast<uint32_t>(to) + 1; i < a->size; i++) free_svalue(&a->item[i]);
  if (from > 0) std::memmove(static_cast<void *>(a->item), a->item + from, sizeof(svalue) * n);
  return resize_record(a, n);
}

// An empty operand yields the other one, taken over when it was the only
// reference and copied otherwise (the caller may change the result).
static array_t *take_or_copy(array_t *a) {
  if (a->ref <= 1) return a;  // sole owner, or the static empty array
  array_t *r = copy_array(a);
  a->ref--;
  return r;
}

array_t *add_array(array_t *a, array_t *b) {
  if (a->size == 0) {
    free_array(a);
    return take_or_copy(b);
  }
  if (b->size == 0) {
    free_array(b);
    return take_or_copy(a);
  }
  uint64_t total = static_cast<uint64_t>(a->size) + b->size;
  if (total > static_cast<uint64_t>(max_array_size > 0 ? max_array_size : 0))
    error("result of array addition is greater than maximum array size.\n");
  uint32_t na = a->size, nb = b->size;

  if (a == b && a->ref == 2) {
    // Both operands hold the only two references: grow the one record and
    // repeat its contents (each element is now held twice).
    a->ref = 1;
    a = resize_record(a, static_cast<uint32_t>(total));
    copy_some_svalues(a->item + na, a->item, static_cast<int>(na));
    return a;
  }

  array_t *r;
  if (a->ref == 1 && a != b) {
    r = resize_record(a, static_cast<uint32_t>(total));
  } else {
    r = new_record(static_cast<uint32_t>(total));
    copy_some_svalues(r->item, a->item, static_cast<int>(na));
    a->ref--;  // a != r and had another reference, so it stays alive
  }
  if (b->ref == 1) {
    std::memcpy(static_cast<void *>(r->item + na), b->item, sizeof(svalue) * nb);
    free_empty_array(b);
  } else {
    copy_some_svalues(r->item + na, b->item, static_cast<int>(nb));
    b->ref--;
  }
  return r;
}

// ---- array_builder ----

array_builder::~array_builder() {
  for (uint32_t i = 0; i < size_; i++) free_svalue(&items_[i]);
  xfree(items_);
}

bool array_builder::full() const { return static_cast<int64_t>(size_) >= max_array_size; }

bool array_builder::add(const svalue *v) {
  if (full()) return false;
  if (size_ == cap_) {
    cap_ = cap_ ? cap_ * 2 : 16;
    items_ = static_cast<svalue *>(xrealloc(items_, sizeof(svalue) * cap_));
  }
  assign_svalue_no_free(&items_[size_++], v);
  return true;
}

array_t *array_builder::finish() {
  if (size_ == 0) return null_array();
  array_t *a = new_record(size_);
  std::memcpy(static_cast<void *>(a->item), items_, sizeof(svalue) * size_);
  size_ = 0;  // the values moved into the array
  return a;
}
