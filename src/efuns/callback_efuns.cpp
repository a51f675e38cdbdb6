// callback_efuns.cpp — the container efuns that call Marl code per element:
// filter, map, unique_array, unique_mapping, and the function forms of
// sort_array and implode.  The callable is resolved once by the efun
// callback convention (interpreter/funptr.h); the workers of values/ do the
// walking.
#include "efuns/container_args.h"
#include "efuns/efun_table.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "interpreter/funptr.h"
#include "objects/object.h"
#include "values/array.h"
#include "values/mapping.h"
#include "values/stack.h"
#include "values/stralloc.h"

using namespace container_efuns;

namespace {

// A callback that is the function value `f` alone: for the efuns whose
// arguments after the callable are not extra arguments.
efun_callback_t pointer_only(funptr_t *f) {
  efun_callback_t cb{};
  cb.fp = f;
  return cb;
}

// unique_array with a function name: the function is called without
// arguments in each element that is an object; other elements have no key.
struct name_in_element {
  const char *name;
  static const svalue *call(void *ctx, int nargs) {
    auto *self = static_cast<name_in_element *>(ctx);
    // The element is the first of the `nargs` values.
    svalue *elem = sp - nargs + 1;
    object_t *ob = (elem->type == T_OBJECT && !object_is_destructed(elem->u.ob)) ? elem->u.ob : nullptr;
    if (!ob) {
      pop_n_elems(nargs);
      return nullptr;
    }
    // The element stays on the stack (holding its object) during the call.
    svalue *ret = apply(self->name, ob, 0, ORIGIN_EFUN);
    if (!ret) {
      pop_n_elems(nargs);
      return nullptr;
    }
    // apply_ret_value survives the pops: they free only the element.
    pop_n_elems(nargs);
    return ret;
  }
};

}  // namespace

// filter(mixed *|mapping m, string|function f, ...)
EFUN(filter) {
  svalue *what = arg(0);
  efun_callback_t cb;
  process_efun_callback(1, &cb, EF_filter);
  value_callback f = efun_value_callback(&cb);
  if (what->type == T_MAPPING)
    replace_args(mapping_value(filter_mapping(what->u.map, f)));
  else
    replace_args(array_value(filter_array(what->u.arr, f)));
}

// map(string|mapping|mixed * m, string|function f, ...)
EFUN(map) {
  svalue *what = arg(0);
  if (what->type == T_STRING && arg(1)->type == T_STRING && st_num_arg >= 3 &&
      !efun_callback_object(arg(2)))
    error("Bad argument 3 to map_string.\n");
  efun_callback_t cb;
  process_efun_callback(1, &cb, EF_map);
  value_callback f = efun_value_callback(&cb);
  switch (what->type) {
    case T_MAPPING:
      replace_args(mapping_value(map_mapping(what->u.map, f)));
      break;
    case T_STRING: {
      char *s = map_string(what->u.const_string, svalue_strlen(what), f);
      svalue v{};
      v.type = T_STRING;
      v.subtype = STRING_MALLOC;
      v.u.string = s;
      replace_args(v);
      break;
    }
    default:
      replace_args(array_value(map_array(what->u.arr, f)));
      break;
  }
}

// unique_array(mixed *arr, string|function f, [mixed skip])
EFUN(unique_array) {
  svalue *how = arg(1);
  const svalue *skip = st_num_arg >= 3 ? arg(2) : &const0;
  array_t *result;
  if (how->type == T_FUNCTION) {
    efun_callback_t cb = pointer_only(how->u.fp);
    result = unique_array(arg(0)->u.arr, efun_value_callback(&cb), skip);
  } else {
    name_in_element by_name{how->u.const_string};
    result = unique_array(arg(0)->u.arr, value_callback{name_in_element::call, &by_name}, skip);
  }
  replace_args(array_value(result));
}

// unique_mapping(mixed *arr, string|function f, ...)
EFUN(unique_mapping) {
  efun_callback_t cb;
  process_efun_callback(1, &cb, EF_unique_mapping);
  mapping_t *m = unique_mapping(arg(0)->u.arr, efun_value_callback(&cb));
  replace_args(mapping_value(m));
}

// The function forms of sort_array and implode (array_efuns.cpp routes them
// here).
void sort_array_by_callback() {
  efun_callback_t cb;
  process_efun_callback(1, &cb, EF_sort_array);
  array_t *sorted = sort_array_by(arg(0)->u.arr, efun_value_callback(&cb));
  replace_args(array_value(sorted));
}

void implode_by_function() {
  efun_callback_t cb = pointer_only(arg(1)->u.fp);
  value_callback f = efun_value_callback(&cb);
  array_t *a = arg(0)->u.arr;
  svalue *result;
  if (st_num_arg == 3) {
    result = arg(2);  // the initial value's slot becomes the accumulator
    implode_array(f, a, result, true);
  } else {
    result = push_slot();
    *result = const0;
    implode_array(f, a, result, false);
    sp--;  // the slot stays readable until the arguments go
  }
  svalue out = *result;
  *result = const0;
  replace_args(out);
}
