// Environments and commands: inventory links after moves, the init calls of
// a move, actions and the action parser, present, the message efuns and
// their exclusion rules, fail messages.  Calls into objects go to a scripted
// stand-in through the apply hook, which records each call (function,
// object, this_player(), argument, query_verb()) and answers from a table
// of handlers; texts for connections go to a recording output hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/interactive.h"
#include "driver/config.h"
#include "driver/evalcost.h"
#include "driver/xalloc.h"
#include "efuns/efun.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/actions.h"
#include "objects/env_calls.h"
#include "objects/inventory.h"
#include "objects/living.h"
#include "objects/messages.h"
#include "objects/move.h"
#include "objects/notify_fail.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/objlist.h"
#include "objects/otable.h"
#include "objects/present.h"
#include "objects/sentence.h"
#include "objects/uids.h"
#include "values/array.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

// A snapshot taken when the call arrives. The texts are copied, as the arguments leave the stack
// and last_verb changes before a test looks at them; the object pointers are kept only for
// comparison and names.
struct Call {
  std::string fun;
  object_t *ob;
  object_t *giver;  // command_giver during the call
  std::string arg;  // the arguments' text, joined by ","
  std::string verb;  // query_verb() during the call ("" when none)
  int origin;
};

// A handler returns the function's result, or nullopt for "no such
// function".
using Handler = std::function<std::optional<int>(const Call &)>;

// The scripted world of one test. Handlers are found by object and function name together, and
// result is the storage behind the pointer that scripted_apply() returns, so the next answered
// call overwrites it.
struct Script {
  std::vector<Call> calls;
  std::map<std::pair<object_t *, std::string>, Handler> handlers;
  std::vector<std::pair<object_t *, std::string>> output;
  svalue result{};
};
// The hooks are plain functions without a context argument, so they reach the running test's
// Script through this pointer. It is valid only between SetUp and TearDown.
Script *script = nullptr;

std::string text_of(const svalue *v) {
  switch (v->type) {
    case T_STRING:
      return v->u.string;
    case T_INT:
      // Undefined is also an integer value, so it gets its own text; otherwise a verb without an
      // argument would look the same as one given 0.
      return is_undefined(v) ? "<undef>" : std::to_string(v->u.number);
    case T_OBJECT:
      return std::string("ob:") + v->u.ob->name;
    default:
      return "<?>";
  }
}

// Records the call first and looks for a handler afterwards, so calls that nobody answers appear
// in the list too. A null return stands for a function that does not exist.
svalue *scripted_apply(const char *fun, object_t *ob, int num_arg, int origin) {
  Call c{fun, ob, command_giver, "", last_verb ? last_verb : "", origin};
  // Goes from the deepest argument to the top of the stack, so the text has them in call order, as
  // in "shout,HEY".
  for (int i = num_arg - 1; i >= 0; i--) {
    if (!c.arg.empty()) c.arg += ",";
    c.arg += text_of(sp - i);
  }
  // The arguments are consumed whether or not a handler exists; the tests that compare sp with an
  // empty stack depend on it.
  pop_n_elems(num_arg);
  script->calls.push_back(c);
  auto it = script->handlers.find({ob, fun});
  if (it == script->handlers.end()) return nullptr;
  // The destructor puts current_object back on every way out, including an error raised inside the
  // handler, which passes through here as an exception.
  struct restore_current {
    object_t *saved = current_object;
    ~restore_current() { current_object = saved; }
  } restore;
  current_object = ob;
  // The handler gets the local record, not the element in calls: it may cause further calls, and
  // those can make the vector grow and move its elements.
  std::optional<int> r = it->second(c);
  if (!r) return nullptr;
  script->result = make_number(*r);
  return &script->result;
}

void recording_output(object_t *ob, const char *text, int len) {
  // The length is taken from the caller, so the text is copied without relying on a terminating
  // zero.
  script->output.emplace_back(ob, std::string(text, static_cast<size_t>(len)));
}

// Builds small object trees without loading any programs. Each test starts with an empty stack, no
// current object and no command giver; what make() and connect() create is torn down at the end.
class Environments : public ::testing::Test {
 protected:
  void SetUp() override {
    // The object table lasts for the whole process, so only the first test creates it.
    if (!obj_table) init_otable(5);
    reset_value_stack(false);
    current_object = nullptr;
    command_giver = nullptr;
    saved_apply = env_apply_hook;
    saved_output = env_output_hook;
    env_apply_hook = scripted_apply;
    env_output_hook = recording_output;
    script = &s;
    saved_max_array = max_array_size;
    // High enough for the small inventories here; the test of the cut lowers it for a moment.
    max_array_size = 1000;
    eval_cost = 100000;
  }
  void TearDown() override {
    current_object = nullptr;
    command_giver = nullptr;
    // Connections go first: the fail message is released and the object's pointer cleared before
    // the memory is freed, so the destructions below meet no dangling connection.
    for (interactive_t *ip : connections) {
      clear_notify(ip);
      object_ext(ip->user)->interactive = nullptr;
      xfree(ip);
    }
    // Works on a copy because destruct() erases each object from live, which would upset a loop
    // over the vector itself.
    std::vector<object_t *> left = live;
    for (object_t *ob : left) destruct(ob);
    // Comes after the loop, so an object still inside a destructed environment could be unlinked
    // from it beforehand.
    complete_destructions();
    reset_value_stack(false);
    env_apply_hook = saved_apply;
    env_output_hook = saved_output;
    max_array_size = saved_max_array;
    script = nullptr;
  }

  // Makes an object that can be found by name. Being living is just the flag here:
  // enable_commands() is not called, so command_giver stays as it was.
  object_t *make(const char *name, bool living = false) {
    object_t *ob = get_empty_object(1);
    // The name has to be set before the object enters the name table further down.
    set_object_name(ob, name);
    ob->uid = ob->euid = add_uid("Test");  // may load and clone
    add_to_obj_list(ob);
    enter_object_hash(ob);
    if (living) ob->flags |= O_ENABLE_COMMANDS;
    live.push_back(ob);
    return ob;
  }
  // What destruction does to the tree and the lists, short of Marl calls:
  // the object leaves its environment (with the actions both ways), and
  // leaves the tables.
  void destruct(object_t *ob, bool empty_it = true) {
    // Makes a second call harmless, for instance when a handler that destructs an object is run
    // again.
    if (object_is_destructed(ob)) return;
    // Takes the first object out until none is left, clearing both of its links. With empty_it
    // false the contents keep pointing at the destructed container, which one test needs.
    while (empty_it && ob->contains) {
      object_t *inner = ob->contains;
      ob->contains = inner->next_inv;
      inner->super = nullptr;
      inner->next_inv = nullptr;
    }
    if (object_t *env = ob->super) {
      // The neighbours, ob itself among them, lose the actions that ob defined. This must happen
      // while ob is still linked to its environment, since that is how they are found.
      for (object_t *o = env->contains; o; o = o->next_inv) remove_sent(ob, o);
      remove_sent(ob, env);
      // Follows the address of each link instead of the object, so the first entry needs no
      // special case. It relies on ob being in the list, which a set super promises.
      object_t **link = &env->contains;
      while (*link != ob) link = &(*link)->next_inv;
      *link = ob->next_inv;
      ob->super = nullptr;
      ob->next_inv = nullptr;
    }
    remove_object_hash(ob);
    remove_from_obj_list(ob);
    remove_living_name(ob);
    ob->flags &= ~O_ENABLE_COMMANDS;
    add_to_destruct_list(ob);
    // From here on the object counts as destructed, and the test at the top of this function
    // returns early for it.
    ob->flags |= O_DESTRUCTED;
    std::erase(live, ob);
  }
  // Joins a connection to the object in both directions. The rest is zeroed, so there is no
  // pending fail message; TearDown frees what is added to connections.
  interactive_t *connect(object_t *ob) {
    auto *ip = static_cast<interactive_t *>(xalloc(sizeof(interactive_t)));
    std::memset(static_cast<void *>(ip), 0, sizeof(interactive_t));
    ip->user = ob;
    object_ext(ob)->interactive = ip;
    connections.push_back(ip);
    return ip;
  }

