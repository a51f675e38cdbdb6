// efun_args.cpp — the argument errors that efun routines raise themselves.
#include "efuns/efun_args.h"

#include <cstdio>

#include "interpreter/error.h"

namespace efun_args {

// Prints the offending value the way the value printer does for numbers,
// floats and strings; other kinds show their kind name.
void int_argument_error(const svalue *v, int n, const char *efun) {
  char got[64];
  switch (v->type) {
    case T_INT: std::snprintf(got, sizeof got, "%d", v->u.number); break;
    case T_FLOAT: std::snprintf(got, sizeof got, "%g", static_cast<double>(v->u.real)); break;
    case T_STRING:
      error("Bad argument %d to %s()\nExpected: int Got: \"%s\".\n", n, efun, v->u.const_string);
    default: std::snprintf(got, sizeof got, "<%s>", type_name(v->type)); break;
  }
  error("Bad argument %d to %s()\nExpected: int Got: %s.\n", n, efun, got);
}

}  // namespace efun_args
