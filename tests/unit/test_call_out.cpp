// The call-out wheel with a fake clock: due order, the delta encoding across
// slots, huge delays, the clock going back, handles, call-outs that change
// their own slot while it runs, errors, givers, arguments, call_out_info and
// the call_out efun.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "backend/call_out.h"
#include "backend/marl_calls.h"
#include "efuns/efun.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/otable.h"
#include "values/array.h"
#include "values/outbuf.h"
#include "values/stack.h"
#include "values/stralloc.h"

void f_call_out();
void f_remove_call_out();
void f_find_call_out();

namespace {

int fake_now = 0;

std::string fname(int d) {
  std::string name(1, 'f');
  name += std::to_string(d);
  return name;
}
int fake_clock() { return fake_now; }

struct call_record {
  std::string name;
  object_t *ob;
  object_t *giver;
  std::vector<svalue> args;  // copies of ints and object pointers only
  int when;
};

std::vector<call_record> calls;
// Runs inside the call of a given name, after it is recorded.
std::function<void(const std::string &)> during_call;

svalue *recording_apply(const char *name, object_t *ob, int num_args, int) {
  call_record r{name, ob, command_giver, {}, fake_now};
  for (int i = num_args - 1; i >= 0; i--) r.args.push_back(sp[-i]);
  pop_n_elems(num_args);
  calls.push_back(r);
  if (during_call) during_call(name);
  if (std::string(name) == "boom") error("boom\n");
  static svalue result;
  result = const1;
  return &result;
}

class CallOuts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!obj_table) init_otable(5);
    reset_value_stack(false);
    saved = backend_marl_calls;
    backend_marl_calls.apply = recording_apply;
    set_call_out_clock(fake_clock);
    fake_now = 100000;
    calls.clear();
    during_call = nullptr;
    command_giver = nullptr;
    current_object = nullptr;
    ob = make("room");
  }
  void TearDown() override {
    clear_call_outs();
    set_call_out_clock(nullptr);
    backend_marl_calls = saved;
    during_call = nullptr;
    command_giver = nullptr;
    current_object = nullptr;
    for (object_t *o : made) {
      if (!object_is_destructed(o)) o->flags |= O_DESTRUCTED;
      free_object(o, "test");
    }
    reset_value_stack(false);
  }

  object_t *make(const char *name) {
    object_t *o = get_empty_object(0);
    set_object_name(o, name);
    made.push_back(o);
    return o;
  }
  int call(const char *fn, int delay, object_t *in = nullptr) {
    return new_call_out(in ? in : ob, fn, delay, 0, nullptr);
  }
  // Runs the wheel every `step` seconds up to `until`.
  void run_until(int until, int step = 1) {
    while (fake_now < until) {
      fake_now += step;
      run_call_outs();
    }
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto &c : calls) out.push_back(c.name);
    return out;
  }

  marl_calls saved;
  object_t *ob = nullptr;
  std::vector<object_t *> made;
};

TEST_F(CallOuts, SameSecondRunsNewestFirstAndDelayZeroIsOne) {
  call("a", 5);
  call("b", 5);
  call("c", 5);
  call("zero", 0);
  call("negative", -7);
  run_until(fake_now + 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"negative", "zero"}));
  calls.clear();
  run_until(fake_now + 3);
  EXPECT_TRUE(calls.empty());
  run_until(fake_now + 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(call_out_count(), 0);
}

// Delays that share slots and that wrap the wheel several times: each runs
// at its own second, whether the wheel runs every second or every two (the
// heart-beat rhythm), and its time left counts down correctly meanwhile.
TEST_F(CallOuts, DeltaEncodingAcrossSlots) {
  const int delays[] = {1, 33, 65, 3, 40, 100, 31, 32, 64, 97, 2, 129, 34};
  for (int step : {1, 2}) {
    SCOPED_TRACE(step);
    calls.clear();
    int start = fake_now;
    for (int d : delays) call(fname(d).c_str(), d);
    for (int d : delays) EXPECT_EQ(find_call_out(ob, fname(d).c_str()), d);
    // Time left after some seconds have passed but before the wheel ran.
    fake_now += 1;
    EXPECT_EQ(find_call_out(ob, "f100"), 99);
    fake_now -= 1;
    run_until(start + 20, step);
    EXPECT_EQ(find_call_out(ob, "f100"), 80);
    EXPECT_EQ(find_call_out(ob, "f3"), -1);
    run_until(start + 130, step);
    ASSERT_EQ(calls.size(), std::size(delays));
    int last = 0;
    for (const auto &c : calls) {
      int d = std::stoi(c.name.substr(1));
      int due = start + d;
      EXPECT_GE(c.when, due) << c.name;
      EXPECT_LT(c.when, due + step) << c.name;
      EXPECT_GE(d, last) << "out of due order: " << c.name;
      last = d;
    }
  }
}

