// stack.h — the value stack and its push and pop helpers.
//
// The evaluator owns the stack's use; this header owns its storage and the
// helpers every module uses to push results.  `sp` points at the top value;
// the stack is empty when sp == start_of_stack - 1.
//
// Every push checks for overflow first: when sp reaches end_of_stack the flag
// too_deep_error is set and "stack overflow\n" is raised (uncatchable).
// end_of_stack lies STACK_SLACK slots below the physical end so a helper
// that overshoots by a few slots while building a result stays inside.
//
// Reference rules: plain push_x(p) takes a new reference; push_refed_x(p)
// moves the caller's reference onto the stack.
#pragma once

#include "values/svalue.h"

constexpr int VALUE_STACK_SIZE = 1000;
constexpr int STACK_SLACK = 5;
// Slots beyond the physical end that only the error report may use: while
// the master's error_handler runs after "stack overflow\n", end_of_stack is
// moved up by this much (and put back afterwards).
constexpr int STACK_REPORT_RESERVE = 200;

extern svalue *const start_of_stack;
// The limit Marl code sees: slot VALUE_STACK_SIZE - STACK_SLACK.  Only the
// error report moves it (see STACK_REPORT_RESERVE).
extern svalue *end_of_stack;
extern svalue *const normal_end_of_stack;
extern svalue *sp;

// Raises the uncatchable "stack overflow\n"; out of line to keep pushes small.
[[noreturn]] void stack_overflow();

inline svalue *push_slot() {
  if (++sp >= end_of_stack) {
    --sp;
    stack_overflow();
  }
  return sp;
}
// Checks that n more values fit before any is pushed.
inline void check_stack_room(int n) {
  if (n < 0 || sp + n >= end_of_stack) stack_overflow();
}

inline void push_number(int32_t n) {
  svalue *s = push_slot();
  s->type = T_INT;
  s->subtype = 0;
  s->u.bits = 0;
  s->u.number = n;
}
inline void push_real(double x) {
  svalue *s = push_slot();
  s->type = T_FLOAT;
  s->subtype = 0;
  s->u.bits = 0;
  s->u.real = static_cast<float>(x);
}
inline void push_undefined() { *push_slot() = const0u; }
void push_undefineds(int n);
inline void push_svalue(const svalue *v) { assign_svalue_no_free(push_slot(), v); }

void push_object(object_t *ob);
void push_array(array_t *a);
void push_refed_array(array_t *a);
void push_mapping(mapping_t *m);
void push_refed_mapping(mapping_t *m);
void push_buffer(buffer_t *b);
void push_refed_buffer(buffer_t *b);
void push_class(class_t *c);
void push_refed_class(class_t *c);
void push_funp(funptr_t *f);
void push_refed_funp(funptr_t *f);
// `s` is a malloc'd string whose reference moves to the stack.
void push_malloced_string(char *s);
// `s` is a shared string; takes a new reference.
void push_shared_string(char *s);
// `s` is text the driver never frees; no header, no reference.
void push_constant_string(const char *s);
// A new malloc'd copy of `s` (cut to the maximum string length).
void copy_and_push_string(const char *s);
// The shared string for `s` (interned), with a new reference.
void share_and_push_string(const char *s);
void push_some_svalues(const svalue *v, int n);
void transfer_push_some_svalues(const svalue *v, int n);

inline void pop_stack() {
  free_svalue(sp);
  --sp;
}
void pop_n_elems(int n);
inline void pop_2_elems() { pop_n_elems(2); }
inline void pop_3_elems() { pop_n_elems(3); }

// Empties the stack without freeing (first start) or freeing every value.
void reset_value_stack(bool first);
