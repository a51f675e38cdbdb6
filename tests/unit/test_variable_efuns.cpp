// store_variable and fetch_variable on the current object: variable order
// through inheritance, unknown names, destructed objects read as 0.
#include <gtest/gtest.h>

#include "compiler/program_build.h"
#include "efun_call.h"
#include "interpreter/frame.h"
#include "objects/object.h"

using namespace efun_test;

namespace {

// "base.c" declares a and b; "derived.c" inherits it and declares b and c,
// so an object of derived.c has the slots a, b (base), b, c (own).
class VariableEfuns : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = make_program("velmor_test/base.c", {"a", "b"}, nullptr);
    derived_ = make_program("velmor_test/derived.c", {"b", "c"}, base_);
    ob_ = get_empty_object(4);
    ob_->num_variables = 4;
    ob_->prog = derived_;
    derived_->ref_count++;
    saved_ = current_object;
    current_object = ob_;
  }
  void TearDown() override {
    current_object = saved_;
    for (uint32_t i = 0; i < ob_->num_variables; i++) {
      free_svalue(&ob_->variables[i]);
      ob_->variables[i] = const0u;
    }
    // The object's last reference goes as that of a destructed object; it
    // gives back its program reference.
    ob_->flags |= O_DESTRUCTED;
    free_object(ob_, "test");
    free_prog(derived_, 1);
    free_prog(base_, 1);
  }

  static program_t *make_program(const char *name, std::initializer_list<const char *> vars, program_t *inherit) {
    std::vector<char *> names;
    std::vector<uint16_t> types;
    for (const char *v : vars) {
      names.push_back(make_shared_string(v));
      types.push_back(0);
    }
    program_pieces pc;
    pc.name = make_shared_string(name);
    pc.variable_names = names.data();
    pc.variable_types = types.data();
    pc.num_variables = names.size();
    pc.num_variables_total = names.size() + (inherit ? inherit->num_variables_total : 0);
    inherit_piece inh{inherit, 0, 0, 0};
    if (inherit) {
      pc.inherits = &inh;
      pc.num_inherits = 1;
    }
    const char *why = nullptr;
    program_t *p = build_program(pc, &why);
    EXPECT_NE(p, nullptr) << (why ? why : "");
    for (char *s : names) free_string(s);
    free_string(pc.name);
    return p;
  }

  program_t *base_ = nullptr, *derived_ = nullptr;
  object_t *ob_ = nullptr, *saved_ = nullptr;
};

}  // namespace

TEST_F(VariableEfuns, FirstOfTheNameInVariableOrder) {
  run("store_variable", {"a", 1}, 0);
  run("store_variable", {"b", 2}, 0);  // the inherited b comes first
  run("store_variable", {"c", "text"}, 0);
  EXPECT_EQ(ob_->variables[0].u.number, 1);
  EXPECT_EQ(ob_->variables[1].u.number, 2);
  EXPECT_TRUE(is_undefined(&ob_->variables[2]));
  EXPECT_EQ(text_of(ob_->variables[3]), "text");
  EXPECT_EQ(num("fetch_variable", {"b"}), 2);
  EXPECT_EQ(str("fetch_variable", {"c"}), "text");
  outcome o = run("fetch_variable", {"a"});
  EXPECT_EQ(o.v.u.number, 1);
  // Storing again replaces (and releases) the old value.
  run("store_variable", {"c", 5}, 0);
  EXPECT_EQ(num("fetch_variable", {"c"}), 5);
}

TEST_F(VariableEfuns, UnknownName) {
  EXPECT_EQ(err("fetch_variable", {"nosuch"}), "No variable named 'nosuch'!\n");
  EXPECT_EQ(err("store_variable", {"nosuch_either", 3}), "No variable named 'nosuch_either'!\n");
  // A shared string that is no variable's name.
  EXPECT_EQ(err("fetch_variable", {"velmor_test/base.c"}), "No variable named 'velmor_test/base.c'!\n");
}

TEST_F(VariableEfuns, DestructedObjectReadsAsZero) {
  object_t *gone = get_empty_object(0);  // its one reference goes to the variable
  gone->flags |= O_DESTRUCTED;
  ob_->variables[0].type = T_OBJECT;
  ob_->variables[0].u.ob = gone;
  outcome o = run("fetch_variable", {"a"});
  EXPECT_EQ(o.v.type, T_INT);
  EXPECT_EQ(o.v.u.number, 0);
  EXPECT_EQ(ob_->variables[0].type, T_INT);  // the variable lets go of it too
}

TEST_F(VariableEfuns, WithoutCurrentObject) {
  current_object = nullptr;
  EXPECT_EQ(err("fetch_variable", {"a"}), "No variable named 'a'!\n");
}
