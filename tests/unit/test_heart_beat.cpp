// The heart-beat table: set_heart_beat's rules, the index rules while a
// cycle runs, command givers, early ends and errors; and the backend pass
// running heart beats and call-outs on the two-second schedule with a fake
// clock.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/call_out.h"
#include "backend/hb_timer.h"
#include "backend/heart_beat.h"
#include "backend/marl_calls.h"
#include "compiler/program.h"
#include "driver/config.h"
#include "driver/evalcost.h"
#include "driver/startup.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/objlist.h"
#include "objects/otable.h"
#include "values/array.h"
#include "values/outbuf.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

struct beat {
  object_t *ob;
  object_t *giver;
};
std::vector<beat> beats;
std::map<object_t *, std::function<void()>> on_beat;

void recording_call_function(program_t *, int) {
  beats.push_back({current_object, command_giver});
  auto it = on_beat.find(current_object);
  if (it != on_beat.end()) it->second();
}

bool never_stop() { return false; }

class HeartBeats : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!obj_table) init_otable(5);
    reset_value_stack(false);
    saved = backend_marl_calls;
    backend_marl_calls.call_function = recording_call_function;
    beating = program_t{};
    beating.heart_beat = 0;
    silent = program_t{};
    silent.heart_beat = -1;
    beats.clear();
    on_beat.clear();
    clear_heart_beats();
  }
  void TearDown() override {
    clear_heart_beats();
    on_beat.clear();
    backend_marl_calls = saved;
    command_giver = nullptr;
    current_object = nullptr;
    for (object_t *o : made) {
      o->prog = nullptr;
      o->flags |= O_DESTRUCTED;
      free_object(o, "test");
    }
    reset_value_stack(false);
  }

  object_t *make(const char *name, bool has_heart_beat = true) {
    object_t *o = get_empty_object(0);
    set_object_name(o, name);
    o->prog = has_heart_beat ? &beating : &silent;
    made.push_back(o);
    return o;
  }
  std::vector<std::string> served() const {
    std::vector<std::string> out;
    for (const auto &b : beats) out.push_back(b.ob->name);
    return out;
  }
  void cycle() { run_heart_beat_cycle(never_stop); }

  marl_calls saved;
  program_t beating{};
  program_t silent{};
  std::vector<object_t *> made;
};

TEST_F(HeartBeats, SetHeartBeatRules) {
  object_t *a = make("a");
  object_t *b = make("b");
  EXPECT_EQ(set_heart_beat(a, -1), 1);  // new with a negative interval: 1
  EXPECT_EQ(query_heart_beat(a), 1);
  EXPECT_TRUE(a->flags & O_HEART_BEAT);
  EXPECT_EQ(set_heart_beat(a, -5), 0);  // on already: a negative one changes nothing
  EXPECT_EQ(query_heart_beat(a), 1);
  EXPECT_EQ(set_heart_beat(a, 4), 1);
  EXPECT_EQ(query_heart_beat(a), 4);
  EXPECT_EQ(set_heart_beat(b, 40000), 1);  // held at the 16-bit limit, not wrapped
  EXPECT_EQ(query_heart_beat(b), 32767);
  EXPECT_EQ(set_heart_beat(b, 0), 1);
  EXPECT_EQ(set_heart_beat(b, 0), 0);
  EXPECT_FALSE(b->flags & O_HEART_BEAT);
  EXPECT_EQ(query_heart_beat(b), 0);
  b->flags |= O_DESTRUCTED;
  EXPECT_EQ(set_heart_beat(b, 1), 0);
  b->flags &= ~O_DESTRUCTED;

  // Growth past the first chunk, and heart_beats() newest first.
  std::vector<object_t *> many;
  for (int i = 0; i < HEART_BEAT_CHUNK + 3; i++) {
    std::string name(1, 'm');
    name += std::to_string(i);
    many.push_back(make(name.c_str()));
    set_heart_beat(many.back(), 1);
  }
  EXPECT_EQ(num_hb_objs, HEART_BEAT_CHUNK + 4);
  EXPECT_EQ(max_heart_beats, 2 * HEART_BEAT_CHUNK);
  array_t *list = get_heart_beats();
  ASSERT_EQ(list->size, static_cast<uint32_t>(num_hb_objs));
  EXPECT_EQ(list->item[0].u.ob, many.back());
  EXPECT_EQ(list->item[list->size - 1].u.ob, a);
  free_array(list);
}

