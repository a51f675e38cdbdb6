// funptr_view.h — what the value printer needs to know of a function
// pointer record, without knowing the record.
//
// The function-pointer module (interpreter/funptr.cpp) defines
// describe_funptr.
#pragma once

struct funptr_t;
struct array_t;

enum class funptr_print_kind { efun, simul_efun, local, functional };

struct funptr_print_view {
  funptr_print_kind kind;
  const char *name;     // efun, simul_efun, local: the function's name
  int num_arg;          // functional: how many arguments it takes ($1..$N)
  const array_t *args;  // the bound arguments, or null when there are none
};

// Reads the record; never raises, takes no reference.  `name` and `args`
// stay valid while the record does.
funptr_print_view describe_funptr(const funptr_t *fp);
