// The time-driven work of the backend: the 900-second scan with clean_up
// (over a snapshot of the object list), preloading through the master, and
// the load averages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/marl_calls.h"
#include "compiler/program.h"
#include "driver/config.h"
#include "driver/evalcost.h"
#include "driver/rc.h"
#include "driver/shutdown.h"
#include "driver/startup.h"
#include "interpreter/error.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/objlist.h"
#include "objects/otable.h"
#include "objects/pending_refs.h"
#include "values/array.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

constexpr const char *NO_LOG_DIR = "/nonexistent-velmor-log";

// One record for each call that reaches scan_apply(). The argument is a bare copy of the stack
// slot, taken before the pop and without a reference of its own, so it suits the numbers passed
// here but would dangle for a counted value.
struct apply_call {
  std::string name;
  object_t *ob;
  svalue arg;
  int eval_cost_at_call;
};
std::vector<apply_call> applied;
std::map<object_t *, int> clean_up_result;  // absent: no such function
// Objects to destruct while the key's own call is still running, which lets a test change the
// object list in the middle of a scan.
std::map<object_t *, std::vector<object_t *>> destructs_on_call;
// Outlives the call because scan_apply() returns its address; the next call with a result
// overwrites it.
svalue result_slot;

// Unlinks the object before marking and queueing it. The record itself stays readable until
// complete_destructions() in TearDown(), so tests can still compare pointers and flags after a
// scan.
void destruct_for_test(object_t *o) {
  remove_from_obj_list(o);
  o->flags |= O_DESTRUCTED;
  o->prog = nullptr;
  add_to_destruct_list(o);
}

// Takes the place of the driver's apply: it records the call, pops the arguments as a real call
// would, runs the planned destructions, then answers from clean_up_result. An object without an
// entry gets nullptr, which stands for a missing function.
svalue *scan_apply(const char *name, object_t *ob, int num_args, int) {
  applied.push_back({name, ob, num_args ? *sp : const0, eval_cost});
  pop_n_elems(num_args);
  eval_cost = 1;  // spent: the next object must get a fresh budget
  for (object_t *o : destructs_on_call[ob]) destruct_for_test(o);
  auto it = clean_up_result.find(ob);
  if (it == clean_up_result.end()) return nullptr;
  result_slot = make_number(it->second);
  return &result_slot;
}

// Swaps scan_apply() into the shared backend_marl_calls table and puts the saved table back
// afterwards. Objects, schedule and stack are process-wide, so both ends of each test reset them.
class Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!obj_table) init_otable(5);
    reset_value_stack(false);
    saved = backend_marl_calls;
    backend_marl_calls.apply = scan_apply;
    applied.clear();
    clean_up_result.clear();
    destructs_on_call.clear();
    reset_backend_schedule();
    prog = program_t{};
    prog.ref_count = 3;
    max_cost = 5000;
    // Idle limit in seconds: an object referenced 5 seconds ago is still too fresh for the scan.
    time_to_clean_up = 10;
    // Messages reach standard error only.
    if (!config_str[CFG_LOG_DIR] || std::strcmp(config_str[CFG_LOG_DIR], NO_LOG_DIR) != 0)
      config_str[CFG_LOG_DIR] = int_alloc_cstring(NO_LOG_DIR);
    // Decay factors for steps of 0 to 4 seconds. The 10-second step in the load average test lies
    // beyond these entries and must still follow the same formula.
    for (int i = 0; i < 5; i++) consts[i] = std::exp(-i / 900.0);
  }
  void TearDown() override {
    for (object_t *o = obj_list; o;) {
      // Read first, since destruct_for_test() takes o off the list being walked.
      object_t *next = o->next_all;
      destruct_for_test(o);
      o = next;
    }
    complete_destructions();
    backend_marl_calls = saved;
    time_to_clean_up = 0;
    reset_value_stack(false);
  }
  // Objects share the fixture's program, whose ref_count of 3 is what a non-clone is expected to
  // receive as its argument.
  object_t *make(const char *name, uint16_t flags) {
    object_t *o = get_empty_object(0);
    set_object_name(o, name);
    o->prog = &prog;
    o->flags = flags;
    add_to_obj_list(o);
    return o;
  }
  std::vector<object_t *> cleaned() const {
    std::vector<object_t *> out;
    for (const auto &c : applied) out.push_back(c.ob);
    return out;
  }

  marl_calls saved;
  program_t prog{};
};

