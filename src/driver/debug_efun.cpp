// debug_efun.cpp — the debug_message efun: a line of Marl text into the
// debug log (and standard error).
#include "driver/debug.h"
#include "efuns/efun.h"
#include "values/stack.h"

EFUN(debug_message) {
  debug_message("%s\n", sp->u.string);
  pop_stack();
}
