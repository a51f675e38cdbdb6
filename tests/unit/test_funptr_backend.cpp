// Function values where the driver keeps them for later: call-outs, actions
// and fail messages.
#include <cstring>

#include "backend/call_out.h"
#include "backend/interactive.h"
#include "driver/xalloc.h"
#include "funptr_fixture.h"
#include "objects/actions.h"
#include "objects/env_calls.h"
#include "objects/notify_fail.h"

namespace {

// Checks function values that are stored now and called later by the driver itself. The fixture
// replaces the clock and the output hook: a test moves fake_now forward and runs the due call-outs
// by hand, and text sent to an object lands in a list instead of on a connection. SetUp installs
// both replacements and TearDown takes them out again.
int fake_now = 0;
int fake_clock() { return fake_now; }

// The hook is a plain function without a context argument, so it finds the running test's list
// through this pointer.
std::vector<std::pair<object_t *, std::string>> *output = nullptr;
void record_output(object_t *ob, const char *text, int len) {
  output->emplace_back(ob, std::string(text, static_cast<size_t>(len)));
}

class StoredFunptrTest : public MarlObjectTest {
 protected:
  void SetUp() override {
    MarlObjectTest::SetUp();
    // Drops call-outs that an earlier test may have left, before the clock changes under them.
    clear_call_outs();
    set_call_out_clock(fake_clock);
    fake_now = 1000;
    output = &told;
    saved_output = env_output_hook;
    env_output_hook = record_output;
    command_giver = nullptr;
  }
  // Whatever can still hold a function value or point at an object is released first; the base
  // class tears down the objects last.
  void TearDown() override {
    clear_call_outs();
    set_call_out_clock(nullptr);
    command_giver = nullptr;
    for (interactive_t *ip : connections) {
      // The notify data goes before the struct that holds it, since a stored fail message may be a
      // function value.
      clear_notify(ip);
      object_ext(ip->user)->interactive = nullptr;
      xfree(ip);
    }
    for (object_t *ob : objects) {
      free_sentence_list(object_sentences(ob));
      object_ext(ob)->sent = nullptr;
    }
    env_output_hook = saved_output;
    output = nullptr;
    MarlObjectTest::TearDown();
  }
  // Gives the object a zeroed connection record, with no flags set. The fixture keeps it in
  // connections, and TearDown frees it.
  interactive_t *connect(object_t *ob) {
    auto *ip = static_cast<interactive_t *>(xalloc(sizeof(interactive_t)));
    std::memset(static_cast<void *>(ip), 0, sizeof(interactive_t));
    ip->user = ob;
    object_ext(ob)->interactive = ip;
    connections.push_back(ip);
    return ip;
  }
  std::string printed(object_t *ob, const char *fn) {
    run_result r = run(ob, fn);
    // The error text becomes the result, so a failed comparison shows what went wrong.
    return r.ok ? r.text() : "ERROR " + r.error;
  }

  std::vector<std::pair<object_t *, std::string>> told;
  std::vector<interactive_t *> connections;
  env_output_fn saved_output = nullptr;
};

// The delays run against the order of the calls: 3, 2 and 1 seconds add 1, 2 and 5 * 10 = 50, so a
// log of 50, 2, 1 proves that time decides. info() sorts by the delay left, so the order of
// call_out_info() does not matter.
const char *const timer_source = R"(
int *log = ({ });
void add(int x) { log += ({ x }); }
int schedule() {
  call_out((: add, 1 :), 3);
  call_out("add", 2, 2);
  return call_out((: log += ({ $1 * 10 }) :), 1, 5);
}
string show_log() { return sprintf("%O", log); }
string info() {
  mixed *all = call_out_info();
  string s = "";
  foreach (mixed *row in sort_array(all, (: $1[2] - $2[2] :)))
    s += sprintf("%s:%s:%d ", row[0] == this_object() ? "me" : "other", row[1], row[2]);
  return s;
}
)";

