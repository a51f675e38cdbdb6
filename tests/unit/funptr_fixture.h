// funptr_fixture.h — objects compiled from Marl source in a temporary
// mudlib, for the tests of function values and the callback efuns.
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/compile_msg.h"
#include "compiler/compiler.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "eval_fixture.h"
#include "interpreter/funptr.h"
#include "objects/object.h"

class MarlObjectTest : public EvalTest {
 protected:
  static std::string &compile_messages() {
    static std::string m;
    return m;
  }
  static void collect(const char *, const char *text) { compile_messages() += text; }

  static void SetUpTestSuite() {
    // Other suites of the same binary may have set the tables up already.
    if (!lookup_ident("int")) init_identifiers();
    if (!lookup_define_text("VELMOR")) add_predefines();
  }

  void SetUp() override {
    EvalTest::SetUp();
    char tmpl[] = "/tmp/velmor_funp_XXXXXX";
    root_ = mkdtemp(tmpl);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    old_sink_ = set_compile_message_sink(collect);
    compile_messages().clear();
  }

  void TearDown() override {
    EvalTest::TearDown();
    set_compile_message_sink(old_sink_);
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(root_);
  }

  // Compiles `text` as "<name>.c" and makes its object, its variables
  // initialised.  Null (with a failure) after compile errors.
  object_t *compile_object(const char *name, const std::string &text) {
    std::string path = std::string(name) + ".c";
    std::ofstream(root_ / path, std::ios::binary) << text;
    compile_messages().clear();
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    program_t *p = compile_file(fd, path.c_str());
    EXPECT_TRUE(p) << compile_messages();
    if (!p) return nullptr;
    object_t *ob = make_object(name, p);
    free_prog(p, 1);
    objects.push_back(ob);
    error_context ctx;
    try {
      call___INIT(ob);
    } catch (const marl_error &e) {
      ctx.restore();
      ADD_FAILURE() << "initialiser: " << e.message;
    }
    return ob;
  }

  // Destructs an object made by compile_object (before the end of the test).
  void destruct(object_t *ob) {
    destruct_test_object(ob);
    for (auto it = objects.begin(); it != objects.end(); ++it)
      if (*it == ob) {
        objects.erase(it);
        break;
      }
  }

  std::filesystem::path root_, old_cwd_;
  compile_message_sink old_sink_ = nullptr;
};
