// efun_lookup.cpp — the efun names the identifier table enters at start-up:
// every entry of the efun table, numbered by its index there.
#include "compiler/efun_names.h"
#include <cstddef>

#include "efuns/efun_table.h"

int compiler_efun_count() { return NUM_PREDEFS; }
const char *compiler_efun_name(int index) {
  return index >= 0 && index < NUM_PREDEFS ? predefs[static_cast<std::size_t>(index)].name : nullptr;
}