TEST_F(Backend, ScanCleansUpIdleObjectsOverASnapshot) {
  current_time = 100000;
  object_t *refuses = make("refuses", O_WILL_CLEAN_UP);
  object_t *keeps = make("keeps", O_WILL_CLEAN_UP | O_RESET_STATE);
  object_t *clone = make("clone#1", O_WILL_CLEAN_UP | O_CLONE);
  object_t *busy = make("busy", O_WILL_CLEAN_UP);
  busy->time_of_ref = current_time - 5;
  object_t *victim = make("victim", O_WILL_CLEAN_UP);
  object_t *killer = make("killer", O_WILL_CLEAN_UP);  // newest: visited first
  clean_up_result[refuses] = 0;
  clean_up_result[keeps] = 1;
  clean_up_result[clone] = 1;
  // The victim is destructed after the snapshot was taken but before its turn, so it must be
  // passed over and never appear among the calls.
  destructs_on_call[killer] = {victim};

  look_for_objects_to_swap();
  EXPECT_EQ(cleaned(), (std::vector<object_t *>{killer, clone, keeps, refuses}));
  EXPECT_EQ(applied[1].arg.u.number, 0);  // a clone gets 0
  EXPECT_EQ(applied[2].arg.u.number, 3);  // others their program's references
  for (const auto &c : applied) EXPECT_EQ(c.eval_cost_at_call, max_cost);
  EXPECT_FALSE(refuses->flags & O_WILL_CLEAN_UP);  // 0: never again
  EXPECT_FALSE(killer->flags & O_WILL_CLEAN_UP);   // no such function: never again
  EXPECT_TRUE(keeps->flags & O_WILL_CLEAN_UP);
  EXPECT_TRUE(keeps->flags & O_RESET_STATE);  // the call is not activity
  EXPECT_FALSE(refuses->flags & O_RESET_STATE);

  // Not again within 900 seconds; then only the ones that said 1.
  applied.clear();
  current_time += 899;
  look_for_objects_to_swap();
  EXPECT_TRUE(applied.empty());
  current_time += 1;
  look_for_objects_to_swap();
  // By now busy has been idle for 905 seconds and is called for the first time; refuses and killer
  // lost their flag in the first scan.
  EXPECT_EQ(cleaned(), (std::vector<object_t *>{busy, clone, keeps}));

  // The clock set back: the interval starts again from the new time.
  applied.clear();
  // The time goes from 100900 to 50900, so the next scan is due at 51800 and not at 101800.
  current_time -= 50000;
  look_for_objects_to_swap();
  EXPECT_TRUE(applied.empty());
  current_time += 900;
  look_for_objects_to_swap();
  EXPECT_FALSE(applied.empty());
}

std::vector<std::string> preloaded;
std::string epilog_mode;
svalue epilog_result;

// Plays the master for both steps: epilog answers according to epilog_mode, and any other name
// counts as a request to preload one file. The text is copied before the pop, which may release
// it.
svalue *preload_master(const char *name, int num_args) {
  std::string fn = name;
  if (fn == "epilog") {
    EXPECT_EQ(sp->u.number, 2);  // the -e count
    pop_n_elems(num_args);
    if (epilog_mode == "error") error("epilog failed\n");
    if (epilog_mode == "no master") return APPLY_NO_MASTER;
    return &epilog_result;
  }
  preloaded.push_back(sp->u.string);
  EXPECT_EQ(eval_cost, max_cost);
  pop_n_elems(num_args);
  eval_cost = 1;
  // The failure of one file must not end the run: "last" is still expected after "bad".
  if (preloaded.back() == "bad") error("cannot load\n");
  return nullptr;
}