  // Setting a handler again for the same object and function replaces the old one, so a test can
  // change its answers as it goes.
  void on(object_t *ob, const char *fun, Handler h) { s.handlers[{ob, fun}] = std::move(h); }
  // Returns copies in call order, so the result stays usable after a test clears the list of
  // calls.
  std::vector<Call> calls_of(const char *fun) const {
    std::vector<Call> out;
    for (const Call &c : s.calls)
      if (c.fun == fun) out.push_back(c);
    return out;
  }
  static std::vector<object_t *> inventory(object_t *env) {
    std::vector<object_t *> out;
    for (object_t *o = env->contains; o; o = o->next_inv) out.push_back(o);
    return out;
  }
  static std::vector<object_t *> objects_of(array_t *a) {
    std::vector<object_t *> out;
    // An element that is not an object becomes a null pointer, keeping positions and length
    // comparable with the expected list.
    for (uint32_t i = 0; i < a->size; i++)
      out.push_back(a->item[i].type == T_OBJECT ? a->item[i].u.ob : nullptr);
    return out;
  }
  // The message of the error that `f` raises ("" when none).
  static std::string error_of(const std::function<void()> &f) {
    // Unlike an ordinary efun call from the driver, this does not touch the value stack: arguments
    // left by a failed call remain, hence the reset_value_stack(false) after many uses.
    try {
      f();
    } catch (const marl_error &e) {
      return e.message;
    }
    return "";
  }
  // Adds an action as `definer` would during init with `giver` present.
  static void action(object_t *definer, object_t *giver, const char *verb, const char *fun,
                     int flags = 0) {
    // add_action() takes the definer from current_object and the receiver from command_giver, so
    // both are set for this one call and then put back.
    object_t *saved_cur = current_object, *saved_giver = command_giver;
    current_object = definer;
    command_giver = giver;
    svalue f{};
    f.type = T_STRING;
    f.subtype = STRING_CONSTANT;
    f.u.const_string = fun;
    add_action(&f, verb, flags);
    current_object = saved_cur;
    command_giver = saved_giver;
  }
  static int parse(object_t *giver, const char *command) { return parse_command(command, giver); }
  // Calls efun `name` with the `n` values on the stack; the result (if
  // any) is left on top.
  static void efun(const char *name, int n) {
    // Runs the routine directly, without the dispatcher: no defaults are filled in and no kinds
    // are checked, so tests push every argument themselves.
    efun_routine r = find_efun_routine(name);
    // The assertion returns from this helper only; the test that called it goes on.
    ASSERT_NE(r, nullptr) << name;
    st_num_arg = n;
    r();
  }

  Script s;
  std::vector<object_t *> live;
  std::vector<interactive_t *> connections;
  env_apply_fn saved_apply;
  env_output_fn saved_output;
  int saved_max_array = 0;
};

// ---- the tree ----

TEST_F(Environments, MovesKeepInventoryLinksAndLight) {
  object_t *room = make("room"), *other = make("other");
  object_t *a = make("a"), *b = make("b"), *c = make("c");
  // Set before b is moved, so that the moves have a light to add to and take from the containers.
  b->total_light = 2;
  for (object_t *o : {a, b, c}) move_object(o, room);
  EXPECT_EQ(inventory(room), (std::vector<object_t *>{c, b, a}));  // newest first
  EXPECT_EQ(room->total_light, 2);

  // b stands between c and a, so this takes an entry out of the middle of the list.
  move_object(b, other);
  EXPECT_EQ(inventory(room), (std::vector<object_t *>{c, a}));
  EXPECT_EQ(inventory(other), (std::vector<object_t *>{b}));
  EXPECT_EQ(b->super, other);
  // The room had 2 from b alone and drops to 0, while the new environment rises from 0 to 2.
  EXPECT_EQ(room->total_light, 0);
  EXPECT_EQ(other->total_light, 2);

  // Into a container inside the room: the light reaches every level.
  move_object(b, c);
  EXPECT_EQ(c->total_light, 2);
  EXPECT_EQ(room->total_light, 2);
  EXPECT_EQ(other->total_light, 0);
  EXPECT_TRUE(inventory(other).empty());
}

TEST_F(Environments, RefusedMoves) {
  object_t *room = make("room"), *bag = make("bag"), *box = make("box");
  move_object(bag, room);
  move_object(box, bag);
  EXPECT_EQ(error_of([&] { move_object(bag, bag); }), "*Can't move object inside itself.\n");
  // box is in bag and bag is in room, so the refusal has to look up through more than the direct
  // environment.
  EXPECT_EQ(error_of([&] { move_object(room, box); }), "*Can't move object inside itself.\n");
  object_t *shadow = make("shadow");
  // The link is set by hand instead of by real shadowing, and is cleared again after the check.
  object_ext(shadow)->shadowing = box;
  EXPECT_EQ(error_of([&] { move_object(shadow, room); }), "*Can't move an object that is shadowing.\n");
  object_ext(shadow)->shadowing = nullptr;
  // Refused moves must leave the tree as it was, with nothing half unlinked.
  EXPECT_EQ(inventory(room), (std::vector<object_t *>{bag}));
  EXPECT_EQ(inventory(bag), (std::vector<object_t *>{box}));
}

