// class.h — instances of the structure types that programs declare.
//
// A class value is a fixed number of member values addressed by index; it
// does not record which class it belongs to (the compiler resolves member
// names to indices).  The record has the shape of an array record: a 32-bit
// count, a 32-bit member count, two words classes do not use, the members.
// A class of zero members has no member values.
#pragma once

#include <cstdint>

#include "values/svalue.h"

struct class_t {
  uint32_t ref;
  uint32_t size;
  void *unused[2];
  svalue item[1];  // `size` members follow
};

inline class_t *ref_class(class_t *c) {
  if (c->ref) c->ref++;
  return c;
}

// A class of n members (refed; the member count of the class definition).
// With from_stack the members are taken from the value stack (the top value
// becomes the last member; the stack shrinks by n), otherwise all are 0.
// Never raises.
class_t *allocate_class(uint32_t n, bool from_stack);
// A class of n members, all 0 (restoring saved values).
class_t *allocate_class_by_size(uint32_t n);
// Releases a reference; at the last one every member is released.
void free_class(class_t *c);