TEST_F(Backend, PreloadAsksTheMasterForEachFile) {
  backend_marl_calls.apply_master_ob = preload_master;
  array_t *files = allocate_array_unchecked(4);
  const char *names[] = {"first", nullptr, "bad", "last"};
  for (int i = 0; i < 4; i++) {
    if (names[i]) {
      files->item[i].type = T_STRING;
      files->item[i].subtype = STRING_SHARED;
      files->item[i].u.string = make_shared_string(names[i]);
    } else {
      files->item[i] = make_number(9);  // not a string: skipped
    }
  }
  epilog_result.type = T_ARRAY;
  // Borrows the array without counting it, so files->ref stays 1 and the check at the end can
  // detect a reference that preloading leaked or dropped.
  epilog_result.u.arr = files;
  svalue *stack_before = sp;

  for (const char *mode : {"list", "empty", "error", "no master"}) {
    SCOPED_TRACE(mode);
    epilog_mode = mode;
    preloaded.clear();
    // Only the list mode has files to load; the three others must print no heading, ask for
    // nothing and leave the stack level.
    if (epilog_mode == "empty") epilog_result.u.arr = null_array();
    testing::internal::CaptureStderr();
    preload_objects(2);
    std::string log = testing::internal::GetCapturedStderr();
    bool listed = epilog_mode == "list";
    EXPECT_EQ(log.find("\nLoading preloaded files ...\n") != std::string::npos, listed);
    EXPECT_EQ(preloaded, listed ? (std::vector<std::string>{"first", "bad", "last"}) : std::vector<std::string>{});
    EXPECT_EQ(sp, stack_before);
    epilog_result.u.arr = files;
  }
  EXPECT_EQ(files->ref, 1u);  // preloading kept and released its own reference
  free_array(files);
}

TEST_F(Backend, LoadAveragesDecayAndSurviveTheClockGoingBack) {
  current_time = 2000;
  update_load_av();  // the first count only sets the time
  load_av = 0;
  for (int i = 0; i < 10; i++) update_load_av();
  current_time = 2001;
  update_load_av();
  double c = std::exp(-1 / 900.0);
  // Ten counts at 2000 and one at 2001 make 11 over one second, weighted by 1 - c; the old average
  // was set to 0 and adds nothing.
  EXPECT_DOUBLE_EQ(load_av, (1 - c) * 11);
  double before = load_av;
  current_time = 1000;  // set back: no time passed, nothing folded in
  update_load_av();
  EXPECT_DOUBLE_EQ(load_av, before);
  current_time = 1010;
  update_load_av();
  double c10 = std::exp(-10 / 900.0);
  // The count made when the clock went back was kept, so two counts are spread over the 10 seconds
  // from 1000 to 1010.
  EXPECT_DOUBLE_EQ(load_av, c10 * before + (1 - c10) * 2 / 10.0);
  update_compile_av(450);
  load_av = 1.5;
  compile_av = 12.345;
  EXPECT_STREQ(query_load_av(), "1.50 cmds/s, 12.35 comp lines/s");
}

}  // namespace

namespace {

// Entering the loop: the start-up messages, then a requested shutdown taken
// at the top of the first pass (in a child, since it ends the process).
void enter_loop_with_shutdown_requested() {
  config_str[CFG_LOG_DIR] = int_alloc_cstring("/nonexistent-velmor-log");
  // With every port set to PORT_NONE the loop starts without listening, which yields the "No
  // external ports" message.
  for (auto &p : external_port) p = port_def_t{PORT_NONE, 0, -1};
  t_flag = 1;
  startshutdownVelmor();
  backend();
}

TEST(BackendDeathTest, EnteringTheLoopAndARequestedShutdown) {
  // The pattern is matched against the child's standard error; its middle part lets other messages
  // come between start-up and the closing of the ports.
  EXPECT_EXIT(enter_loop_with_shutdown_requested(), ::testing::ExitedWithCode(0),
      "Initializations complete.\n\nNo external ports specified.\n(.|\n)*closed external ports\n");
}

}  // namespace