TEST_F(Environments, InventoryEfunsAndDeepOrder) {
  object_t *room = make("room"), *bag = make("bag"), *coin = make("coin"), *gem = make("gem");
  object_t *sword = make("sword"), *purse = make("purse"), *pearl = make("pearl");
  move_object(sword, room);
  move_object(bag, room);
  move_object(coin, bag);
  move_object(purse, bag);
  move_object(pearl, purse);
  move_object(gem, room);
  // room: gem, bag(purse(pearl), coin), sword
  array_t *deep = deep_inventory(room, false, true);
  // Each object is followed at once by what it holds, before its next neighbour: purse comes with
  // pearl, and only then coin.
  EXPECT_EQ(objects_of(deep), (std::vector<object_t *>{gem, bag, purse, pearl, coin, sword}));
  free_array(deep);
  // The second argument puts the starting object itself at the front; the third lets hidden
  // objects in.
  array_t *self = deep_inventory(bag, true, true);
  EXPECT_EQ(objects_of(self), (std::vector<object_t *>{bag, purse, pearl, coin}));
  free_array(self);

  // A hidden object and everything inside it stay out.
  purse->flags |= O_HIDDEN;
  array_t *shown = deep_inventory(room, false, false);
  // pearl has no hidden flag of its own, yet it disappears along with purse.
  EXPECT_EQ(objects_of(shown), (std::vector<object_t *>{gem, bag, coin, sword}));
  free_array(shown);
  array_t *top = all_inventory(bag, false);
  EXPECT_EQ(objects_of(top), (std::vector<object_t *>{coin}));
  free_array(top);
  purse->flags &= ~O_HIDDEN;

  // Cut at the maximum array size.
  max_array_size = 2;
  // Six objects qualify, but the walk stops after two without an error and returns the first ones
  // in the usual order.
  array_t *cut = deep_inventory(room, false, true);
  EXPECT_EQ(objects_of(cut), (std::vector<object_t *>{gem, bag}));
  free_array(cut);
  max_array_size = 1000;

  push_object(room);
  efun("all_inventory", 1);
  EXPECT_EQ(objects_of(sp->u.arr), (std::vector<object_t *>{gem, bag, sword}));
  pop_stack();
  push_object(bag);
  efun("environment", 1);
  EXPECT_EQ(sp->u.ob, room);
  pop_stack();
  push_object(room);
  efun("first_inventory", 1);
  EXPECT_EQ(sp->u.ob, gem);
  pop_stack();
  push_object(bag);
  efun("next_inventory", 1);
  EXPECT_EQ(sp->u.ob, sword);
  pop_stack();
  push_object(sword);
  // sword is the oldest entry in the room, so nothing follows it and the efun gives an integer
  // instead of an object.
  efun("next_inventory", 1);
  EXPECT_EQ(sp->type, T_INT);
  pop_stack();
  // Objects are named without a slash, so finding "/room" shows that the leading slash is dropped
  // in the lookup.
  copy_and_push_string("/room");
  efun("first_inventory", 1);
  EXPECT_EQ(sp->u.ob, gem);
  pop_stack();
  copy_and_push_string("/nowhere");
  EXPECT_EQ(error_of([] { efun("first_inventory", 1); }), "*Bad argument 1 to first_inventory()\n");
}

TEST_F(Environments, MoveObjectEfun) {
  object_t *room = make("room"), *thing = make("thing");
  current_object = thing;
  // The efun moves the current object. The destination is found although the text has both a
  // leading slash and a .c ending that the stored name lacks.
  copy_and_push_string("/room.c");
  efun("move_object", 1);
  EXPECT_EQ(thing->super, room);
  copy_and_push_string("/nowhere");
  EXPECT_EQ(error_of([] { efun("move_object", 1); }),
            "*move_object failed: could not find destination\n");
  reset_value_stack(false);
  destruct(thing);
  // A destructed object can still be the running one, so the efun has to check it; the test sets
  // that up by hand.
  current_object = thing;
  push_object(room);
  EXPECT_EQ(error_of([] { efun("move_object", 1); }),
            "*move_object(): can't move a destructed object\n");
  reset_value_stack(false);
  push_object(thing);
  EXPECT_EQ(error_of([] { efun("environment", 1); }), "*environment() of destructed object.\n");
}

// ---- init calls ----

TEST_F(Environments, LivingNewcomerMeetsEveryone) {
  object_t *room = make("room"), *thing = make("thing"), *npc = make("npc", true);
  move_object(thing, room);
  move_object(npc, room);  // room: npc, thing
  // Drops the calls caused by setting up the room, so that only those of the player's move are
  // compared.
  s.calls.clear();
  object_t *player = make("player", true);
  object_t *outer_giver = make("outer");
  // An unrelated giver, set so that the end of the test can tell whether the move puts the old
  // value back.
  command_giver = outer_giver;
  move_object(player, room);
  std::vector<std::pair<std::string, std::string>> got;
  for (const Call &c : calls_of("init")) got.emplace_back(c.ob->name, c.giver->name);
  // The room comes first, then its contents from the newest on. The npc is living, so init runs
  // both ways with it, the newcomer's first; thing is not living and only offers its own actions
  // to the player.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"room", "player"}, {"player", "npc"}, {"npc", "player"}, {"thing", "player"}}));
  for (const Call &c : s.calls) EXPECT_EQ(c.origin, ORIGIN_DRIVER);
  EXPECT_EQ(command_giver, outer_giver);
}

TEST_F(Environments, ThingEnteringRunsInitOncePerLivingObject) {
  object_t *room = make("room"), *l1 = make("l1", true), *l2 = make("l2", true);
  move_object(l1, room);
  move_object(l2, room);
  s.calls.clear();
  object_t *thing = make("thing");
  move_object(thing, room);
  std::vector<std::pair<std::string, std::string>> got;
  for (const Call &c : calls_of("init")) got.emplace_back(c.ob->name, c.giver->name);
  // Newest living object first. The room's init is absent, because a newcomer that cannot give
  // commands has no use for the room's actions.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"thing", "l2"}, {"thing", "l1"}}));

  // A living container makes what enters it run init last.
  object_t *sack = make("sack"), *mimic = make("mimic", true);
  move_object(mimic, room);
  s.calls.clear();
  // Nothing else is in mimic, so the single init is the one run for the container itself as
  // command giver.
  move_object(sack, mimic);
  ASSERT_EQ(calls_of("init").size(), 1u);
  EXPECT_EQ(calls_of("init")[0].ob, sack);
  EXPECT_EQ(calls_of("init")[0].giver, mimic);
}