TEST_F(CallOuts, HugeDelaysStayPositiveAndInTheirSlot) {
  fake_now = INT_MAX - 1000;
  int h1 = call("far", INT_MAX);
  int h2 = call("farther", INT_MAX - 1);
  EXPECT_GT(h1, 0);
  EXPECT_GT(h2, 0);
  EXPECT_EQ(find_call_out_by_handle(h1), INT_MAX);
  EXPECT_EQ(find_call_out(ob, "farther"), INT_MAX - 1);
  call("soon", 3);
  run_until(fake_now + 10);
  EXPECT_EQ(names(), (std::vector<std::string>{"soon"}));
  EXPECT_EQ(find_call_out(ob, "far"), INT_MAX - 10);
  array_t *info = get_all_call_outs();
  ASSERT_EQ(info->size, 2u);
  for (uint32_t i = 0; i < info->size; i++) EXPECT_GT(info->item[i].u.arr->item[2].u.number, 0);
  free_array(info);
}

// Setting the clock back counts as no time passing: nothing waits for the
// old time to come round again, and what is pending keeps its time left.
TEST_F(CallOuts, ClockSetBackIsNoTimePassed) {
  call("later", 5);
  run_until(fake_now + 2);
  fake_now -= 3600;
  run_call_outs();
  EXPECT_EQ(find_call_out(ob, "later"), 3);
  call("new", 1);
  EXPECT_EQ(find_call_out(ob, "new"), 1);
  run_until(fake_now + 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"new"}));
  run_until(fake_now + 2);
  EXPECT_EQ(names(), (std::vector<std::string>{"new", "later"}));
  // A jump forward runs everything passed, in due order.
  call("x", 50);
  call("y", 10);
  fake_now += 1000;
  run_call_outs();
  EXPECT_EQ(names(), (std::vector<std::string>{"new", "later", "y", "x"}));
}

TEST_F(CallOuts, HandlesStayPositiveAndUnique) {
  int first = call("first", 7);
  EXPECT_EQ(first % CALLOUT_CYCLE_SIZE, (fake_now + 7) % CALLOUT_CYCLE_SIZE);
  // The serial is about to run out: the next handles start again low, and
  // the one that would repeat the still-pending `first` is skipped.
  set_call_out_serial(INT_MAX / CALLOUT_CYCLE_SIZE - 1);
  int last = call("last", 7);
  int wrapped = call("wrapped", 7);
  EXPECT_GT(last, 0);
  EXPECT_GT(wrapped, 0);
  EXPECT_NE(wrapped, first);
  EXPECT_NE(wrapped, last);
  EXPECT_EQ(find_call_out_by_handle(wrapped), 7);
  EXPECT_EQ(remove_call_out_by_handle(first), 7);
  EXPECT_EQ(remove_call_out_by_handle(first), -1);
  for (int bad : {0, -1, -32, INT_MIN}) {
    EXPECT_EQ(find_call_out_by_handle(bad), -1);
    EXPECT_EQ(remove_call_out_by_handle(bad), -1);
  }
  run_until(fake_now + 7);
  EXPECT_EQ(names(), (std::vector<std::string>{"wrapped", "last"}));
  EXPECT_EQ(find_call_out_by_handle(last), -1);
}

// A call-out that removes a due neighbour and adds call-outs to its own slot
// while the slot runs: the removed one never runs, the added ones run when
// they are due and not in this pass.
TEST_F(CallOuts, CallOutChangesItsOwnSlotWhileItRuns) {
  call("a", 4);
  call("b", 4);
  call("c", 4);
  call("next_lap", 36);
  during_call = [&](const std::string &name) {
    if (name != "c") return;
    EXPECT_EQ(find_call_out(ob, "c"), -1);  // taken off before it runs
    EXPECT_EQ(remove_call_out(ob, "b"), 0);
    call("added", 32);  // same slot, next lap
  };
  run_until(fake_now + 4);
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(find_call_out(ob, "added"), 32);
  EXPECT_EQ(find_call_out(ob, "next_lap"), 32);
  run_until(fake_now + 32);
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "added", "next_lap"}));
}