TEST_F(StoredFunptrTest, CallOutsOfFunctionValues) {
  object_t *t = compile_object("timer", timer_source);
  ASSERT_TRUE(t);
  run_result h = run(t, "schedule");
  ASSERT_TRUE(h.ok) << h.error;
  EXPECT_GT(h.number(), 0);
  std::string info = printed(t, "info");
  EXPECT_EQ(info, "me:<function>:1 me:add:2 me:<function>:3 ");
  // The last call-out is due at 1000 + 3 = 1003, so one run at 1004 takes all three.
  fake_now = 1004;
  run_call_outs();
  EXPECT_EQ(printed(t, "show_log"), "({ /* sizeof() == 3 */\n  50,\n  2,\n  1\n})");

  // Removing every call-out of an object takes its function values too.
  run(t, "schedule");
  remove_all_call_out(t);
  // The second round was set at 1004 and would have been due by 1007; the unchanged log shows that
  // it is gone.
  fake_now = 1010;
  run_call_outs();
  EXPECT_EQ(printed(t, "show_log"), "({ /* sizeof() == 3 */\n  50,\n  2,\n  1\n})");
}

// b stores a pointer owned by a, and a is destructed before it is due. The error goes to stderr,
// and t's three call-outs must still run.
TEST_F(StoredFunptrTest, ACallOutWhoseOwnerIsGoneFailsAlone) {
  object_t *a = compile_object("a", R"(
function mk() { return (: 1 :); }
)");
  object_t *t = compile_object("timer", timer_source);
  object_t *b = compile_object("b", R"(
void later(function f) { call_out(f, 1); }
)");
  ASSERT_TRUE(a && t && b);
  run_result f = run(a, "mk");
  ASSERT_EQ(f.value.type, T_FUNCTION);
  run(b, "later", {f.value});
  run(t, "schedule");
  destruct(a);
  std::string log;
  ::testing::internal::CaptureStderr();
  fake_now = 1004;
  run_call_outs();
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Owner (/a) of function pointer is destructed."), std::string::npos) << log;
  EXPECT_EQ(printed(t, "show_log"), "({ /* sizeof() == 3 */\n  50,\n  2,\n  1\n})");
}

// An action's result says whether it handled the command: act returns 1, the "prod" expression
// ends in 1, and "nothing" gives 0, so that command goes on to the fail message.
const char *const player_source = R"(
string got = "";
int act(string arg) { got += "act:" + arg + " "; return 1; }
void setup() {
  add_action((: act :), "poke");
  add_action((: got += "fun:" + $1 + " ", 1 :), "prod");
  add_action((: 0 :), "nothing");
}
void fail_with_function() { notify_fail((: "No " + "way.\n" :)); }
void fail_with_number() { notify_fail((: 42 :)); }
string show() { return got; }
)";

TEST_F(StoredFunptrTest, ActionsAndFailMessages) {
  object_t *p = compile_object("player", player_source);
  ASSERT_TRUE(p);
  // Set together with command_giver before setup(), so that p can receive the actions that
  // add_action gives out.
  p->flags |= O_ENABLE_COMMANDS;
  interactive_t *ip = connect(p);
  command_giver = p;
  ASSERT_TRUE(run(p, "setup").ok);
  EXPECT_EQ(parse_command("poke me", p), 1);
  EXPECT_EQ(parse_command("prod you", p), 1);
  EXPECT_EQ(printed(p, "show"), "act:me fun:you ");

  command_giver = p;
  run(p, "fail_with_function");
  EXPECT_TRUE(ip->conn_flags & C_FAIL_FUNCTION);
  EXPECT_EQ(parse_command("nothing", p), 0);
  // Checked first, because back() on an empty vector is undefined.
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), std::make_pair(p, std::string("No way.\n")));
  EXPECT_FALSE(ip->conn_flags & C_FAIL_FUNCTION);  // used up

  // A result that is not a string tells nothing.
  command_giver = p;
  run(p, "fail_with_number");
  size_t before = told.size();
  EXPECT_EQ(parse_command("xyzzy", p), 0);
  // The function gives 42, and no text may reach the player for it.
  EXPECT_EQ(told.size(), before);
}

}  // namespace