TEST_F(Environments, InitThatMovesOrDestructsEndsTheWalk) {
  object_t *room = make("room"), *elsewhere = make("elsewhere");
  object_t *a = make("a", true), *b = make("b", true);
  move_object(a, room);
  move_object(b, room);  // room: b, a
  object_t *player = make("player", true);

  // The room sends the player away from its init: nothing more happens.
  on(room, "init", [&](const Call &) {
    // A move inside a move: by the time the room's init returns, the player is in another
    // environment and the outer walk must notice it.
    move_object(player, elsewhere);
    return 0;
  });
  s.calls.clear();
  move_object(player, room);
  EXPECT_EQ(player->super, elsewhere);
  // No init may have passed between the player and the two livings left behind, in either
  // direction.
  for (const Call &c : calls_of("init")) EXPECT_TRUE(c.ob != a && c.ob != b && c.giver != a && c.giver != b);
  s.handlers.clear();

  // The init that b makes the player run destructs a, which is next.
  on(player, "init", [&](const Call &c) {
    // b is met before a, so a goes while the walk still has to reach it; the move ends with an
    // error.
    if (c.giver == b) destruct(a);
    return 0;
  });
  EXPECT_EQ(error_of([&] { move_object(player, room); }), "*An object was destructed at call of init()\n");
  s.handlers.clear();
  reset_value_stack(false);

  // The destination is destructed by the last init of the walk, with the
  // newcomer still inside.
  object_t *hall = make("hall"), *guard = make("guard");
  move_object(guard, hall);
  object_t *visitor = make("visitor", true);
  on(guard, "init", [&](const Call &) {
    // The contents are left in place, so the visitor's environment is still the hall. Had it been
    // emptied, the visitor would no longer be inside, which is a different case from a lost
    // destination.
    destruct(hall, false);
    return 0;
  });
  EXPECT_EQ(error_of([&] { move_object(visitor, hall); }),
            "*The destination to move to was destructed at call of init()\n");
  reset_value_stack(false);
}

TEST_F(Environments, ActionsGoWhenObjectsPart) {
  object_t *room = make("room"), *away = make("away");
  object_t *player = make("player", true), *npc = make("npc", true), *sword = make("sword");
  move_object(player, room);
  move_object(npc, room);
  move_object(sword, room);
  action(room, player, "north", "go_north");
  action(sword, player, "wield", "wield");
  action(player, npc, "greet", "greet");
  action(sword, npc, "take", "take");
  action(room, npc, "south", "go_south");
  int offered = 0;
  for (sentence_t *x = object_sentences(player); x; x = x->next) offered++;
  // north from the room and wield from the sword; the other three actions belong to the npc.
  ASSERT_EQ(offered, 2);

  // One move has to clean up in both directions: what the player was offered in the room, and what
  // the player itself gave to those who stay.
  move_object(player, away);
  EXPECT_EQ(object_sentences(player), nullptr);  // the room's and the sword's actions
  // The npc keeps what the room and the sword gave it, loses the player's.
  std::vector<std::string> verbs;
  for (sentence_t *x = object_sentences(npc); x; x = x->next) verbs.push_back(x->verb);
  // Newest first, so south, which was added last, leads. greet is missing since its definer has
  // left.
  EXPECT_EQ(verbs, (std::vector<std::string>{"south", "take"}));

  // disable_commands takes back what an object gave the living ones near it.
  current_object = npc;
  command_giver = npc;
  object_t *cat = make("cat", true);
  move_object(cat, room);
  action(npc, cat, "pet", "pet");
  ASSERT_NE(object_sentences(cat), nullptr);
  // Acts on the current object. Besides clearing its flag it removes the action given to the cat,
  // and command_giver, which was the npc, becomes null.
  enable_commands(0);
  EXPECT_EQ(object_sentences(cat), nullptr);
  EXPECT_FALSE(npc->flags & O_ENABLE_COMMANDS);
  EXPECT_EQ(command_giver, nullptr);
  enable_commands(1);
  EXPECT_TRUE(npc->flags & O_ENABLE_COMMANDS);
  // Enabling makes the current object the command giver, although it was null just before.
  EXPECT_EQ(command_giver, npc);
}

TEST_F(Environments, AddActionNeedsANearbyDefiner) {
  object_t *room = make("room"), *other = make("other");
  object_t *player = make("player", true), *bag = make("bag"), *coin = make("coin");
  object_t *stone = make("stone"), *far = make("far");
  move_object(player, room);
  move_object(bag, player);
  move_object(coin, bag);
  move_object(stone, room);
  move_object(far, other);
  // Near means the giver itself, something it carries directly, something beside it, or its
  // environment. coin is one level too deep, inside the bag, and far is in another room.
  const struct {
    object_t *definer;
    bool added;
  } cases[] = {{player, true}, {bag, true}, {stone, true}, {room, true}, {coin, false}, {far, false}};
  for (const auto &c : cases) {
    action(c.definer, player, "verb", "fun");
    // A new action goes to the front of the list, so looking at the first entry is enough. For
    // coin the front is still the room's action from the case before.
    bool found = object_sentences(player) && object_sentences(player)->ob == c.definer;
    EXPECT_EQ(found, c.added) << c.definer->name;
  }
  // Nothing without a command giver.
  sentence_t *before = object_sentences(player);
  // Without a giver there is nobody to receive the action, and the call passes without an error.
  action(stone, nullptr, "verb", "fun");
  EXPECT_EQ(object_sentences(player), before);
}

// ---- the parser ----

TEST_F(Environments, VerbMatchingTable) {
  // Four kinds of verb compete for the same commands: the empty one that matches anything, an
  // exact one, a prefix, and one that needs no space after it. Their handlers decide which of the
  // matches take the command.
  object_t *room = make("room"), *player = make("player", true);
  move_object(player, room);
  // Oldest first; the parser tries the newest first.
  action(room, player, "", "catch_all");
  action(room, player, "look", "look");
  action(room, player, "l", "l_prefix", ACTION_PREFIX);
  action(room, player, "'", "quote", ACTION_NOSPACE);
  on(room, "catch_all", [](const Call &) { return 1; });
  on(room, "look", [](const Call &) { return 1; });
  // Accepts only a bare verb, so commands with an argument fall through to the older actions and
  // show what is tried next.
  on(room, "l_prefix", [](const Call &c) { return c.arg == "<undef>" ? 1 : 0; });
  on(room, "quote", [](const Call &) { return 1; });

  // For "looking glass" the prefix l matches and declines, look is not equal to looking, and the
  // empty verb takes it. For a lone quote the argument is an empty string, not undefined, since
  // the text after the verb exists but has no characters.
  const struct {
    const char *command;
    std::vector<std::string> called;  // "fun|argument|verb" in call order
  } cases[] = {
      {"look at tree", {"l_prefix|at tree|look", "look|at tree|look"}},
      {"look", {"l_prefix|<undef>|look"}},
      {"lamp   ", {"l_prefix|<undef>|lamp"}},  // trailing spaces go
      {"'hello there", {"quote|hello there|hello"}},
      {"'", {"quote||"}},
      {"looking glass", {"l_prefix|glass|looking", "catch_all|glass|looking"}},
      {"dance wildly", {"catch_all|wildly|dance"}},
  };
  for (const auto &c : cases) {
    s.calls.clear();
    EXPECT_EQ(parse(player, c.command), 1) << c.command;
    std::vector<std::string> got;
    for (const Call &call : s.calls) got.push_back(call.fun + "|" + call.arg + "|" + call.verb);
    EXPECT_EQ(got, c.called) << c.command;
    // The verb is visible only while an action runs, so it has to be gone after every command.
    EXPECT_EQ(last_verb, nullptr);
  }

  // A command of spaces calls nothing.
  s.calls.clear();
  EXPECT_EQ(parse(player, "   "), 0);
  EXPECT_TRUE(s.calls.empty());
}

