// array.h — reference-counted, fixed-size vectors of values.
//
// Owns: the array record, its allocation limit and statistics, the empty
// array, and every operation that builds or consumes arrays (addition,
// subtraction, intersection, ranges, explode/implode, sorting, grouping,
// filter/map workers).  It does not own the values' payloads: elements are
// released with free_svalue, which queues nested records, so destroying a
// deeply nested array never recurses.
//
// Sizes are 32-bit: the configured "maximum array size" (max_array_size) is
// the only limit, whatever its value.
//
// The empty array.  `the_null_array` is one static record with ref 0.  A ref
// of 0 marks a static record everywhere (free_svalue, assign_svalue_no_free,
// the push helpers, ref_array): handing it out counts nothing and releasing
// it never frees it.  Every empty result is this record, so a counted array
// always has at least one element.
//
// Reference conventions: "refed" results carry one reference for the caller;
// "consumes" means the call takes over the caller's reference to an argument.
// Calls that raise error() do so before consuming anything unless stated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "values/callback.h"
#include "values/svalue.h"

struct array_t {
  uint32_t ref;
  uint32_t size;
  // Domain and author accounts of the object current when the array was made
  // (both null when there was none).  Accounting arrives with those statistics.
  void *stats[2];
  svalue item[1];  // `size` elements follow
};

extern array_t the_null_array;

// Records in existence (not the empty one) and their nominal byte total.
extern int32_t num_arrays;
extern int32_t total_array_size;

inline array_t *null_array() { return &the_null_array; }
inline array_t *ref_array(array_t *a) {
  if (a->ref) a->ref++;
  return a;
}

// A new array of `n` zeros (refed).  Raises "Illegal array size.\n" unless
// 0 <= n <= max_array_size; n == 0 gives the empty array.
array_t *allocate_array(int64_t n);
// The same without initialising the elements: the caller fills every slot
// before anything can raise or look at the array.
array_t *allocate_empty_array(int64_t n);
// The same without the limit, for driver-internal temporaries (snapshots of
// mappings, keys of groups) whose size another limit already bounds.
// Elements are 0.  Never raises.
array_t *allocate_array_unchecked(uint32_t n);
// Releases one reference; at the last one every element is released.
void free_array(array_t *a);
// Releases a record whose elements have already been moved out.
void free_empty_array(array_t *a);
// A new array with the same elements (refed; each element gets a reference).
array_t *copy_array(const array_t *a);
// Replaces every destructed object in `a` by 0, in place.
void check_for_destr(array_t *a);

// Elements from..to inclusive (from < 0 counts as 0, to past the end as the
// last index; to < from gives the empty array).  Consumes `a`; reuses the
// record when it had no other reference.
array_t *slice_array(array_t *a, int32_t from, int32_t to);
// `a` followed by `b`.  Raises "result of array addition is greater than
// maximum array size.\n" (consuming nothing); otherwise consumes both.
array_t *add_array(array_t *a, array_t *b);
// Elements of `a` not in `b`, in the order of `a` (keys: type and payload,
// strings by shared address).  Consumes both.
array_t *subtract_array(array_t *a, array_t *b);
// Elements of `a` also in `b`, in ascending key order.  Note the order of the
// arguments: a & b passes its right operand first.  Consumes both.
array_t *intersect_array(array_t *b, array_t *a);

// Equality used for grouping: same type and equal payload; floats by value,
// strings by text.
bool sameval(const svalue *x, const svalue *y);
// Index of the first element at or after `start` equal to `item` (strings by
// text, floats by value, other kinds by payload, classes never), else -1.
// Destructed objects met on the way become 0 in the array.
int32_t member_array(const svalue *item, array_t *a, int32_t start);

// ---- explode / implode ----

// Cuts `text` at every `delim` (see array_text.cpp for the edge rules).
// Elements are new malloc'd strings.  Refed; never raises.
array_t *explode_string(const char *text, size_t len, const char *delim, size_t dlen);
// The string elements of `a` joined by `delim`, as a new malloc'd string
// (not cut to the maximum string length).  Destructed objects in `a` become
// 0 first.  Never raises.
char *implode_string(array_t *a, const char *delim, size_t dlen);
// Left fold of `a` through `f` (called with accumulator and element).
// `result` must be a value-stack slot (so that an error frees it); with
// `has_initial` it holds the initial value on entry, otherwise nothing.  On
// return it holds the result (0 for an empty array without an initial
// value, or when a call yields no value).  May raise (from the callback).
void implode_array(const value_callback &f, array_t *a, svalue *result, bool has_initial);

// ---- sorting, grouping and per-element callbacks ----
// All of these keep their temporaries on the value stack, so an error raised
// by a callback frees them when the error unwinds the stack; the input array
// is left unchanged (except for destructed objects turned into 0).  Results
// are refed.  The input array must stay referenced by the caller.

using value_compare = int (*)(const svalue *x, const svalue *y, void *ctx);
// The quicksort whose exact scheme fixes the order of equal elements (it is
// not stable).  Iterative, so its depth is bounded by an explicit stack.
void quickSort(svalue *v, int64_t n, value_compare cmp, void *ctx);
// Built-in order: ints numerically, floats by value, strings byte-wise,
// arrays by their first elements.  Raises on mixed or other kinds.
int sort_array_cmp(const svalue *x, const svalue *y);
// A sorted copy: ascending when how >= 0, descending otherwise.
array_t *builtin_sort_array(array_t *a, int32_t how);
// A sorted copy ordered by `cmp` (called with two elements; a negative
// integer result puts the first before the second; non-integers count 0).
array_t *sort_array_by(array_t *a, const value_callback &cmp);
// Groups the elements by the key `key_of` gives each (called with the
// element; no value means no key).  Elements without a key or whose key
// equals `skip` are left out.  Groups in the order of their first member,
// members in input order.
array_t *unique_array(array_t *a, const value_callback &key_of, const svalue *skip);
// Elements for which `f` returns anything but the number 0, in order.
array_t *filter_array(array_t *a, const value_callback &f);
// Element i of the result is f's result for element i; when a call yields
// no value the remaining elements stay 0.
array_t *map_array(array_t *a, const value_callback &f);
// A new malloc'd copy of `text` in which every character for which `f`
// returns a non-zero integer becomes that value's low byte; no value stops
// the walk.  A low byte of 0 leaves the character (strings hold no NUL).
char *map_string(const char *text, size_t len, const value_callback &f);

// ---- helpers shared with mappings ----

// Replaces a non-shared string value by its shared copy (in place).
void make_string_svalue_shared(svalue *v);
// True when `v` is an object value whose object has been destructed.
bool is_destructed_object(const svalue *v);

// Builds a list of unknown length cut at max_array_size (the lists of
// objects, livings, children, commands, directory entries).  Values added
// are copied; an error unwinding through the builder releases them.
class array_builder {
 public:
  array_builder() = default;
  ~array_builder();
  array_builder(const array_builder &) = delete;
  array_builder &operator=(const array_builder &) = delete;

  // Appends a copy of `v`; returns false (and adds nothing) once the list
  // holds max_array_size values.
  bool add(const svalue *v);
  bool full() const;
  uint32_t size() const { return size_; }
  // The list as an array of exactly size() elements (refed); the builder is
  // left empty.  Never raises.
  array_t *finish();

 private:
  svalue *items_ = nullptr;
  uint32_t size_ = 0, cap_ = 0;
};
