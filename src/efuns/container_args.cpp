// container_args.cpp — the argument error of the container efuns.
#include "efuns/container_args.h"

#include "interpreter/error.h"

namespace container_efuns {

void bad_argument_kind(const svalue *v, const char *expected, int n, const char *efun) {
  error("Bad argument %d to %s()\nExpected: %s Got: %s.\n", n, efun, expected, type_name(v->type));
}

}  // namespace container_efuns
