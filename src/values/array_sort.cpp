// array_sort.cpp — workers that call back per element: sort_array,
// unique_array, filter, map (arrays and strings).
//
// Callbacks run Marl code, which may raise.  Every temporary lives on the
// value stack (or, for plain C memory, in an owner that frees it when an
// error unwinds through here), so nothing leaks and the input is unchanged.
#include <algorithm>
#include <cstring>

#include "driver/xalloc.h"
#include "interpreter/error.h"
#include "values/array.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

// A plain block freed on every exit, including an error unwinding through.
template <typename T>
struct scratch {
  T *p;
  explicit scratch(size_t n) : p(static_cast<T *>(xalloc(sizeof(T) * (n ? n : 1)))) {}
  ~scratch() { xfree(p); }
  scratch(const scratch &) = delete;
  scratch &operator=(const scratch &) = delete;
  T &operator[](size_t i) { return p[i]; }
};

// Takes back the reference of the array on top of the stack (pushed with
// push_refed_array) without freeing it.
array_t *take_back_array() {
  array_t *a = sp->u.arr;
  sp--;
  return a;
}

inline void swap_values(svalue *v, int64_t i, int64_t j) {
  svalue t = v[i];
  v[i] = v[j];
  v[j] = t;
}

}  // namespace

void quickSort(svalue *v, int64_t n, value_compare cmp, void *ctx) {
  if (n < 2) return;
  // Pending ranges, popped in the order the recursive scheme visits them
  // (the left part first, then the right one); the explicit stack bounds
  // the depth whatever the comparisons do.
  struct range {
    int64_t lo, hi;
  };
  struct pending {
    range *items = nullptr;
    size_t top = 0, cap = 0;
    ~pending() { xfree(items); }
    void push(int64_t lo, int64_t hi) {
      if (top == cap) {
        cap = cap ? cap * 2 : 64;
        items = static_cast<range *>(xrealloc(items, sizeof(range) * cap));
      }
      items[top++] = {lo, hi};
    }
  } stack;
  stack.push(0, n - 1);
  while (stack.top > 0) {
    range r = stack.items[--stack.top];
    if (r.lo >= r.hi) continue;
    int64_t lo = r.lo, hi = r.hi;
    swap_values(v, lo, (lo + hi) / 2);
    int64_t last = lo;
    for (int64_t i = lo + 1; i <= hi; i++)
      if (cmp(&v[i], &v[lo], ctx) < 0) swap_values(v, ++last, i);
    swap_values(v, lo, last);
    stack.push(last + 1, hi);
    stack.push(lo, last - 1);
  }
}

