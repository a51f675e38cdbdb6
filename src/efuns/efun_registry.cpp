// efun_registry.cpp — names to routines, filled by static registrations.
#include "efuns/efun.h"

#include <cstring>

int st_num_arg = 0;

namespace {

struct entry {
  const char *name;
  efun_routine routine;
};

// A function-local table: registrations run during static initialisation of
// other files, in an order nobody controls.
entry *table(int **count) {
  static entry entries[512];
  static int n = 0;
  *count = &n;
  return entries;
}

}  // namespace

efun_registration::efun_registration(const char *name, efun_routine routine) {
  int *n;
  entry *e = table(&n);
  if (*n < 512) e[(*n)++] = {name, routine};
}

efun_routine find_efun_routine(const char *name) {
  int *n;
  entry *e = table(&n);
  for (int i = 0; i < *n; i++)
    if (std::strcmp(e[i].name, name) == 0) return e[i].routine;
  return nullptr;
}
