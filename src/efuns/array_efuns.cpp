// array_efuns.cpp — efuns on arrays: allocate, sizeof, explode, implode,
// member_array, sort_array (the callback forms of implode and sort_array are
// in callback_efuns.cpp).
#include <cstring>

#include "efuns/container_args.h"
#include "efuns/efun_table.h"
#include "interpreter/bad_argument.h"
#include "interpreter/error.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/class.h"
#include "values/mapping.h"
#include "values/stralloc.h"

using namespace container_efuns;

// The callback forms (callback_efuns.cpp).
void implode_by_function();
void sort_array_by_callback();

// allocate(int n)
EFUN(allocate) {
  array_t *a = allocate_array(sp->u.number);
  replace_args(array_value(a));
}

// sizeof(mixed x): the length of a string, the element count of an array,
// the entries of a mapping, the size of a buffer, the members of a class.
EFUN(sizeof) {
  int32_t n = 0;
  switch (sp->type) {
    case T_STRING: n = static_cast<int32_t>(svalue_strlen(sp)); break;
    case T_ARRAY: n = static_cast<int32_t>(sp->u.arr->size); break;
    case T_MAPPING: n = static_cast<int32_t>(sp->u.map->count); break;
    case T_BUFFER: n = static_cast<int32_t>(sp->u.buf->size); break;
    case T_CLASS: n = static_cast<int32_t>(sp->u.cls->size); break;
    default: break;
  }
  replace_args_with_number(n);
}

// explode(string str, string delim)
EFUN(explode) {
  svalue *str = arg(0), *delim = arg(1);
  array_t *a = explode_string(str->u.const_string, svalue_strlen(str), delim->u.const_string, svalue_strlen(delim));
  replace_args(array_value(a));
}

// implode(mixed *arr, string delim) / implode(mixed *arr, function f [, initial])
EFUN(implode) {
  svalue *arr = arg(0), *how = arg(1);
  if (how->type == T_STRING) {
    if (st_num_arg == 3) error("Third argument to implode() is illegal with implode(array, string)\n");
    char *s = implode_string(arr->u.arr, how->u.const_string, svalue_strlen(how));
    replace_args(malloced_string_value(s));
    return;
  }
  implode_by_function();
}

// member_array(mixed item, string|mixed *where [, int start])
EFUN(member_array) {
  svalue *item = arg(0), *where = arg(1);
  int32_t start = 0;
  if (st_num_arg == 3) {
    start = arg(2)->u.number;
    if (start < 0) error("Bad argument %d to %s()\n", 3, "member_array");
  }
  int32_t found;
  if (where->type == T_STRING) {
    if (item->type != T_INT) bad_argument(item, T_INT, 1, EF_member_array);
    size_t len = svalue_strlen(where);
    if (static_cast<size_t>(start) > len)
      error("Index to start search from in member_array() is > string length.\n");
    found = -1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(where->u.const_string);
    // Up to and including the NUL: searching for 0 finds the length.
    for (size_t i = static_cast<size_t>(start); i <= len; i++) {
      if (p[i] == static_cast<uint32_t>(item->u.number)) {
        found = static_cast<int32_t>(i);
        break;
      }
    }
  } else {
    found = member_array(item, where->u.arr, start);
  }
  replace_args_with_number(found);
}

// sort_array(mixed *arr, int|string|function how, ...)
EFUN(sort_array) {
  svalue *arr = arg(0), *how = arg(1);
  if (how->type == T_INT) {
    array_t *sorted = builtin_sort_array(arr->u.arr, how->u.number);
    replace_args(array_value(sorted));
    return;
  }
  sort_array_by_callback();
}
