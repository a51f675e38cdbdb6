// Helpers shared by the container tests: building values, calling efuns by
// name, and callbacks written as lambdas.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "driver/config.h"
#include "efuns/container_args.h"
#include "efuns/efun.h"
#include "interpreter/error.h"
#include "objects/object.h"
#include "values/array.h"
#include "values/callback.h"
#include "values/mapping.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace ctest {

inline svalue num(int32_t n) { return make_number(n); }
inline svalue real(float f) { return make_real(f); }
// A malloc'd string value (the caller owns its reference).
inline svalue mstr(const char *s) {
  svalue v{};
  v.type = T_STRING;
  v.subtype = STRING_MALLOC;
  v.u.string = int_string_copy(s);
  return v;
}
inline svalue sstr(const char *s) {
  svalue v{};
  v.type = T_STRING;
  v.subtype = STRING_SHARED;
  v.u.string = make_shared_string(s);
  return v;
}
inline svalue cstr(const char *s) {
  svalue v{};
  v.type = T_STRING;
  v.subtype = STRING_CONSTANT;
  v.u.const_string = s;
  return v;
}
inline svalue arr_value(array_t *a) { return container_efuns::array_value(a); }

// An object value (the value owns the record's one reference), destructed
// or live.  A live one must be destructed before its last reference goes.
inline svalue object_value(bool destructed) {
  object_t *ob = get_empty_object(0);
  if (destructed) ob->flags |= O_DESTRUCTED;
  svalue v{};
  v.type = T_OBJECT;
  v.u.ob = ob;
  return v;
}

// An array that takes over the references of the given values.
inline array_t *make_array(std::initializer_list<svalue> items) {
  array_t *a = allocate_empty_array(static_cast<int64_t>(items.size()));
  uint32_t i = 0;
  for (const svalue &v : items) a->item[i++] = v;
  return a;
}
inline array_t *ints(std::initializer_list<int32_t> ns) {
  array_t *a = allocate_empty_array(static_cast<int64_t>(ns.size()));
  uint32_t i = 0;
  for (int32_t n : ns) a->item[i++] = make_number(n);
  return a;
}

inline std::vector<int32_t> int_items(const array_t *a) {
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < a->size; i++) {
    EXPECT_EQ(a->item[i].type, T_INT) << "element " << i;
    out.push_back(a->item[i].u.number);
  }
  return out;
}
inline std::vector<std::string> str_items(const array_t *a) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < a->size; i++) {
    EXPECT_EQ(a->item[i].type, T_STRING) << "element " << i;
    out.emplace_back(a->item[i].u.const_string, svalue_strlen(&a->item[i]));
  }
  return out;
}

// Calls the efun routine registered under `name` with the top nargs values.
inline void call_efun(const char *name, int nargs) {
  efun_routine r = find_efun_routine(name);
  ASSERT_NE(r, nullptr) << name;
  st_num_arg = nargs;
  r();
}

// The message of the error `f` raises ("" when it raises none).
template <typename F>
std::string error_of(F &&f) {
  svalue *saved = sp;
  try {
    f();
  } catch (const marl_error &e) {
    // What an error context does: free everything above its stack level.
    pop_n_elems(static_cast<int>(sp - saved));
    return e.message;
  }
  return "";
}

// The message of the error the efun raises on its nargs arguments; the
// arguments are freed as an error context would.
inline std::string efun_error(const char *name, int nargs) {
  svalue *base = sp - nargs;
  try {
    call_efun(name, nargs);
  } catch (const marl_error &e) {
    pop_n_elems(static_cast<int>(sp - base));
    return e.message;
  }
  pop_n_elems(static_cast<int>(sp - base));
  return "";
}

// A callback written as a lambda: fn(args, nargs, out) returns false for
// "no value".  Args are popped after fn returns.
struct test_callback {
  std::function<bool(svalue *args, int nargs, svalue *out)> fn;
  svalue result = make_number(0);
  int calls = 0;

  explicit test_callback(std::function<bool(svalue *, int, svalue *)> f) : fn(std::move(f)) {}
  ~test_callback() { free_svalue(&result); }

  static const svalue *call(void *ctx, int nargs) {
    auto *self = static_cast<test_callback *>(ctx);
    self->calls++;
    free_svalue(&self->result);
    self->result = make_number(0);
    bool ok = self->fn(sp - nargs + 1, nargs, &self->result);
    pop_n_elems(nargs);
    return ok ? &self->result : nullptr;
  }
  value_callback cb() { return {call, this}; }
};

// Container limits for a test, restored afterwards.
class Limits : public ::testing::Test {
 protected:
  int saved_array = 0, saved_buffer = 0, saved_mapping = 0;
  int32_t arrays_at_start = 0, array_bytes_at_start = 0;
  int32_t mappings_at_start = 0, nodes_at_start = 0, mapping_bytes_at_start = 0;
  svalue *sp_at_start = nullptr;

  void SetUp() override {
    saved_array = max_array_size;
    saved_buffer = max_buffer_size;
    saved_mapping = config_int[CFG_MAX_MAPPING_SIZE];
    max_array_size = 15000;
    max_buffer_size = 400000;
    config_int[CFG_MAX_MAPPING_SIZE] = 15000;
    arrays_at_start = num_arrays;
    array_bytes_at_start = total_array_size;
    mappings_at_start = num_mappings;
    nodes_at_start = total_mapping_nodes;
    mapping_bytes_at_start = total_mapping_size;
    sp_at_start = sp;
  }
  // Every test gives back what it made: no record outlives it.
  void TearDown() override {
    EXPECT_EQ(sp, sp_at_start) << "value stack left unbalanced";
    EXPECT_EQ(num_arrays, arrays_at_start) << "arrays leaked";
    EXPECT_EQ(total_array_size, array_bytes_at_start);
    EXPECT_EQ(num_mappings, mappings_at_start) << "mappings leaked";
    EXPECT_EQ(total_mapping_nodes, nodes_at_start);
    EXPECT_EQ(total_mapping_size, mapping_bytes_at_start);
    max_array_size = saved_array;
    max_buffer_size = saved_buffer;
    config_int[CFG_MAX_MAPPING_SIZE] = saved_mapping;
  }
};

}  // namespace ctest
