// efun_names.h — what the compiler's front end needs from the efun table.
//
// The efun table lives with the efuns; the identifier table only needs to
// enumerate the efun names once at start-up.  The placeholder definitions
// (weak) report an empty table until the real table is linked in.
#pragma once

// Number of entries of the efun table.
int compiler_efun_count();
// Name of efun `index` (0 <= index < compiler_efun_count()).
const char *compiler_efun_name(int index);
