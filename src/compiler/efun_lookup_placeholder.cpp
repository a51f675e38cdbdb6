// efun_lookup_placeholder.cpp — an empty efun table for the front end until
// the real table provides these two functions (strong definitions win).
#include "compiler/efun_names.h"

__attribute__((weak)) int compiler_efun_count() { return 0; }
__attribute__((weak)) const char *compiler_efun_name(int) { return nullptr; }