TEST_F(Environments, ParserPrioritiesAndFallThrough) {
  object_t *room = make("room"), *player = make("player", true), *npc = make("npc", true);
  move_object(player, room);
  move_object(npc, room);
  action(room, player, "get", "room_get");
  // Added after the room's action, so it is tried first.
  action(npc, player, "get", "npc_get");
  on(npc, "npc_get", [](const Call &c) { return c.arg == "sword" ? 1 : 0; });
  on(room, "room_get", [](const Call &) { return 1; });
  s.calls.clear();
  EXPECT_EQ(parse(player, "get sword"), 1);
  EXPECT_EQ(s.calls.size(), 1u);
  s.calls.clear();
  // npc_get declines anything but a sword, so the search goes on to the room: two calls, the
  // second one answering.
  EXPECT_EQ(parse(player, "get apple"), 1);
  ASSERT_EQ(s.calls.size(), 2u);
  EXPECT_EQ(s.calls[1].fun, "room_get");
  EXPECT_EQ(s.calls[1].giver, player);
  EXPECT_EQ(s.calls[1].origin, ORIGIN_DRIVER);

  // Nobody takes it: no action answers, 0.
  s.calls.clear();
  EXPECT_EQ(parse(player, "jump"), 0);
  EXPECT_TRUE(s.calls.empty());

  // A function that is missing: an error for the newest action, silence
  // for the others.
  action(room, player, "dig", "no_such_function");
  // No handler is registered for this function, so the apply hook returns null, as for a missing
  // function, while dig is the newest action of the player.
  EXPECT_EQ(error_of([&] { parse(player, "dig"); }), "*Function for verb 'dig' not found.\n");
  action(room, player, "sing", "sing");
  on(room, "sing", [](const Call &) { return 0; });
  // The same action, but sing has since been added in front of it, so the missing function no
  // longer raises an error.
  EXPECT_EQ(parse(player, "dig"), 0);
  action(room, player, "hack", "#hack");
  // The function name is refused when the command is used; adding the action raised nothing.
  EXPECT_EQ(error_of([&] { parse(player, "hack"); }), "*Illegal function name.\n");
  reset_value_stack(false);

  // A non-living giver gets nothing run.
  object_t *rock = make("rock");
  s.calls.clear();
  // The rock lacks the flag for commands, and that alone makes the parser return 0.
  EXPECT_EQ(parse(rock, "get sword"), 0);
  EXPECT_TRUE(s.calls.empty());
}

TEST_F(Environments, RemovingActionsFromAVerb) {
  object_t *room = make("room"), *player = make("player", true), *npc = make("npc", true);
  object_t *away = make("away");
  move_object(player, room);
  move_object(npc, room);
  action(room, player, "pull", "older");
  action(room, player, "pull", "pull");
  on(room, "older", [](const Call &) { return 1; });

  // remove_action and then 0: an error; then 1: fine.
  on(room, "pull", [&](const Call &) {
    // The function name comes first and the verb second. The action removed is the very one that
    // is running, which becomes a problem if the parser has to go on to the next.
    EXPECT_EQ(remove_action("pull", "pull"), 1);
    return 0;
  });
  illegal_sentence_action = 0;
  // The handler declines, so the parser would have to continue from an action that has just been
  // taken away. It raises an error, and older is not reached.
  EXPECT_EQ(error_of([&] { parse(player, "pull"); }),
            "*Illegal to call remove_action() from a verb returning zero.\n");
  EXPECT_EQ(illegal_sentence_action, 0);  // put back by the unwinding
  // Added afresh, as the handler above removed it before the error. This time the handler returns
  // 1, the search ends there and the removal does no harm.
  action(room, player, "pull", "pull");
  on(room, "pull", [&](const Call &) {
    remove_action("pull", "pull");
    return 1;
  });
  EXPECT_EQ(parse(player, "pull"), 1);
  // remove_action() looks for actions that the current object gave to the command giver, so both
  // are needed outside a verb.
  current_object = room;
  command_giver = player;
  EXPECT_EQ(remove_action("pull", "pull"), 0);  // already gone
  EXPECT_EQ(remove_action("older", "pull"), 1);
  current_object = nullptr;
  command_giver = nullptr;

  // An object defining actions moves away during a verb that returns 0.
  action(npc, player, "hug", "hug");
  on(npc, "hug", [&](const Call &) {
    // Leaving the room takes the npc's actions away from the player, among them the one being run,
    // so declining afterwards is an error just like removing it directly.
    move_object(npc, away);
    return 0;
  });
  EXPECT_EQ(error_of([&] { parse(player, "hug"); }),
            "*Illegal to move or destruct an object defining actions from a verb function which "
            "returns zero.\n");
}

TEST_F(Environments, CommandEfunReportsTheCost) {
  object_t *room = make("room"), *npc = make("npc", true);
  move_object(npc, room);
  action(room, npc, "smile", "smile");
  on(room, "smile", [](const Call &) {
    // Uses up a known amount of the evaluation budget, so that the result of the efun can be
    // compared exactly: what was left before minus what is left after is 7.
    eval_cost -= 7;
    return 1;
  });
  current_object = npc;
  copy_and_push_string("smile");
  efun("command", 1);
  EXPECT_EQ(sp->u.number, 7);
  // Commands given through the efun reach the function with another origin than those the parser
  // is handed directly.
  EXPECT_EQ(s.calls.back().origin, ORIGIN_EFUN);
  pop_stack();
  copy_and_push_string("frown");
  efun("command", 1);
  // No action answers to this verb, so the result is 0 instead of a cost.
  EXPECT_EQ(sp->u.number, 0);
  pop_stack();
  std::string long_command(1000, 'x');
  copy_and_push_string(long_command.c_str());
  EXPECT_EQ(error_of([] { efun("command", 1); }), "*Too long command.\n");
}

TEST_F(Environments, CommandsAndQueryVerbEfuns) {
  object_t *room = make("room"), *player = make("player", true);
  move_object(player, room);
  action(room, player, "north", "go", 0);
  action(room, player, "n", "go", ACTION_PREFIX);
  current_object = player;
  efun("commands", 0);
  ASSERT_EQ(sp->type, T_ARRAY);
  ASSERT_EQ(sp->u.arr->size, 2u);
  // Borrowed from the outer array on the stack: each entry holds verb, flags, definer and function
  // name. It must not be used after the pop below.
  array_t *first = sp->u.arr->item[0].u.arr;
  EXPECT_STREQ(first->item[0].u.string, "n");
  EXPECT_EQ(first->item[1].u.number, ACTION_PREFIX);
  EXPECT_EQ(first->item[2].u.ob, room);
  EXPECT_STREQ(first->item[3].u.string, "go");
  pop_stack();

  efun("query_verb", 0);
  EXPECT_EQ(sp->type, T_INT);  // outside an action
  pop_stack();
  std::string seen;
  on(room, "go", [&](const Call &) {
    efun("query_verb", 0);
    // The text is copied before the pop, as the value on the stack may be the last one to hold it.
    seen = sp->u.string;
    pop_stack();
    return 1;
  });
  // The newer action n is a prefix and takes this command, yet the verb reported is the whole word
  // typed.
  parse(player, "north");
  EXPECT_EQ(seen, "north");
}

