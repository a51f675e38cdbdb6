// class.cpp — class instance records.
#include "values/class.h"

#include <cstddef>
#include <cstring>

#include "driver/xalloc.h"
#include "values/stack.h"

// Creates class records with one reference, their members moved off the value stack or set to 0,
// and releases members and record together.
class_t *allocate_class(uint32_t n, bool from_stack) {
  size_t bytes = offsetof(class_t, item) + sizeof(svalue) * n;
  // With n = 0 the member offset alone is less than class_t, so the whole struct is the minimum.
  class_t *c = static_cast<class_t *>(xalloc(bytes > sizeof(class_t) ? bytes : sizeof(class_t)));
  c->ref = 1;
  c->size = n;
  c->unused[0] = c->unused[1] = nullptr;
  if (from_stack) {
    sp -= n;  // members move from the stack: no reference changes
    // For n = 3, sp + 1 is now the deepest of the three values and becomes item[0].
    if (n) std::memcpy(static_cast<void *>(c->item), sp + 1, sizeof(svalue) * n);
  } else {
    for (uint32_t i = 0; i < n; i++) c->item[i] = const0;
  }
  return c;
}

class_t *allocate_class_by_size(uint32_t n) { return allocate_class(n, false); }

void dealloc_class(class_t *c) {
  for (uint32_t i = 0; i < c->size; i++) free_svalue(&c->item[i]);
  xfree(c);
}

void free_class(class_t *c) {
  // A count of 0 stays 0 here and in ref_class, so such a record is never released by this call.
  if (c->ref == 0 || --c->ref > 0) return;
  dealloc_class(c);
}
