// mapping_efuns.cpp — efuns on mappings that need neither function pointers
// nor objects: allocate_mapping, keys, values, map_delete, match_path.
#include "efuns/container_args.h"
#include "values/array.h"
#include "values/mapping.h"
#include "values/stralloc.h"

using namespace container_efuns;

// allocate_mapping(int n): a negative size gives the minimum table.
EFUN(allocate_mapping) {
  int32_t n = sp->u.number;
  svalue v{};
  v.type = T_MAPPING;
  v.u.map = allocate_mapping(n < 0 ? 0 : n);
  replace_args(v);
}

EFUN(keys) { replace_args(array_value(mapping_indices(sp->u.map))); }

EFUN(values) { replace_args(array_value(mapping_values(sp->u.map))); }

// map_delete(mapping m, mixed key): no result.
EFUN(map_delete) {
  mapping_delete(arg(0)->u.map, arg(1));
  pop_n_elems(st_num_arg);
}

// match_path(mapping m, string path)
EFUN(match_path) {
  svalue *path = arg(1);
  svalue result;
  // Copy before the arguments go: the mapping may die with them.
  assign_svalue_no_free(&result, match_path(arg(0)->u.map, path->u.const_string, svalue_strlen(path)));
  replace_args(result);
}
