// ce_include_missing.c — includes a file that does not exist.
#include "ce_no_such_header.h"
int f() { return 1; }
