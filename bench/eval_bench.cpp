// eval_bench.cpp — times hand-assembled Marl functions run through apply():
// recursive fib and a nested integer loop.  Prints the median of several
// runs and the result, which must not change between builds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "asm_helper.h"
#include "driver/config.h"
#include "driver/evalcost.h"
#include "efuns/efun_table.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/error_context.h"
#include "interpreter/frame.h"
#include "values/stack.h"
#include "values/stralloc.h"
#include "values/svalue.h"

namespace {

program_t *bench_program() {
  Asm a("bench.c");
  // int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
  a.func("fib", 1, 0);
  a.local(0).op(F_BYTE).b(2).op(F_BRANCH_GE).fwd("REC").local(0).ret();
  a.label("REC").local(0).op(F_CONST1).op(F_SUBTRACT).call("fib", 1);
  a.local(0).op(F_BYTE).b(2).op(F_SUBTRACT).call("fib", 1).op(F_ADD).ret();
  // int loop(int n) { sum = 0; for (i = 0; i < n; i++) for (j = 0; j < n; j++) sum += i ^ j; return sum; }
  a.func("loop", 1, 3);
  a.op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).b(3);
  a.op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).b(1).op(F_BRANCH).fwd("CI");
  a.label("BI").op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).b(2).op(F_BRANCH).fwd("CJ");
  a.label("BJ").local(1).local(2).op(F_XOR).op(F_LOCAL_LVALUE).b(3).op(F_VOID_ADD_EQ);
  a.op(F_LOOP_INCR).b(2);
  a.label("CJ").op(F_LOOP_COND_LOCAL).b(2).b(0).bwd("BJ");
  a.op(F_LOOP_INCR).b(1);
  a.label("CI").op(F_LOOP_COND_LOCAL).b(1).b(0).bwd("BI");
  a.local(3).ret();
  return a.build();
}

int32_t call_int(object_t *ob, const char *fn, int32_t arg) {
  eval_cost = max_cost;
  error_context ctx;
  try {
    push_number(arg);
    svalue *r = apply(fn, ob, 1, ORIGIN_DRIVER);
    if (!r || r->type != T_INT) {
      std::fprintf(stderr, "%s: no integer result\n", fn);
      std::exit(1);
    }
    return r->u.number;
  } catch (const marl_error &e) {
    ctx.restore();
    std::fprintf(stderr, "%s: %s", fn, e.message.c_str());
    std::exit(1);
  }
}

void bench(object_t *ob, const char *fn, int32_t arg, int runs) {
  std::vector<double> ms;
  int32_t result = 0;
  for (int i = 0; i < runs; i++) {
    auto t0 = std::chrono::steady_clock::now();
    result = call_int(ob, fn, arg);
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-6s(%d)  result %-12d median %8.2f ms  best %8.2f ms  (%d runs)\n", fn, arg, result,
              ms[ms.size() / 2], ms[0], runs);
}

}  // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  const char *only = argc > 2 ? argv[2] : nullptr;  // "fib" or "loop": just that one, small
  init_fixed_values();
  init_strings(1024);
  init_otable(6);
  init_efun_table();
  reset_machine(true);
  max_cost = 2000000000;
  program_t *p = bench_program();
  object_t *ob = make_object("bench", p);
  free_prog(p, 1);
  if (only) {
    bench(ob, only, std::strcmp(only, "fib") == 0 ? 22 : 300, runs);
    return 0;
  }
  bench(ob, "fib", 25, runs);
  bench(ob, "fib", 30, runs);
  bench(ob, "loop", 1000, runs);
  bench(ob, "loop", 3000, runs);
  return 0;
}
