// stack.cpp — storage of the value stack and the out-of-line push helpers.
#include "values/stack.h"

#include <cstring>

#include "interpreter/error.h"
#include "values/stralloc.h"

// One spare slot in front, so that the empty-stack position
// (start_of_stack - 1) lies inside the storage.
static svalue stack_storage[VALUE_STACK_SIZE + STACK_REPORT_RESERVE + 1];
svalue *const start_of_stack = stack_storage + 1;
// With 1000 slots and a slack of 5 this is slot 995, so slot 994 is the last one a checked push
// can fill.
svalue *const normal_end_of_stack = start_of_stack + VALUE_STACK_SIZE - STACK_SLACK;
svalue *end_of_stack = normal_end_of_stack;
svalue *sp = start_of_stack - 1;

void stack_overflow() {
  // Set before the call because error() does not return here.
  too_deep_error = 1;
  error("stack overflow\n");
}

namespace {

// Shared by the reference-counted record types. The slot is claimed before the count is touched,
// so an overflow leaves the record's count as it was.
inline void push_pointer(uint16_t type, void *p, bool take_ref) {
  svalue *s = push_slot();
  s->type = type;
  s->subtype = 0;
  s->extra = 0;
  s->u.ptr = p;
  if (take_ref) {
    // The count is looked up through the slot, so its type and pointer must be filled in by now.
    uint32_t &ref = ref_count_of(s);
    if (ref != 0) ref++;  // 0: a static record (empty array/buffer), never counted
  }
}

}  // namespace

void push_undefineds(int n) {
  // One check covers the whole batch: either all n values are pushed or none. A negative n is
  // reported as an overflow too.
  check_stack_room(n);
  while (n-- > 0) *++sp = const0u;
}

void push_object(object_t *ob) { push_pointer(T_OBJECT, ob, true); }
void push_array(array_t *a) { push_pointer(T_ARRAY, a, true); }
void push_refed_array(array_t *a) { push_pointer(T_ARRAY, a, false); }
void push_mapping(mapping_t *m) { push_pointer(T_MAPPING, m, true); }
void push_refed_mapping(mapping_t *m) { push_pointer(T_MAPPING, m, false); }
void push_buffer(buffer_t *b) { push_pointer(T_BUFFER, b, true); }
void push_refed_buffer(buffer_t *b) { push_pointer(T_BUFFER, b, false); }
void push_class(class_t *c) { push_pointer(T_CLASS, c, true); }
void push_refed_class(class_t *c) { push_pointer(T_CLASS, c, false); }
void push_funp(funptr_t *f) { push_pointer(T_FUNCTION, f, true); }
void push_refed_funp(funptr_t *f) { push_pointer(T_FUNCTION, f, false); }

void push_malloced_string(char *s) {
  svalue *v = push_slot();
  v->type = T_STRING;
  v->subtype = STRING_MALLOC;
  v->extra = 0;
  v->u.string = s;
}

void push_shared_string(char *s) {
  svalue *v = push_slot();
  v->type = T_STRING;
  v->subtype = STRING_SHARED;
  v->extra = 0;
  v->u.string = ref_string(s);
}

void push_constant_string(const char *s) {
  svalue *v = push_slot();
  v->type = T_STRING;
  v->subtype = STRING_CONSTANT;
  v->extra = 0;
  v->u.const_string = s;
}

void copy_and_push_string(const char *s) {
  // Check room before allocating so an overflow leaks nothing.
  check_stack_room(1);
  // The new copy starts with one reference, which the stack slot takes over.
  push_malloced_string(int_string_copy(s));
}

void share_and_push_string(const char *s) {
  check_stack_room(1);
  // From here sp covers a slot whose contents are not yet set; this relies on make_shared_string
  // not raising an error.
  svalue *v = push_slot();
  v->type = T_STRING;
  v->subtype = STRING_SHARED;
  v->extra = 0;
  v->u.string = make_shared_string(s);
}

void push_some_svalues(const svalue *v, int n) {
  check_stack_room(n);
  copy_some_svalues(sp + 1, v, n);
  sp += n;
}

void transfer_push_some_svalues(const svalue *v, int n) {
  check_stack_room(n);
  // A raw copy moves the references along with the values, so the caller must not free the source
  // values afterwards.
  std::memcpy(static_cast<void *>(sp + 1), v, sizeof(svalue) * static_cast<size_t>(n));
  sp += n;
}

// Frees from the top down. There is no check for an empty stack: n must not exceed the number of
// values present.
void pop_n_elems(int n) {
  while (n-- > 0) {
    free_svalue(sp);
    --sp;
  }
}

void reset_value_stack(bool first) {
  // With three values sp is start_of_stack + 2, so the difference is 3; on an empty stack it is 0.
  if (!first) pop_n_elems(static_cast<int>(sp - (start_of_stack - 1)));
  sp = start_of_stack - 1;
}
