// efun.h — the efun routine convention and the registry of routines.
//
// An efun routine takes no parameters.  Its st_num_arg arguments are the top
// values of the stack (the first at sp - st_num_arg + 1); it leaves its one
// result in place of the first argument, or nothing when the efun has no
// result (the caller then supplies 0).  Arguments have already been checked
// against the efun's signature by the dispatcher.  A routine may raise
// error(); it must leave no reference behind when it does (push temporaries
// on the stack, or free them before raising).
//
// Each efun file defines its routines with EFUN(name), which also registers
// the routine under the efun's name; the efun table binds names to routines
// at start-up, so a routine may land before or after its table entry.
#pragma once

using efun_routine = void (*)();

extern int st_num_arg;

struct efun_registration {
  efun_registration(const char *name, efun_routine routine);
};

// The registered routine for `name`, or null.
efun_routine find_efun_routine(const char *name);

// Defines and registers void f_<name>().
#define EFUN(name)                                                      \
  void f_##name();                                                      \
  static const efun_registration efun_registration_##name(#name, f_##name); \
  void f_##name()