TEST_F(Environments, ActionEfuns) {
  object_t *room = make("room"), *player = make("player", true);
  move_object(player, room);
  current_object = room;
  command_giver = player;
  // The arguments go on in the order function, verbs, flags; the array adds one action for each
  // string in it.
  copy_and_push_string("go");
  array_t *verbs = allocate_array(3);
  verbs->item[0].type = T_STRING;
  verbs->item[0].subtype = STRING_CONSTANT;
  verbs->item[0].u.const_string = "north";
  verbs->item[1] = make_number(5);  // skipped
  verbs->item[2].type = T_STRING;
  verbs->item[2].subtype = STRING_CONSTANT;
  verbs->item[2].u.const_string = "south";
  // Hands the array's reference over to the stack, so the test does not free it.
  push_refed_array(verbs);
  push_number(ACTION_PREFIX | ACTION_FUNCTION | 8);  // only the two low bits count
  efun("add_action", 3);
  std::vector<std::string> got;
  for (sentence_t *x = object_sentences(player); x; x = x->next)
    got.push_back(std::string(x->verb) + "/" + x->function.name + "/" + std::to_string(x->flags));
  // The verbs are added from the front of the array, which puts south, the later one, at the head
  // of the list. The flags of both come out as 1, with the other bits dropped.
  EXPECT_EQ(got, (std::vector<std::string>{"south/go/1", "north/go/1"}));

  copy_and_push_string("go");
  copy_and_push_string("north");
  efun("remove_action", 2);
  EXPECT_EQ(sp->u.number, 1);
  pop_stack();
  ASSERT_NE(object_sentences(player), nullptr);
  EXPECT_EQ(object_sentences(player)->next, nullptr);
  // The removal above can leave this global mark set, and it would carry over into the next test.
  illegal_sentence_action = 0;
}

TEST_F(Environments, LivingEfuns) {
  object_t *room = make("room"), *bob = make("bob", true), *ann = make("ann", true);
  object_t *rock = make("rock");
  move_object(bob, room);
  move_object(ann, room);
  current_object = bob;
  copy_and_push_string("bob");
  efun("set_living_name", 1);
  // This flag is the difference between the two livings: find_player gives bob because of it and
  // refuses ann, while find_living finds both.
  bob->flags |= O_ONCE_INTERACTIVE;
  current_object = ann;
  copy_and_push_string("ann");
  efun("set_living_name", 1);

  const struct {
    const char *efun, *name;
    object_t *found;
  } cases[] = {{"find_living", "bob", bob}, {"find_living", "ann", ann}, {"find_player", "bob", bob},
               {"find_player", "ann", nullptr}, {"find_living", "rock", nullptr}};
  for (const auto &c : cases) {
    copy_and_push_string(c.name);
    efun(c.efun, 1);
    // A failed lookup leaves an integer on the stack, which is turned into null here so that one
    // comparison covers both outcomes.
    EXPECT_EQ(sp->type == T_OBJECT ? sp->u.ob : nullptr, c.found) << c.efun << " " << c.name;
    pop_stack();
  }
  for (object_t *o : {bob, rock}) {
    push_object(o);
    efun("living", 1);
    EXPECT_EQ(sp->u.number, o == bob ? 1 : 0);
    pop_stack();
  }
  efun("livings", 0);
  EXPECT_EQ(objects_of(sp->u.arr), (std::vector<object_t *>{ann, bob}));  // newest first
  pop_stack();
  efun("named_livings", 0);
  std::vector<object_t *> named = objects_of(sp->u.arr);
  // Both sides are sorted, so the check holds whatever order the named livings come in.
  std::sort(named.begin(), named.end());
  std::vector<object_t *> both{ann, bob};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(named, both);
  pop_stack();

  // this_player(): command_giver; this_player(1): the interactive user.
  command_giver = ann;
  // Given a different object from command_giver so that the two forms of this_player cannot be
  // confused. It is cleared below, since TearDown does not do so.
  current_interactive = bob;
  for (int flag : {0, 1}) {
    push_number(flag);
    efun("this_player", 1);
    EXPECT_EQ(sp->u.ob, flag ? bob : ann);
    pop_stack();
  }
  current_interactive = nullptr;
  command_giver = nullptr;
  remove_living_name(bob);
  remove_living_name(ann);
}

TEST_F(Environments, MessageEfunArguments) {
  object_t *room = make("room"), *l1 = make("l1", true), *l2 = make("l2", true);
  move_object(l1, room);
  move_object(l2, room);
  // say with one excluded object.
  command_giver = l1;
  copy_and_push_string("hi\n");
  push_object(l2);
  // The excluded object is passed by itself, not in an array. l1 speaks and l2 is excluded, so
  // nobody in the room is left to hear.
  efun("say", 2);
  EXPECT_TRUE(calls_of("catch_tell").empty());
  // An efun without a result must leave the stack as empty as it was before the arguments.
  EXPECT_EQ(sp, start_of_stack - 1);

  // tell_room by name; an unknown room is refused.
  copy_and_push_string("/room");
  push_real(2.5);
  efun("tell_room", 2);
  ASSERT_EQ(calls_of("catch_tell").size(), 2u);
  // The message was pushed as a float; the listeners receive its text.
  EXPECT_EQ(calls_of("catch_tell")[0].arg, "2.5");
  copy_and_push_string("/nowhere");
  push_number(1);
  EXPECT_EQ(error_of([] { efun("tell_room", 2); }), "*Bad argument 1 to tell_room()\n");
  reset_value_stack(false);
  s.calls.clear();

  // message to one object, excluding one.
  copy_and_push_string("shout");
  copy_and_push_string("HEY");
  push_object(room);
  push_object(l1);
  // The arguments are class, text, target and excluded object. The room is not living, so the
  // message goes to what it holds, and with l1 excluded only l2 receives it.
  efun("message", 4);
  ASSERT_EQ(calls_of("receive_message").size(), 1u);
  EXPECT_EQ(calls_of("receive_message")[0].ob, l2);
  EXPECT_EQ(calls_of("receive_message")[0].arg, "shout,HEY");
  EXPECT_EQ(sp, start_of_stack - 1);
}

// ---- sentences ----

