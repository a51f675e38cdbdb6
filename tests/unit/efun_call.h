// efun_call.h — calling efun routines from unit tests the way the
// interpreter does: arguments pushed on the value stack, st_num_arg set, the
// routine found by name.  The result is taken off the stack and handed back
// as a plain C++ value; an error comes back as its message (without the
// leading '*').  Every call also checks that the routine left exactly one
// value (or none for a void efun) on the stack.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "efuns/efun.h"
#include "interpreter/error.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace efun_test {

// One argument: a number, a float, a text (pushed as a malloc'd string, or
// as a shared one with shared()), or any ready-made value.
struct arg {
  svalue v{};
  bool text = false;
  bool share = false;
  std::string s;
  arg(int n) : v(make_number(n)) {}
  arg(double x) : v(make_real(static_cast<float>(x))) {}
  arg(const char *t) : text(true), s(t) {}
  arg(const std::string &t) : text(true), s(t) {}
  arg(const svalue &value) : v(value) {}
};
inline arg shared(const char *t) {
  arg a(t);
  a.share = true;
  return a;
}

struct outcome {
  bool raised = false;
  std::string error;  // message without '*'
  svalue v{};         // the result; the caller frees it with release()
  void release() { free_svalue(&v); }
};

inline void push_arg(const arg &a) {
  if (!a.text) {
    push_svalue(&a.v);
  } else if (a.share) {
    push_slot();
    sp->type = T_STRING;
    sp->subtype = STRING_SHARED;
    sp->extra = 0;
    sp->u.string = make_shared_string_n(a.s.data(), a.s.size());
  } else {
    push_malloced_string(int_string_copy_n(a.s.data(), a.s.size()));
  }
}

// Runs the efun; `results` is 1, or 0 for a void efun.
inline outcome run(const char *name, std::initializer_list<arg> args, int results = 1) {
  outcome o;
  efun_routine f = find_efun_routine(name);
  if (!f) {
    ADD_FAILURE() << "no routine for " << name;
    o.raised = true;
    return o;
  }
  svalue *base = sp;
  for (const arg &a : args) push_arg(a);
  st_num_arg = static_cast<int>(args.size());
  try {
    f();
  } catch (const marl_error &e) {
    o.raised = true;
    o.error = e.message.substr(1);
    pop_n_elems(static_cast<int>(sp - base));  // what unwinding would do
    return o;
  }
  EXPECT_EQ(sp - base, results) << name << " left the stack unbalanced";
  if (sp - base == 1) {
    o.v = *sp;
    --sp;
  } else {
    pop_n_elems(static_cast<int>(sp - base));
  }
  return o;
}

inline std::string text_of(const svalue &v) {
  if (v.type != T_STRING) return "<not a string: " + std::string(type_name(v.type)) + ">";
  return std::string(v.u.const_string, svalue_strlen(&v));
}

// The string result, or a marker that makes the comparison fail.
inline std::string str(const char *name, std::initializer_list<arg> args) {
  outcome o = run(name, args);
  if (o.raised) return "<error: " + o.error + ">";
  std::string s = text_of(o.v);
  o.release();
  return s;
}

inline int num(const char *name, std::initializer_list<arg> args) {
  outcome o = run(name, args);
  EXPECT_FALSE(o.raised) << name << ": " << o.error;
  EXPECT_EQ(o.v.type, T_INT) << name;
  int n = o.v.u.number;
  o.release();
  return n;
}

inline float real(const char *name, std::initializer_list<arg> args) {
  outcome o = run(name, args);
  EXPECT_FALSE(o.raised) << name << ": " << o.error;
  EXPECT_EQ(o.v.type, T_FLOAT) << name;
  float x = o.v.u.real;
  o.release();
  return x;
}

// The error message, or "" when the call raised none.
inline std::string err(const char *name, std::initializer_list<arg> args) {
  outcome o = run(name, args);
  if (!o.raised) {
    o.release();
    return "";
  }
  return o.error;
}

}  // namespace efun_test
