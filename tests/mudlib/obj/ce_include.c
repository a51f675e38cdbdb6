// ce_include.c — an error in an included file, then one after it.
#include "ce_broken.h"
int after() {
    return missing_after;
}