TEST_F(Environments, SentencesAreReusedFromTheFreeList) {
  sentence_t *a = alloc_sentence();
  // Filled in so that the later checks for null mean something: a reused sentence must not bring
  // along its old verb or function.
  a->verb = make_shared_string("verb");
  a->function.name = make_shared_string("fun");
  int32_t allocated = tot_alloc_sentence;
  free_sentence(a);
  sentence_t *b = alloc_sentence();
  EXPECT_EQ(b, a);
  // The second sentence is the same memory as the first, so the total allocated must not rise.
  EXPECT_EQ(tot_alloc_sentence, allocated);
  EXPECT_EQ(b->verb, nullptr);
  EXPECT_EQ(b->function.name, nullptr);
  free_sentence(b);

  object_t *p = make("p", true), *x = make("x"), *y = make("y");
  move_object(x, p);
  move_object(y, p);
  action(x, p, "one", "f");
  action(y, p, "two", "f");
  action(x, p, "three", "f");
  illegal_sentence_action = 0;
  // The list is three, two, one, newest first, so this removes the head and the tail and must join
  // the list around what stays. The first argument is the definer, the second the holder.
  remove_sent(x, p);
  EXPECT_EQ(illegal_sentence_action, 2);
  illegal_sentence_action = 0;
  ASSERT_NE(object_sentences(p), nullptr);
  EXPECT_STREQ(object_sentences(p)->verb, "two");
  EXPECT_EQ(object_sentences(p)->next, nullptr);
}

// ---- present ----

TEST_F(Environments, PresentByIdAndNumber) {
  object_t *room = make("room"), *player = make("player", true);
  object_t *t1 = make("t1"), *t2 = make("t2"), *t3 = make("t3"), *lamp = make("lamp");
  // Moved in reverse, because the latest arrival comes first in an inventory; the torches are then
  // numbered in the order of their names.
  for (object_t *o : {t3, t2, t1}) move_object(o, player);  // player carries t1, t2, t3
  move_object(lamp, room);
  move_object(player, room);
  for (object_t *o : {t1, t2, t3})
    on(o, "id", [](const Call &c) { return c.arg == "torch" ? 1 : 0; });
  on(lamp, "id", [](const Call &c) { return c.arg == "lamp" ? 1 : 0; });
  on(room, "id", [](const Call &c) { return c.arg == "here" ? 1 : 0; });

  current_object = player;
  // The number after a space is split off and counts matches: for "torch 2" the id functions are
  // asked about "torch" and the second yes wins. "torch2" has no space, so it is asked about whole
  // and matches nothing. The lamp is found beside the player, and "here" is the room itself.
  const struct {
    const char *name;
    object_t *found;
  } cases[] = {
      {"torch", t1}, {"torch 2", t2}, {"torch 3", t3}, {"torch 4", nullptr}, {"torch 0", nullptr},
      {"lamp", lamp}, {"here", room}, {"torch2", nullptr}, {"nothing", nullptr},
  };
  for (const auto &c : cases) {
    svalue v{};
    v.type = T_STRING;
    v.subtype = STRING_CONSTANT;
    v.u.const_string = c.name;
    EXPECT_EQ(object_present(&v, nullptr), c.found) << c.name;
  }
  // A given container is searched alone.
  svalue lamp_name{};
  lamp_name.type = T_STRING;
  lamp_name.u.const_string = "lamp";
  // The lamp lies in the room and not on the player. Without a container the same name was found
  // above.
  EXPECT_EQ(object_present(&lamp_name, player), nullptr);
  EXPECT_EQ(object_present(&lamp_name, room), lamp);

  // By identity: beside or carried when not specific; in the container
  // when specific.
  svalue ob{};
  ob.type = T_OBJECT;
  ob.u.ob = lamp;
  EXPECT_EQ(object_present(&ob, nullptr), lamp);
  EXPECT_EQ(object_present(&ob, player), nullptr);
  ob.u.ob = t2;
  EXPECT_EQ(object_present(&ob, player), t2);

  // An object destructed by its id ends the search.
  on(t1, "id", [&](const Call &) {
    destruct(t1);
    return 0;
  });
  svalue torch{};
  torch.type = T_STRING;
  torch.u.const_string = "torch";
  EXPECT_EQ(object_present(&torch, player), nullptr);
  EXPECT_EQ(sp, start_of_stack - 1);  // nothing left on the stack
}

// ---- messages ----

TEST_F(Environments, SayReachesTheLivingAroundTheSpeaker) {
  object_t *room = make("room"), *speaker = make("speaker", true);
  object_t *l1 = make("l1", true), *l2 = make("l2", true), *rock = make("rock");
  object_t *pet = make("pet", true), *loud_room = make("loud", true);
  // The room then holds speaker, rock, l2 and l1 in that order, which is the order the messages
  // below must follow.
  for (object_t *o : {l1, l2, rock, speaker}) move_object(o, room);
  move_object(pet, speaker);

  auto heard = [&] {
    std::vector<std::string> out;
    for (const Call &c : calls_of("catch_tell")) out.push_back(std::string(c.ob->name) + ":" + c.arg);
    // Clearing here lets each message be checked alone; the lambda must therefore be called once
    // per message.
    s.calls.clear();
    return out;
  };
  command_giver = speaker;
  say("hi\n", nullptr);
  // First those beside the speaker, then those it carries. The rock is not living, and the speaker
  // does not hear itself.
  EXPECT_EQ(heard(), (std::vector<std::string>{"l2:hi\n", "l1:hi\n", "pet:hi\n"}));

  array_t *excluded = allocate_array(1);
  excluded->item[0].type = T_OBJECT;
  excluded->item[0].u.ob = l2;
  // The array will drop one reference to each of its objects when it is freed, so the one it holds
  // has to be counted by hand.
  l2->ref++;
  say("psst\n", excluded);
  EXPECT_EQ(heard(), (std::vector<std::string>{"l1:psst\n", "pet:psst\n"}));
  free_array(excluded);

  // A living room hears too; a living current object speaks for itself.
  move_object(room, loud_room);  // (a living container around the room)
  command_giver = nullptr;
  current_object = l1;
  say("x\n", nullptr);
  // With no command giver, the living current object l1 is the speaker and is left out. pet is
  // inside speaker, one level below, and hears nothing.
  EXPECT_EQ(heard(), (std::vector<std::string>{"speaker:x\n", "l2:x\n"}));
  EXPECT_EQ(command_giver, nullptr);

  // A told object destructed by what it heard stops that walk.
  current_object = nullptr;
  command_giver = speaker;
  on(l2, "catch_tell", [&](const Call &) {
    destruct(l2);
    return 0;
  });
  say("boom\n", nullptr);
  // l1 came after l2 in the room and is not told any more. The walk over what the speaker carries
  // is a separate one and still reaches pet.
  EXPECT_EQ(heard(), (std::vector<std::string>{"l2:boom\n", "pet:boom\n"}));

  // One character over the limit is enough for a refusal.
  std::string too_long(MAX_PRINTABLE_STRING + 1, 'x');
  EXPECT_EQ(error_of([&] { say(too_long.c_str(), nullptr); }),
            "*Printable strings limited to length of 10240.\n");
}