namespace {

constexpr const char *HOMOGENEOUS_ERROR =
    "built-in sort_array() can only handle homogeneous arrays of strings/ints/floats/arrays\n";

template <typename T>
int three_way(T x, T y) {
  return x < y ? -1 : (y < x ? 1 : 0);
}

// Ints, floats and strings; `kind_error` is raised for anything else.
int compare_scalars(const svalue *x, const svalue *y, const char *kind_error) {
  if (x->type != y->type) error("%s", kind_error);
  switch (x->type) {
    case T_INT: return three_way(x->u.number, y->u.number);
    case T_FLOAT: return three_way(x->u.real, y->u.real);
    case T_STRING: {
      int c = std::strcmp(x->u.const_string, y->u.const_string);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: error("%s", kind_error);
  }
}

int ascending(const svalue *x, const svalue *y, void *) { return sort_array_cmp(x, y); }
int descending(const svalue *x, const svalue *y, void *) { return -sort_array_cmp(x, y); }

int by_callback(const svalue *x, const svalue *y, void *ctx) {
  const value_callback &cb = *static_cast<const value_callback *>(ctx);
  push_svalue(x);
  push_svalue(y);
  const svalue *r = cb(2);
  return (r && r->type == T_INT) ? (r->u.number < 0 ? -1 : (r->u.number > 0 ? 1 : 0)) : 0;
}

// quickSort's partition sends every element equal to the pivot to one side,
// so many equal values sort in quadratic time.  Where equal elements cannot
// be told apart (all ints, or all strings: equal means the same number or
// the same text) every correct sort gives the very same array, so such
// arrays take std::sort instead.  Arrays of arrays, whose equal first
// elements head different arrays, and floats (0.0 and -0.0 compare equal
// but print differently; NaN compares with nothing) keep the scheme above.
bool sort_of_indistinct_values(array_t *r, bool ascending_order) {
  uint32_t n = r->size;
  if (n < 2) return false;
  short kind = r->item[0].type;
  if (kind != T_INT && kind != T_STRING) return false;
  for (uint32_t i = 1; i < n; i++)
    if (r->item[i].type != kind) return false;
  svalue *v = r->item;
  if (kind == T_INT) {
    if (ascending_order)
      std::sort(v, v + n, [](const svalue &x, const svalue &y) { return x.u.number < y.u.number; });
    else
      std::sort(v, v + n, [](const svalue &x, const svalue &y) { return y.u.number < x.u.number; });
  } else {
    if (ascending_order)
      std::sort(v, v + n, [](const svalue &x, const svalue &y) {
        return std::strcmp(x.u.const_string, y.u.const_string) < 0;
      });
    else
      std::sort(v, v + n, [](const svalue &x, const svalue &y) {
        return std::strcmp(y.u.const_string, x.u.const_string) < 0;
      });
  }
  return true;
}

// `builtin`: cmp is ascending or descending, so arrays of indistinct values
// may take the fast sort.
array_t *sorted_copy(array_t *a, value_compare cmp, void *ctx, bool builtin = false) {
  check_stack_room(1);  // before allocating: an overflow must not strand the copy
  array_t *r = copy_array(a);
  push_refed_array(r);  // freed by the unwinding if a comparison raises
  check_for_destr(r);
  if (!builtin || !sort_of_indistinct_values(r, cmp == ascending)) quickSort(r->item, r->size, cmp, ctx);
  return take_back_array();
}

}  // namespace

int sort_array_cmp(const svalue *x, const svalue *y) {
  if (x->type == T_ARRAY && y->type == T_ARRAY) {
    if (x->u.arr->size == 0 || y->u.arr->size == 0)
      error("Illegal to have empty array in array for sort_array()\n");
    return compare_scalars(&x->u.arr->item[0], &y->u.arr->item[0],
                           "sort_array() cannot handle arrays of arrays whose 1st elems\naren't "
                           "strings/ints/floats\n");
  }
  return compare_scalars(x, y, HOMOGENEOUS_ERROR);
}

array_t *builtin_sort_array(array_t *a, int32_t how) {
  return sorted_copy(a, how >= 0 ? ascending : descending, nullptr, true);
}

array_t *sort_array_by(array_t *a, const value_callback &cmp) {
  return sorted_copy(a, by_callback, const_cast<value_callback *>(&cmp));
}

// ---- unique_array ----

namespace {

// A hash consistent with sameval: equal values hash alike.
uint64_t sameval_hash(const svalue *v) {
  uint64_t h;
  switch (v->type) {
    case T_INT: h = static_cast<uint32_t>(v->u.number); break;
    case T_FLOAT: {
      uint32_t bits = 0;
      if (v->u.real != 0.0f) std::memcpy(&bits, &v->u.real, sizeof bits);  // 0.0 == -0.0
      h = bits;
      break;
    }
    case T_STRING: {
      h = 1469598103934665603ull;
      const unsigned char *p = reinterpret_cast<const unsigned char *>(v->u.const_string);
      for (size_t i = 0, n = svalue_strlen(v); i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
      break;
    }
    default: h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v->u.ptr)) >> 4; break;
  }
  h ^= static_cast<uint64_t>(v->type) << 40;
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

constexpr uint32_t NONE = 0xFFFFFFFFu;

}  // namespace

array_t *unique_array(array_t *a, const value_callback &key_of, const svalue *skip) {
  const uint32_t n = a->size;
  if (n == 0) return null_array();

  // Keys first: every callback runs before any group exists.  An element
  // without a key keeps the invalid marker.
  check_stack_room(1);
  array_t *keys = allocate_array(n);
  for (uint32_t i = 0; i < n; i++) keys->item[i].type = T_INVALID;
  push_refed_array(keys);
  for (uint32_t i = 0; i < n; i++) {
    push_svalue(&a->item[i]);
    const svalue *r = key_of(1);
    if (r) assign_svalue(&keys->item[i], r);
  }

  // Group by sameval through a small hash table; nothing below can raise.
  size_t buckets = 16;
  while (buckets < 2 * static_cast<size_t>(n)) buckets <<= 1;
  scratch<uint32_t> head(buckets), next_in_bucket(n), group_of(n), first(n), count(n), fill(n);
  for (size_t b = 0; b < buckets; b++) head[b] = NONE;
  uint32_t groups = 0;
  for (uint32_t i = 0; i < n; i++) {
    const svalue *k = &keys->item[i];
    group_of[i] = NONE;
    if (k->type == T_INVALID || sameval(k, skip)) continue;
    size_t b = sameval_hash(k) & (buckets - 1);
    uint32_t g = NONE;
    for (uint32_t j = head[b]; j != NONE; j = next_in_bucket[j])
      if (sameval(&keys->item[first[j]], k)) {
        g = j;
        break;
      }
    if (g == NONE) {
      g = groups++;
      first[g] = i;
      count[g] = 0;
      next_in_bucket[g] = head[b];
      head[b] = g;
    }
    group_of[i] = g;
    count[g]++;
  }

  array_t *result = allocate_empty_array(groups);
  for (uint32_t g = 0; g < groups; g++) {
    result->item[g].type = T_ARRAY;
    result->item[g].subtype = 0;
    result->item[g].extra = 0;
    result->item[g].u.arr = allocate_empty_array(count[g]);
    fill[g] = 0;
  }
  for (uint32_t i = 0; i < n; i++) {
    uint32_t g = group_of[i];
    if (g == NONE) continue;
    assign_svalue_no_free(&result->item[g].u.arr->item[fill[g]++], &a->item[i]);
  }
  pop_stack();  // the keys
  return result;
}

// ---- filter and map ----

array_t *filter_array(array_t *a, const value_callback &f) {
  const uint32_t n = a->size;
  if (n == 0) return null_array();
  // Keep/drop marks in a string on the stack, so an error frees them.
  check_stack_room(1);
  char *marks = int_new_string(n);
  std::memset(marks, '0', n);
  marks[n] = '\0';
  push_malloced_string(marks);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; i++) {
    push_svalue(&a->item[i]);
    const svalue *r = f(1);
    if (r && !is_number_zero(r)) {
      marks[i] = '1';
      kept++;
    }
  }
  array_t *result = allocate_empty_array(kept);
  for (uint32_t i = 0, j = 0; i < n; i++)
    if (marks[i] == '1') assign_svalue_no_free(&result->item[j++], &a->item[i]);
  pop_stack();
  return result;
}

array_t *map_array(array_t *a, const value_callback &f) {
  check_stack_room(1);
  array_t *r = allocate_array(a->size);
  push_refed_array(r);
  for (uint32_t i = 0; i < a->size; i++) {
    push_svalue(&a->item[i]);
    const svalue *res = f(1);
    if (!res) break;
    assign_svalue(&r->item[i], res);
  }
  return take_back_array();
}

char *map_string(const char *text, size_t len, const value_callback &f) {
  check_stack_room(1);
  char *s = int_new_string(len);
  std::memcpy(s, text, len);
  s[len] = '\0';
  push_malloced_string(s);
  for (size_t i = 0; i < len; i++) {
    push_number(static_cast<unsigned char>(s[i]));
    const svalue *r = f(1);
    if (!r) break;
    if (r->type == T_INT && (r->u.number & 0xff) != 0) s[i] = static_cast<char>(r->u.number & 0xff);
  }
  sp--;  // the caller takes over the string's reference
  return s;
}
