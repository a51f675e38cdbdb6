// core_objects.cpp — loading the simul_efun and master objects.
//
// The object loader is not built yet, so loading always fails; the loader
// replaces this body with the two loads.
#include "driver/core_objects.h"

#include "interpreter/error.h"

void load_core_objects() { error("Loading objects is not built yet.\n"); }
