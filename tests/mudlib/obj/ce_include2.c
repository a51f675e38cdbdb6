// ce_include2.c — an error two includes deep.

#include "ce_nested.h"
int after() {
    return missing_after2;
}