TEST_F(Environments, TellRoomShoutAndMessage) {
  object_t *room = make("room"), *l1 = make("l1", true), *rock = make("rock"), *l2 = make("l2", true);
  object_t *box = make("box"), *mouse = make("mouse", true), *far = make("far"), *hermit = make("hermit", true);
  for (object_t *o : {l1, rock, l2, box}) move_object(o, room);
  move_object(mouse, box);
  move_object(hermit, far);
  auto heard = [&](const char *fun) {
    std::vector<std::string> out;
    for (const Call &c : calls_of(fun)) out.push_back(std::string(c.ob->name) + ":" + c.arg);
    s.calls.clear();
    return out;
  };

  svalue v{};
  v.type = T_OBJECT;
  v.u.ob = rock;
  tell_room(room, &v, nullptr);
  // An object as message is told by its name. The rock itself and the box are not living, and the
  // mouse inside the box is not in the room's own inventory.
  EXPECT_EQ(heard("catch_tell"), (std::vector<std::string>{"l2:rock", "l1:rock"}));
  v = make_number(42);
  array_t *excluded = allocate_array(1);
  excluded->item[0].type = T_OBJECT;
  excluded->item[0].u.ob = l1;
  l1->ref++;
  tell_room(room, &v, excluded);
  EXPECT_EQ(heard("catch_tell"), (std::vector<std::string>{"l2:42"}));

  // shout: every living object with an environment but the giver.
  command_giver = l1;
  shout_string("hey\n");
  std::vector<std::string> shouted = heard("catch_tell");
  std::sort(shouted.begin(), shouted.end());
  // Depth and room do not matter here: the mouse in the box and the hermit elsewhere both hear.
  // The list is sorted because the test does not depend on the order.
  EXPECT_EQ(shouted, (std::vector<std::string>{"hermit:hey\n", "l2:hey\n", "mouse:hey\n"}));

  // message: living targets get receive_message; a plain one passes it to
  // what it holds (once).
  array_t *targets = allocate_array(3);
  for (int i = 0; i < 3; i++) {
    object_t *o = i == 0 ? room : i == 1 ? l2 : box;
    targets->item[i].type = T_OBJECT;
    targets->item[i].u.ob = o;
    // Each array element owns a reference, which free_array() gives back later.
    o->ref++;
  }
  svalue cls{}, msg{};
  cls.type = T_STRING;
  cls.u.const_string = "say";
  msg.type = T_STRING;
  msg.u.const_string = "hello";
  // The room passes the message to l2 but not to the excluded l1, and does not look into the box.
  // l2 then gets it again as a target of its own, and the box passes it to the mouse. That makes
  // l2 twice and mouse once.
  do_message(&cls, &msg, targets, excluded, 1);
  EXPECT_EQ(heard("receive_message"),
            (std::vector<std::string>{"l2:say,hello", "l2:say,hello", "mouse:say,hello"}));
  free_array(targets);
  free_array(excluded);
}

TEST_F(Environments, WriteAndTellObject) {
  object_t *player = make("player", true), *npc = make("npc", true);
  interactive_t *ip = connect(player);
  (void)ip;
  command_giver = player;
  const struct {
    svalue value;
    const char *text;
  } cases[] = {
      {make_number(-5), "-5"},
      {make_real(1.5f), "1.5"},
  };
  for (const auto &c : cases) {
    do_write(&c.value);
    ASSERT_FALSE(s.output.empty());
    EXPECT_EQ(s.output.back(), std::make_pair(player, std::string(c.text)));
  }
  svalue ob{};
  ob.type = T_OBJECT;
  ob.u.ob = npc;
  do_write(&ob);
  // An object is written in this form, with a slash before its name, and not by its bare name as
  // in tell_room.
  EXPECT_EQ(s.output.back().second, "OBJ(/npc)");
  print_svalue(nullptr);
  EXPECT_EQ(s.output.back().second, "<NULL>");

  // Not connected: catch_tell.
  tell_object(npc, "boo\n");
  ASSERT_FALSE(calls_of("catch_tell").empty());
  EXPECT_EQ(calls_of("catch_tell").back().arg, "boo\n");

  // message() with the target 0 goes straight to this_player's connection.
  copy_and_push_string("cls");
  copy_and_push_string("direct\n");
  push_number(0);
  // The integer 0 as target is no object to be called, so the player's connection gets the bare
  // text and the class is not used.
  efun("message", 3);
  EXPECT_EQ(s.output.back(), std::make_pair(player, std::string("direct\n")));
  EXPECT_TRUE(calls_of("receive_message").empty());
}

TEST_F(Environments, FailMessages) {
  object_t *room = make("room"), *player = make("player", true);
  move_object(player, room);
  interactive_t *ip = connect(player);
  command_giver = player;
  set_notify_fail_message("No such thing.\n");
  // No action matches, so the parser returns 0 and prints the message that was set. It serves one
  // failure only: the next one finds it gone.
  EXPECT_EQ(parse(player, "xyzzy"), 0);
  EXPECT_EQ(s.output.back(), std::make_pair(player, std::string("No such thing.\n")));
  EXPECT_EQ(ip->fail_message.string, nullptr);  // used up

  EXPECT_EQ(parse(player, "xyzzy"), 0);
  EXPECT_EQ(s.output.back().second, "What?\n");
  char *saved = config_str[CFG_DEFAULT_FAIL_MESSAGE];
  char configured[] = "Huh?";
  // Points the setting at a local array, so the old pointer must be put back before the test ends.
  // The configured text has no newline, and one is added when it is shown.
  config_str[CFG_DEFAULT_FAIL_MESSAGE] = configured;
  EXPECT_EQ(parse(player, "xyzzy"), 0);
  config_str[CFG_DEFAULT_FAIL_MESSAGE] = saved;
  EXPECT_EQ(s.output.back().second, "Huh?\n");

  // An empty command tells nothing.
  size_t told = s.output.size();
  EXPECT_EQ(parse(player, "  "), 0);
  // Nothing was typed, so a count of outputs is compared: even the default message would be wrong
  // here.
  EXPECT_EQ(s.output.size(), told);

  // The efuns.
  command_giver = player;
  copy_and_push_string("Try again.\n");
  efun("notify_fail", 1);
  // The message left pending by this part is released when TearDown clears the connection.
  efun("query_notify_fail", 0);
  EXPECT_STREQ(sp->u.string, "Try again.\n");
  pop_stack();
}

TEST_F(Environments, WriteWithoutAGiverGoesToStandardError) {
  env_output_hook = saved_output;  // the real path for objects without a connection
  object_t *thing = make("thing");
  current_object = thing;
  testing::internal::CaptureStderr();
  copy_and_push_string("lost words\n");
  efun("write", 1);
  // With neither a command giver nor a connection, the text goes to standard error, marked by a
  // leading bracket.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "]lost words\n");
}

}  // namespace
