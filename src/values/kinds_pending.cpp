// kinds_pending.cpp — release routines of value kinds whose modules have not
// been written yet.  No value of these kinds can exist until then; reaching
// one is a driver fault.
#include "driver/debug.h"
#include "values/svalue.h"

void dealloc_funp(funptr_t *) { fatal("dealloc_funp: function pointers are not built yet"); }
