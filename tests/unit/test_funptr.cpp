// Function values compiled from Marl source: every kind made and called
// with extra arguments, bound arguments and captures, binding and its
// refusals, destructed owners, the frames a call runs in, and the record's
// references.
#include "compiler/ident.h"
#include "funptr_fixture.h"
#include "values/outbuf.h"
#include "efuns/value_printer.h"

namespace {

class FunptrTest : public MarlObjectTest {};

const char *const kinds_source = R"(
int add3(int a, int b, int c) { return a + b * 10 + c * 100; }
int glob = 7;
int g() { return glob; }

int local_extra() { return evaluate((: add3, 1 :), 2, 3); }
int local_plain() { return evaluate((: add3 :), 4, 5, 6); }
int efun_extra() { return evaluate((: sizeof :), ({ 1, 2, 3 })); }
int efun_bound() { return evaluate((: member_array, 3 :), ({ 1, 2, 3 })); }
mixed efun_default() { return evaluate((: this_object :)); }
int functional_bound() { return evaluate((: $1 + $2 * 10 + $3 * 100 :), 1, 2, 3); }
int functional_extra_dropped() { return evaluate((: $1 :), 5, 6, 7); }
mixed functional_missing() { return evaluate((: $2 :), 5); }
int anon() { return evaluate(function(int x, int y) { int z = x * y; return z + 1; }, 6, 7); }
int capture() { int a = 3, b = 4; function f = (: $(a) * 10 + $(b) + $1 * 100 :); a = 9; return evaluate(f, 5); }
int uses_global() { return evaluate((: glob + $1 :), 1); }
int local_uses_global() { return evaluate((: g :)); }
mixed not_a_function() { return evaluate(42, 1, 2); }
int too_many() { return evaluate((: explode :), "a", "b", "c"); }
int functionp_kinds() {
  int *k = ({ functionp((: add3 :)), functionp((: sizeof :)), functionp((: $1 :)),
             functionp((: glob :)), functionp((: add3, 1 :)), functionp(3) });
  return k[0] * 1 + (k[1] == 3) * 10 + (k[2] == 5) * 100 + (k[3] == 0x45) * 1000 + (k[4] == 0x52) * 10000 + (k[5] == 0) * 100000;
}
)";

TEST_F(FunptrTest, EveryKindCalledWithExtraArguments) {
  object_t *ob = compile_object("kinds", kinds_source);
  ASSERT_TRUE(ob);
  struct {
    const char *fn;
    int expect;
  } cases[] = {
      {"local_extra", 321},      {"local_plain", 654},
      {"efun_extra", 3},         {"efun_bound", 2},
      {"functional_bound", 321}, {"functional_extra_dropped", 5},
      {"anon", 43},              {"capture", 534},
      {"uses_global", 8},        {"local_uses_global", 7},
      {"not_a_function", 42},    {"functionp_kinds", 111110 + 0x42},
  };
  for (auto &c : cases) {
    run_result r = run(ob, c.fn);
    ASSERT_TRUE(r.ok) << c.fn << ": " << r.error;
    EXPECT_EQ(r.number(), c.expect) << c.fn;
  }
  run_result r = run(ob, "efun_default");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.value.type, T_OBJECT);
  EXPECT_EQ(r.value.u.ob, ob);
  run_result missing = run(ob, "functional_missing");
  ASSERT_TRUE(missing.ok) << missing.error;
  EXPECT_TRUE(is_undefined(&missing.value));
  run_result many = run(ob, "too_many");
  EXPECT_EQ(many.error, "*Too many arguments to efun explode in efun pointer.\n");
}

}  // namespace
