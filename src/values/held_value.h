// held_value.h — one counted reference to a value, held for a scope.
//
// For walks that run Marl code on the way (the printer calling the master,
// a formatter printing with "%O"): that code may drop every other
// reference to what is being read, so the walk holds one of its own and
// releases it on every exit, an error included.
#pragma once

#include "values/svalue.h"

class held_value {
 public:
  explicit held_value(const svalue *v) { assign_svalue_no_free(&v_, v); }
  ~held_value() { free_svalue(&v_); }
  held_value(const held_value &) = delete;
  held_value &operator=(const held_value &) = delete;

 private:
  svalue v_;
};