TEST_F(CallOuts, ErrorsDroppedObjectsGiversAndArguments) {
  object_t *player = make("player");
  player->flags |= O_ENABLE_COMMANDS;
  object_t *gone = make("gone");
  object_t *shadow = make("shadow");
  object_ext(shadow)->shadowing = player;
  object_t *plain = make("plain");

  command_giver = player;
  call("with_giver", 1);
  object_t *dead_giver = make("dead_giver");
  command_giver = dead_giver;
  call("giver_gone", 1, shadow);
  call("not_living", 1, plain);
  command_giver = nullptr;
  call("boom", 1);
  call("#init", 1);
  call("dropped", 1, gone);
  svalue args[2] = {make_number(7), {}};
  args[1].type = T_OBJECT;
  args[1].u.ob = gone;
  gone->ref++;  // the argument's reference moves into the call-out
  new_call_out(ob, "args", 1, 2, args);
  dead_giver->flags |= O_DESTRUCTED;
  gone->flags |= O_DESTRUCTED;

  svalue *stack_before = sp;
  run_until(fake_now + 1);
  EXPECT_EQ(sp, stack_before);
  // Newest first; "dropped" is never called, "#init" is refused, and the
  // error in "boom" does not stop the others.
  EXPECT_EQ(names(), (std::vector<std::string>{"args", "boom", "not_living", "giver_gone", "with_giver"}));
  EXPECT_EQ(calls[0].args.size(), 2u);
  EXPECT_EQ(calls[0].args[0].u.number, 7);
  EXPECT_EQ(calls[0].args[1].type, T_INT);  // a destructed object arrives as 0
  EXPECT_EQ(calls[0].args[1].u.number, 0);
  EXPECT_EQ(calls[2].giver, nullptr);
  EXPECT_EQ(calls[3].giver, player);  // the living bottom of the shadow chain
  EXPECT_EQ(calls[4].giver, player);
  EXPECT_EQ(call_out_count(), 0);
}

TEST_F(CallOuts, InfoRemovalAndReport) {
  object_t *other = make("other");
  call("one", 10);
  call("two", 45);
  call("mine", 3, other);
  call("again", 20, other);
  array_t *info = get_all_call_outs();
  ASSERT_EQ(info->size, 4u);
  int seen = 0;
  for (uint32_t i = 0; i < info->size; i++) {
    array_t *row = info->item[i].u.arr;
    ASSERT_EQ(row->size, 3u);
    std::string name = row->item[1].u.string;
    EXPECT_EQ(row->item[0].type, T_OBJECT);
    if (name == "two") {
      EXPECT_EQ(row->item[0].u.ob, ob);
      EXPECT_EQ(row->item[2].u.number, 45);
      seen++;
    }
    if (name == "mine") {
      EXPECT_EQ(row->item[0].u.ob, other);
      EXPECT_EQ(row->item[2].u.number, 3);
      seen++;
    }
  }
  EXPECT_EQ(seen, 2);
  free_array(info);

  EXPECT_EQ(find_call_out(ob, "mine"), -1);  // another object's
  EXPECT_EQ(find_call_out(ob, "never_made_name"), -1);
  other->flags |= O_DESTRUCTED;
  info = get_all_call_outs();
  EXPECT_EQ(info->size, 2u);  // a destructed object's are left out
  free_array(info);
  // Removing one object's call-outs drops the destructed object's too.
  remove_all_call_out(ob);
  EXPECT_EQ(call_out_count(), 0);

  outbuffer_t out;
  outbuf_zero(&out);
  int bytes = print_call_out_usage(&out, 0);
  EXPECT_EQ(bytes, num_call * 28);
  char expected[100];
  std::snprintf(expected, sizeof expected, "call out:\t\t\t%8d %8d (current length 0)\n", num_call, bytes);
  EXPECT_EQ(std::string(out.buffer), expected);
  outbuf_free(&out);
  outbuf_zero(&out);
  print_call_out_usage(&out, 1);
  EXPECT_NE(std::string(out.buffer).find("Call out information:\n---------------------\n"), std::string::npos);
  EXPECT_NE(std::string(out.buffer).find("Current length: 0\n"), std::string::npos);
  outbuf_free(&out);
  outbuf_zero(&out);
  print_call_out_usage(&out, -1);
  EXPECT_EQ(out.buffer, nullptr);
}

TEST_F(CallOuts, Efuns) {
  current_object = ob;
  svalue *base = sp;
  share_and_push_string("tick");
  push_number(5);
  push_number(42);
  st_num_arg = 3;
  f_call_out();
  ASSERT_EQ(sp, base + 1);
  int handle = sp->u.number;
  pop_stack();
  EXPECT_GT(handle, 0);

  copy_and_push_string("tick");  // a private copy of the name finds it too
  f_find_call_out();
  EXPECT_EQ(sp->u.number, 5);
  pop_stack();
  push_number(handle);
  st_num_arg = 1;
  f_remove_call_out();
  EXPECT_EQ(sp->u.number, 5);
  pop_stack();

  call("a", 3);
  call("b", 3);
  st_num_arg = 0;
  f_remove_call_out();
  EXPECT_EQ(sp->u.number, 0);
  pop_stack();
  EXPECT_EQ(call_out_count(), 0);

  ob->flags |= O_DESTRUCTED;  // a destructed object makes none
  share_and_push_string("tick");
  push_number(5);
  st_num_arg = 2;
  f_call_out();
  EXPECT_EQ(sp->u.number, 0);
  pop_stack();
  EXPECT_EQ(sp, base);
  EXPECT_EQ(call_out_count(), 0);
}

}  // namespace
