// eval_fixture.h — a clean interpreter for each evaluator test: empty
// stacks, a fresh budget, no master, objects that are destructed again at
// the end; and a driver-style call that runs a function inside an error
// context and reports the result or the error text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm_helper.h"
#include "container_test_util.h"
#include "driver/config.h"
#include "driver/evalcost.h"
#include "efuns/efun_table.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/error_context.h"
#include "interpreter/errors.h"
#include "interpreter/frame.h"
#include "values/array.h"
#include "values/mapping.h"
#include "values/stack.h"
#include "values/stralloc.h"

struct run_result {
  bool ok = false;
  svalue value = {T_INT, 0, 0, {}};  // owned copy of the result
  std::string error;                 // the message, with its '*'

  run_result() = default;
  run_result(const run_result &) = delete;
  run_result &operator=(const run_result &) = delete;
  run_result(run_result &&o) noexcept : ok(o.ok), value(o.value), error(std::move(o.error)) { o.value = const0; }
  run_result &operator=(run_result &&o) noexcept {
    if (this != &o) {
      free_svalue(&value);
      ok = o.ok;
      value = o.value;
      error = std::move(o.error);
      o.value = const0;
    }
    return *this;
  }
  ~run_result() { free_svalue(&value); }

  int number() const { return value.type == T_INT ? value.u.number : -12345678; }
  std::string text() const { return value.type == T_STRING ? std::string(value.u.string) : "<not a string>"; }
};

class EvalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!obj_table) init_otable(6);
    init_efun_table();
    reset_machine(false);
    current_object = nullptr;
    previous_ob = nullptr;
    current_prog = nullptr;
    master_ob = nullptr;
    max_array_size = 100000;
    max_buffer_size = 100000;
    config_int[CFG_MAX_MAPPING_SIZE] = 100000;
    max_cost = 1000000;
    eval_cost = max_cost;
    max_eval_error = too_deep_error = 0;
    num_varargs = 0;
    call_origin = 0;
  }
  void TearDown() override {
    EXPECT_TRUE(control_stack_empty());
    EXPECT_EQ(sp, start_of_stack - 1) << "values left on the stack";
    for (object_t *ob : objects) destruct_test_object(ob);
    objects.clear();
    complete_destructions();
    master_ob = nullptr;
    current_object = nullptr;
    reset_machine(false);
  }

  object_t *load(Asm &a, const char *name) {
    program_t *p = a.build();
    object_t *ob = make_object(name, p);
    free_prog(p, 1);  // the object holds it now
    objects.push_back(ob);
    return ob;
  }

  // Calls `fn` in `ob` from the driver with the arguments given, inside an
  // error context, with a fresh budget.
  run_result run(object_t *ob, const char *fn, const std::vector<svalue> &args = {}) {
    run_result r;
    eval_cost = max_cost;
    error_context ctx;
    try {
      for (const svalue &v : args) push_svalue(&v);
      svalue *ret = apply(fn, ob, static_cast<int>(args.size()), ORIGIN_DRIVER);
      if (!ret) {
        r.error = "<no function>";
        return r;
      }
      assign_svalue_no_free(&r.value, ret);
      r.ok = true;
    } catch (const marl_error &e) {
      ctx.restore();
      r.error = e.message;
    }
    return r;
  }

  // An error context around a call, capturing the debug log (stderr).
  run_result run_logged(object_t *ob, const char *fn, std::string *log, const std::vector<svalue> &args = {}) {
    ::testing::internal::CaptureStderr();
    run_result r = run(ob, fn, args);
    *log = ::testing::internal::GetCapturedStderr();
    return r;
  }

  std::vector<object_t *> objects;
};

using ctest::cstr;
using ctest::num;
inline svalue obj(object_t *ob) {
  svalue v{};
  v.type = T_OBJECT;
  v.u.ob = ob;
  return v;
}
