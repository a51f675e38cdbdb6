// ce_macro_inc.c — takes its macros from a header that does not compile,
// then leaves a macro call open at the end of the file.
#include "ce_macro.h"
int f() { return CE_SECRET; }
int g() { return CE_TWICE(1