// Turning heart beats off and on from inside a running cycle: nobody is
// skipped, nobody is served twice, and a newcomer waits for the next cycle.
TEST_F(HeartBeats, IndexRulesDuringACycle) {
  struct scenario {
    const char *what;
    std::function<void(std::map<std::string, object_t *> &)> arrange;
    std::vector<std::string> expected;
  };
  std::vector<scenario> cases = {
      {"turns itself off", [](auto &o) { on_beat[o["b"]] = [&o] { set_heart_beat(o["b"], 0); }; },
       {"a", "b", "c", "d"}},
      {"turns an earlier one off", [](auto &o) { on_beat[o["b"]] = [&o] { set_heart_beat(o["a"], 0); }; },
       {"a", "b", "c", "d"}},
      {"turns a later one off", [](auto &o) { on_beat[o["b"]] = [&o] { set_heart_beat(o["c"], 0); }; },
       {"a", "b", "d"}},
      {"turns everything off",
       [](auto &o) {
         on_beat[o["a"]] = [&o] {
           for (const char *n : {"d", "a", "c", "b"}) set_heart_beat(o[n], 0);
         };
       },
       {"a"}},
      {"adds one", [](auto &o) { on_beat[o["c"]] = [&o] { set_heart_beat(o["e"], 1); }; },
       {"a", "b", "c", "d"}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    clear_heart_beats();
    beats.clear();
    on_beat.clear();
    std::map<std::string, object_t *> o;
    for (const char *n : {"a", "b", "c", "d", "e"}) o[n] = make(n);
    for (const char *n : {"a", "b", "c", "d"}) set_heart_beat(o[n], 1);
    c.arrange(o);
    cycle();
    EXPECT_EQ(served(), c.expected);
    EXPECT_EQ(num_hb_to_do, 0);
    EXPECT_EQ(heart_beat_index, 0);
    EXPECT_EQ(perc_hb_probes, 100.0f);
  }
  // The newcomer of the last case is served from the next cycle on.
  beats.clear();
  on_beat.clear();
  cycle();
  EXPECT_EQ(served().back(), "e");
}

TEST_F(HeartBeats, IntervalsGiversAndObjectsWithoutHeartBeat) {
  object_t *living = make("living");
  living->flags |= O_ENABLE_COMMANDS;
  object_t *shadow = make("shadow");
  object_ext(shadow)->shadowing = living;
  object_t *thing = make("thing");
  object_t *mute = make("mute", false);
  set_heart_beat(shadow, 1);
  set_heart_beat(thing, 3);
  set_heart_beat(mute, 1);
  for (int i = 0; i < 6; i++) cycle();
  int shadow_beats = 0, thing_beats = 0;
  for (const auto &b : beats) {
    EXPECT_NE(b.ob, mute);
    if (b.ob == shadow) {
      shadow_beats++;
      EXPECT_EQ(b.giver, living);  // the living bottom of its shadow chain
    }
    if (b.ob == thing) {
      thing_beats++;
      EXPECT_EQ(b.giver, nullptr);  // not living: no command giver
    }
  }
  EXPECT_EQ(shadow_beats, 6);
  EXPECT_EQ(thing_beats, 2);
  EXPECT_EQ(num_hb_calls, 6);
  EXPECT_EQ(heart_beats[2].countdown, 1 - 6);  // keeps falling, never called
  EXPECT_EQ(command_giver, nullptr);
  EXPECT_EQ(current_object, nullptr);
}

TEST_F(HeartBeats, EarlyEndAndStatus) {
  for (const char *n : {"a", "b", "c", "d"}) set_heart_beat(make(n), 1);
  static int budget;
  budget = 2;
  run_heart_beat_cycle([] { return budget-- <= 0; });
  EXPECT_EQ(served(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(perc_hb_probes, 50.0f);
  EXPECT_EQ(num_hb_to_do, 0);
  beats.clear();
  cycle();  // the next cycle starts again from the first entry
  EXPECT_EQ(served(), (std::vector<std::string>{"a", "b", "c", "d"}));

  outbuffer_t out;
  outbuf_zero(&out);
  heart_beat_status(&out, 1);
  EXPECT_EQ(std::string(out.buffer),
            "Heart beat information:\n-----------------------\n"
            "Number of objects with heart beat: 4, starts: 2\n"
            "Percentage of HB calls completed last time: 100.00\n");
  outbuf_free(&out);
}

TEST_F(HeartBeats, ErrorEndsTheCycleAndTurnsThatHeartBeatOff) {
  const char *no_log_dir = "/nonexistent-velmor-log";  // standard error only
  if (!config_str[CFG_LOG_DIR] || std::strcmp(config_str[CFG_LOG_DIR], no_log_dir) != 0)
    config_str[CFG_LOG_DIR] = int_alloc_cstring(no_log_dir);
  object_t *a = make("a");
  object_t *bad = make("bad");
  object_t *c = make("c");
  for (object_t *o : {a, bad, c}) set_heart_beat(o, 1);
  on_beat[bad] = [] { error("broken\n"); };
  bool raised = false;
  try {
    cycle();
  } catch (const marl_error &) {
    raised = true;
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(served(), (std::vector<std::string>{"a", "bad"}));
  EXPECT_EQ(num_hb_to_do, 0);
  EXPECT_EQ(current_heart_beat, bad);
  testing::internal::CaptureStderr();
  turn_off_failed_heart_beat();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Heart beat in bad turned off.\n"), std::string::npos);
  EXPECT_EQ(current_heart_beat, nullptr);
  EXPECT_EQ(query_heart_beat(bad), 0);
  EXPECT_EQ(num_hb_objs, 2);
  turn_off_failed_heart_beat();  // nothing left to do
}

// ---- the backend pass with a fake clock ----

int64_t fake_us = 0;
int fake_wall = 0;
std::vector<int> waits;

int fake_wall_seconds() { return fake_wall; }
int64_t fake_monotonic_us() { return fake_us; }
// The wait lets the time pass instead of sleeping.
int fake_wait(int timeout_ms) {
  waits.push_back(timeout_ms);
  fake_us += int64_t{timeout_ms} * 1000;
  fake_wall = 1000000 + static_cast<int>(fake_us / 1000000);
  return 0;
}

std::vector<int> call_out_times;
svalue *recording_apply(const char *, object_t *, int num_args, int) {
  pop_n_elems(num_args);
  call_out_times.push_back(fake_wall);
  return nullptr;
}

TEST_F(HeartBeats, BackendPassRunsHeartBeatsEveryTwoSeconds) {
  backend_clock saved_clock = active_backend_clock;
  active_backend_clock = backend_clock{fake_wall_seconds, fake_monotonic_us, fake_wait};
  backend_marl_calls.apply = recording_apply;
  fake_us = 0;
  fake_wall = 1000000;
  waits.clear();
  call_out_times.clear();
  reset_backend_schedule();
  max_cost = 1000;

  object_t *ob = make("ticker");
  set_heart_beat(ob, 1);
  std::vector<int64_t> beat_times;
  on_beat[ob] = [&] { beat_times.push_back(fake_us); };

  call_heart_beat();  // what entering the loop does: arms the timer
  current_object = ob;
  new_call_out(ob, "later", 3, 0, nullptr);
  current_object = nullptr;
  for (int i = 0; i < 5; i++) backend_iteration();

  EXPECT_EQ(beat_times, (std::vector<int64_t>{0, 2000000, 4000000, 6000000, 8000000, 10000000}));
  EXPECT_EQ(waits, (std::vector<int>{2000, 2000, 2000, 2000, 2000}));
  // Call-outs run after a cycle: due at +3 s, run by the cycle at +4 s.
  EXPECT_EQ(call_out_times, (std::vector<int>{1000004}));
  EXPECT_EQ(current_time, 1000010);
  EXPECT_EQ(eval_cost, max_cost);

  // Heart beats off: the timer is not armed and the wait is the full minute.
  disarm_heart_beat_timer();
  waits.clear();
  backend_iteration();
  EXPECT_EQ(waits, (std::vector<int>{60000}));
  EXPECT_EQ(beat_times.size(), 6u);

  clear_call_outs();
  active_backend_clock = saved_clock;
}

}  // namespace
