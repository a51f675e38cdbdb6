// Object records: flag values, allocation and accounting, the name table,
// the living-name table, the list of all objects and the reference rules,
// names and clone names, and the set_reset efun.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "driver/config.h"
#include "driver/startup.h"
#include "driver/xalloc.h"
#include "efuns/efun.h"
#include "interpreter/frame.h"
#include "objects/light.h"
#include "objects/living.h"
#include "objects/life.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/objlist.h"
#include "objects/otable.h"
#include "objects/sentence.h"
#include "objects/visible.h"
#include "values/nominal_sizes.h"
#include "values/outbuf.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

class Objects : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!obj_table) init_otable(5);  // 8 chains: collisions come easily
    reset_value_stack(false);
    current_object = nullptr;
  }
  void TearDown() override {
    std::vector<object_t *> left = live;
    for (object_t *ob : left) destruct(ob);
    complete_destructions();
    reset_value_stack(false);
    current_object = nullptr;
  }

  // What loading does with a record: named, listed, in the table.
  object_t *make(const char *name, int num_vars = 1) {
    object_t *ob = get_empty_object(num_vars);
    set_object_name(ob, name);
    add_to_obj_list(ob);
    enter_object_hash(ob);
    live.push_back(ob);
    return ob;
  }
  // What destruction does with a record, short of the calls into Marl code.
  void destruct(object_t *ob) {
    remove_object_hash(ob);
    remove_from_obj_list(ob);
    remove_living_name(ob);
    ob->flags &= ~O_ENABLE_COMMANDS;
    add_to_destruct_list(ob);
    ob->flags |= O_DESTRUCTED;
    std::erase(live, ob);
  }
  static std::string report(void (*fill)(outbuffer_t *)) {
    outbuffer_t out;
    outbuf_zero(&out);
    fill(&out);
    std::string text = out.buffer ? std::string(out.buffer, out.real_size) : "";
    outbuf_free(&out);
    return text;
  }
  static int chain(const char *name) {
    return static_cast<int>(whashstr(name, 40)) & otable_size_minus_one;
  }

  std::vector<object_t *> live;
};

TEST_F(Objects, FlagValues) {
  const struct {
    unsigned flag, value;
  } cases[] = {
      {O_HEART_BEAT, 0x0001},      {O_IS_WIZARD, 0x0002},     {O_ENABLE_COMMANDS, 0x0004},
      {O_CLONE, 0x0008},           {O_DESTRUCTED, 0x0010},    {O_SWAPPED, 0x0020},
      {O_ONCE_INTERACTIVE, 0x0040}, {O_RESET_STATE, 0x0080},  {O_WILL_CLEAN_UP, 0x0100},
      {O_VIRTUAL, 0x0200},         {O_HIDDEN, 0x0400},        {O_HAS_SOCKETS, 0x0800},
      {O_WILL_RESET, 0x1000},      {O_PRECOMPILED, 0x4000},
  };
  for (const auto &c : cases) EXPECT_EQ(c.flag, c.value);
  static_assert(offsetof(object_t, ref) == 0, "the count comes first, as in every counted record");
  static_assert(sizeof(object_t::ref) == 4, "reference counts are 32-bit");
}

TEST_F(Objects, EmptyRecordAndAccountingRoundTrip) {
  int32_t count = tot_alloc_object, size = tot_alloc_object_size;
  object_t *none = get_empty_object(0);
  object_t *three = get_empty_object(3);
  EXPECT_EQ(tot_alloc_object, count + 2);
  EXPECT_EQ(tot_alloc_object_size, size + nominal::object_size(1) + nominal::object_size(3));
  EXPECT_EQ(nominal::object_size(0), 100);  // a record without variables still has one slot
  EXPECT_EQ(nominal::object_size(3), 116);
  EXPECT_EQ(none->ref, 1u);
  EXPECT_EQ(none->swap_num, -1);
  EXPECT_EQ(none->num_variables, 0u);
  EXPECT_TRUE(is_undefined(&none->variables[0]));
  for (int i = 0; i < 3; i++) EXPECT_TRUE(is_undefined(&three->variables[i]));
  EXPECT_EQ(three->name, nullptr);
  EXPECT_EQ(three->prog, nullptr);
  EXPECT_EQ(three->super, nullptr);
  EXPECT_EQ(three->flags, 0);

  // Program replacement keeps fewer slots; the total still comes back.
  shrink_object_variables(three, 0);
  for (object_t *ob : {none, three}) {
    ob->flags |= O_DESTRUCTED;
    free_object(ob, "test");
  }
  EXPECT_EQ(tot_alloc_object, count);
  EXPECT_EQ(tot_alloc_object_size, size);
}

TEST_F(Objects, TableSizeIsTheNextPowerOfTwo) {
  object_t **saved = obj_table;
  int saved_size = otable_size;
  const struct {
    int configured, size;
  } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {5, 8}, {1024, 1024}, {1025, 2048}};
  for (const auto &c : cases) {
    init_otable(c.configured);
    EXPECT_EQ(otable_size, c.size) << c.configured;
    EXPECT_EQ(otable_size_minus_one, c.size - 1);
    for (int i = 0; i < otable_size; i++) EXPECT_EQ(obj_table[i], nullptr);
    xfree(obj_table);
  }
  init_otable(5);  // restores the configured figure the report quotes
  xfree(obj_table);
  obj_table = saved;
  otable_size = saved_size;
  otable_size_minus_one = saved_size - 1;
}

TEST_F(Objects, NameTableWithCollidingNames) {
  // Names equal in their first 40 characters always share a chain; the
  // comparison still tells them apart.
  std::string prefix(40, 'p');
  std::string n1 = prefix + "/one", n2 = prefix + "/two", n3 = prefix + "/three";
  ASSERT_EQ(chain(n1.c_str()), chain(n2.c_str()));
  int32_t before = objs_in_table;
  object_t *a = make(n1.c_str()), *b = make(n2.c_str()), *c = make(n3.c_str());
  EXPECT_EQ(objs_in_table, before + 3);
  int h = chain(n1.c_str());
  EXPECT_EQ(obj_table[h], c);  // entered at the head

  uint32_t lookups = user_obj_lookups, found = user_obj_found;
  EXPECT_EQ(lookup_object_hash(n1.c_str()), a);
  EXPECT_EQ(obj_table[h], a);  // moved to the front
  uint32_t probes = obj_probes;
  EXPECT_EQ(lookup_object_hash(n1.c_str()), a);
  EXPECT_EQ(obj_probes, probes + 1);  // the second lookup finds it at the head
  EXPECT_EQ(lookup_object_hash(n2.c_str()), b);
  EXPECT_EQ(lookup_object_hash((prefix + "/four").c_str()), nullptr);
  EXPECT_EQ(lookup_object_hash(prefix.c_str()), nullptr);  // a prefix is not a name
  EXPECT_EQ(user_obj_lookups, lookups + 5);
  EXPECT_EQ(user_obj_found, found + 3);

  remove_object_hash(b);
  EXPECT_EQ(lookup_object_hash(n2.c_str()), nullptr);
  EXPECT_EQ(lookup_object_hash(n1.c_str()), a);
  EXPECT_EQ(lookup_object_hash(n3.c_str()), c);
  EXPECT_EQ(objs_in_table, before + 2);
  enter_object_hash(b);  // back, so that tear-down removes it like the others
}

TEST_F(Objects, RemovingOneOfTwoRecordsOfTheSameNameRemovesThatOne) {
  // While a vital object is replaced two records share a name; the one asked
  // for is unlinked even when the other stands in front of it.
  object_t *old_copy = make("secure/master");
  object_t *new_copy = make("secure/master");
  EXPECT_EQ(lookup_object_hash("secure/master"), new_copy);
  int32_t in_table = objs_in_table;
  remove_object_hash(old_copy);
  EXPECT_EQ(objs_in_table, in_table - 1);
  EXPECT_EQ(lookup_object_hash("secure/master"), new_copy);
  remove_object_hash(old_copy);  // not in the table any more: nothing happens
  EXPECT_EQ(objs_in_table, in_table - 1);
  enter_object_hash(old_copy);
}

TEST_F(Objects, EntriesAtTheEndOfAChainAreFoundAfterRealObjects) {
  object_t *placeholder = get_empty_object(0);
  set_object_name(placeholder, "std/daemon");
  placeholder->flags |= O_PRECOMPILED;
  enter_object_hash_at_end(placeholder);
  EXPECT_EQ(lookup_object_hash("std/daemon"), placeholder);
  object_t *real = make("std/daemon");
  EXPECT_EQ(lookup_object_hash("std/daemon"), real);
  remove_object_hash(real);
  EXPECT_EQ(lookup_object_hash("std/daemon"), placeholder);
  enter_object_hash(real);
  remove_object_hash(placeholder);
  EXPECT_EQ(lookup_object_hash("std/daemon"), real);
  placeholder->flags |= O_DESTRUCTED;
  free_object(placeholder, "test");
}

TEST_F(Objects, VisibilityWithoutAsking) {
  // Only the cases that need no answer from the master.
  object_t *plain = make("obj/rock"), *hidden = make("obj/spy"), *other = make("obj/eye");
  hidden->flags |= O_HIDDEN;
  EXPECT_EQ(valid_hide(nullptr), 0);
  EXPECT_EQ(object_visible(plain), 1);
  EXPECT_EQ(object_visible(hidden), 0);  // nothing running
  current_object = hidden;
  EXPECT_EQ(object_visible(hidden), 1);  // a hidden object sees hidden ones
  other->flags |= O_HIDDEN;
  EXPECT_EQ(object_visible(other), 1);
  current_object = plain;
  EXPECT_EQ(object_visible(plain), 1);
}

TEST_F(Objects, NameTableReport) {
  make("room/void");
  lookup_object_hash("room/void");
  std::string terse = report([](outbuffer_t *o) { show_otable_status(o, 0); });
  char want[128];
  std::snprintf(want, sizeof want, "Obj table overhead:\t\t%8d %8d\n", 4 * 5,
                4 * 5 + 100 * objs_in_table);
  EXPECT_EQ(terse, want);

  outbuffer_t out;
  outbuf_zero(&out);
  int total = show_otable_status(&out, 1);
  EXPECT_EQ(total, 4 * 5 + 100 * objs_in_table);
  std::string verbose(out.buffer, out.real_size);
  outbuf_free(&out);
  char lines[512];
  std::snprintf(lines, sizeof lines,
                "Object name hash table status:\n"
                "------------------------------\n"
                "Average hash chain length:       %10.2f\n"
                "Average search length:           %10.2f\n"
                "Internal lookups (succeeded):    %lu (%lu)\n"
                "External lookups (succeeded):    %lu (%lu)\n",
                static_cast<double>(objs_in_table) / 5,
                static_cast<double>(obj_probes) / obj_searches,
                static_cast<unsigned long>(obj_searches - user_obj_lookups),
                static_cast<unsigned long>(objs_found - user_obj_found),
                static_cast<unsigned long>(user_obj_lookups),
                static_cast<unsigned long>(user_obj_found));
  EXPECT_EQ(verbose, lines);
}

TEST_F(Objects, LivingNames) {
  object_t *orc = make("npc/orc#1"), *elf = make("npc/elf#2"), *ghost = make("npc/ghost#3");
  for (object_t *ob : {orc, elf, ghost}) ob->flags |= O_ENABLE_COMMANDS;
  int32_t names = num_living_names;
  set_living_name(orc, "grunt");
  set_living_name(elf, "grunt");
  EXPECT_EQ(num_living_names, names + 2);
  EXPECT_STREQ(object_living_name(orc), "grunt");
  EXPECT_EQ(object_living_name(orc), findstring("grunt"));  // a shared copy

  // Equal names: the newest entry first, then the one looked up last.
  EXPECT_EQ(find_living_object("grunt", 0), elf);
  orc->flags |= O_ONCE_INTERACTIVE;
  EXPECT_EQ(find_living_object("grunt", 1), orc);  // only the (once) interactive one
  EXPECT_EQ(find_living_object("grunt", 0), orc);  // ... which now heads the chain

  // Not living: not found, though still named.
  orc->flags &= ~O_ENABLE_COMMANDS;
  EXPECT_EQ(find_living_object("grunt", 1), nullptr);
  EXPECT_EQ(find_living_object("grunt", 0), elf);
  orc->flags |= O_ENABLE_COMMANDS;

  // A hidden living object is skipped when nothing is running.
  set_living_name(ghost, "boo");
  ghost->flags |= O_HIDDEN;
  EXPECT_EQ(find_living_object("boo", 0), nullptr);
  EXPECT_EQ(find_living_object(nullptr, 0), nullptr);

  // A new name replaces the old one; the count stays.
  int32_t count = num_living_names;
  set_living_name(elf, "legolas");
  EXPECT_EQ(num_living_names, count);
  EXPECT_EQ(find_living_object("legolas", 0), elf);
  EXPECT_EQ(find_living_object("grunt", 0), orc);

  // Removing: gone from the table, the name released; twice is harmless.
  remove_living_name(elf);
  remove_living_name(elf);
  EXPECT_EQ(num_living_names, count - 1);
  EXPECT_EQ(object_living_name(elf), nullptr);
  EXPECT_EQ(find_living_object("legolas", 0), nullptr);
  EXPECT_EQ(findstring("legolas"), nullptr);

  // A destructed object takes no name.
  destruct(elf);
  set_living_name(elf, "zombie");
  EXPECT_EQ(object_living_name(elf), nullptr);
  EXPECT_EQ(num_living_names, count - 1);

  char want[128];
  std::snprintf(want, sizeof want,
                "Hash table of living objects:\n-----------------------------\n"
                "%d living named objects, average search length: %4.2f\n",
                num_living_names, static_cast<double>(search_length) / num_searches);
  EXPECT_EQ(report(stat_living_objects), want);
}

TEST_F(Objects, LivingNamesInOneBucket) {
  // Names that agree in their first 20 characters share a bucket.
  std::string prefix(20, 'w');
  object_t *x = make("npc/x"), *y = make("npc/y");
  x->flags |= O_ENABLE_COMMANDS;
  y->flags |= O_ENABLE_COMMANDS;
  set_living_name(x, (prefix + "x").c_str());
  set_living_name(y, (prefix + "y").c_str());
  EXPECT_EQ(find_living_object((prefix + "x").c_str(), 0), x);
  EXPECT_EQ(find_living_object((prefix + "y").c_str(), 0), y);
  EXPECT_EQ(find_living_object(prefix.c_str(), 0), nullptr);
  remove_living_name(x);  // not at the head of its chain
  EXPECT_EQ(find_living_object((prefix + "y").c_str(), 0), y);
  EXPECT_EQ(find_living_object((prefix + "x").c_str(), 0), nullptr);
}

// The side record exists only while one of its links is set: a plain
// object never has one, giving up the last link frees it, and the final
// release frees whatever is left (sentences included).
TEST_F(Objects, SideRecordLivesOnlyWhileALinkNeedsIt) {
  int32_t exts = tot_alloc_object_ext;
  object_t *plain = make("obj/plain#1");
  EXPECT_EQ(plain->ext, nullptr);
  EXPECT_EQ(object_interactive(plain), nullptr);
  EXPECT_EQ(object_shadowing(plain), nullptr);
  EXPECT_EQ(object_shadowed(plain), nullptr);
  EXPECT_EQ(object_sentences(plain), nullptr);
  EXPECT_EQ(object_living_name(plain), nullptr);
  EXPECT_EQ(object_next_living(plain), nullptr);
  unlink_shadow(plain);  // nothing to unlink: no record made
  remove_living_name(plain);
  EXPECT_EQ(plain->ext, nullptr);

  plain->flags |= O_ENABLE_COMMANDS;
  set_living_name(plain, "bob");
  ASSERT_NE(plain->ext, nullptr);
  EXPECT_EQ(tot_alloc_object_ext, exts + 1);
  remove_living_name(plain);
  EXPECT_EQ(plain->ext, nullptr);
  EXPECT_EQ(tot_alloc_object_ext, exts);

  // A chain bottom <- middle <- top: taking the middle out joins the other
  // two; taking the top out then leaves nobody with a link.
  object_t *bottom = make("obj/bottom"), *middle = make("obj/middle"), *top = make("obj/top");
  object_ext(bottom)->shadowed = middle;
  object_ext(middle)->shadowing = bottom;
  object_ext(middle)->shadowed = top;
  object_ext(top)->shadowing = middle;
  unlink_shadow(middle);
  EXPECT_EQ(middle->ext, nullptr);
  EXPECT_EQ(object_shadowed(bottom), top);
  EXPECT_EQ(object_shadowing(top), bottom);
  unlink_shadow(top);
  EXPECT_EQ(top->ext, nullptr);
  EXPECT_EQ(bottom->ext, nullptr);
  EXPECT_EQ(tot_alloc_object_ext, exts);

  // A link that stays keeps the record through a trim.
  sentence_t *action = alloc_sentence();
  object_ext(bottom)->sent = action;
  trim_object_ext(bottom);
  ASSERT_NE(bottom->ext, nullptr);

  // Destruction and the final release: the living name goes with the
  // destruction, the sentences and the side record with the record.
  set_living_name(bottom, "ghost");
  bottom->ref++;  // a value still holds it
  destruct(bottom);
  complete_destructions();
  EXPECT_EQ(object_living_name(bottom), nullptr);
  EXPECT_EQ(tot_alloc_object_ext, exts + 1);
  free_object(bottom, "test");
  EXPECT_EQ(tot_alloc_object_ext, exts);
  EXPECT_EQ(alloc_sentence(), action);  // back on the free list
  free_sentence(action);
}

TEST_F(Objects, ListOfAllObjectsNewestFirst) {
  object_t *head = obj_list;
  object_t *a = make("a"), *b = make("b"), *c = make("c");
  EXPECT_EQ(obj_list, c);
  EXPECT_EQ(c->next_all, b);
  EXPECT_EQ(b->next_all, a);
  EXPECT_EQ(a->next_all, head);
  destruct(b);
  EXPECT_EQ(c->next_all, a);
  EXPECT_EQ(obj_list_destruct, b);
  destruct(c);
  EXPECT_EQ(obj_list, a);
  EXPECT_EQ(obj_list_destruct, c);
  EXPECT_EQ(c->next_all, b);
}

TEST_F(Objects, RecordIsFreedOnlyWhenTheLastReferenceGoesAfterDestruction) {
  int32_t count = tot_alloc_object, size = tot_alloc_object_size;
  object_t *ob = make("obj/ball", 2);
  char *text = make_shared_string("kept in a variable");
  ob->variables[0].type = T_STRING;
  ob->variables[0].subtype = STRING_SHARED;
  ob->variables[0].u.string = text;

  push_object(ob);  // a value that holds it
  svalue held = *sp;
  EXPECT_EQ(ob->ref, 2u);

  destruct(ob);
  EXPECT_EQ(lookup_object_hash("obj/ball"), nullptr);
  EXPECT_EQ(ob->ref, 2u);  // the destruct list still holds the list's reference
  complete_destructions();
  EXPECT_EQ(obj_list_destruct, nullptr);
  EXPECT_EQ(ob->ref, 1u);  // only the value now
  EXPECT_TRUE(is_undefined(&ob->variables[0]));  // variables freed at completion
  EXPECT_EQ(findstring("kept in a variable"), nullptr);
  EXPECT_EQ(tot_alloc_object, count + 1);

  // The value reads as 0 from now on.
  EXPECT_TRUE(object_is_destructed(held.u.ob));
  EXPECT_TRUE(clear_if_destructed(sp));  // releases the last reference
  EXPECT_EQ(sp->type, T_INT);
  EXPECT_EQ(sp->u.number, 0);
  EXPECT_FALSE(clear_if_destructed(sp));
  EXPECT_EQ(tot_alloc_object, count);
  EXPECT_EQ(tot_alloc_object_size, size);
}

TEST_F(Objects, PoppingTheLastValueFreesADestructedRecord) {
  int32_t count = tot_alloc_object;
  object_t *ob = make("obj/cup");
  push_object(ob);
  destruct(ob);
  complete_destructions();
  EXPECT_EQ(tot_alloc_object, count + 1);
  pop_stack();  // free_svalue -> dealloc_object
  EXPECT_EQ(tot_alloc_object, count);
}

TEST_F(Objects, ReleasingALiveObjectIsFatal) {
  object_t *ob = get_empty_object(1);
  set_object_name(ob, "obj/live");
  EXPECT_DEATH(free_object(ob, "unit test"),
               "FATAL: Object 0x[0-9a-f]+ /obj/live ref count 0, but not destructed "
               "\\(from unit test\\)\\.");
  ob->flags |= O_DESTRUCTED;
  free_object(ob, "test");
}

TEST_F(Objects, CloneNames) {
  uint32_t saved = clone_serial;
  clone_serial = 0;  // as at start-up: the first clone is #0
  char *first = make_clone_name("obj/sword");
  char *second = make_clone_name("obj/sword");
  EXPECT_STREQ(first, "obj/sword#0");
  EXPECT_STREQ(second, "obj/sword#1");
  EXPECT_EQ(clone_serial, 2u);
  clone_serial = saved + 2;
  object_t *clone = make("obj/sword");
  remove_object_hash(clone);  // out of the table while it is renamed
  set_object_name_owned(clone, first);
  enter_object_hash(clone);
  xfree(second);
  EXPECT_EQ(lookup_object_hash(first), clone);
  EXPECT_EQ(lookup_object_hash("obj/sword"), nullptr);
  // A name longer than any buffer is kept whole.
  std::string longname(5000, 'n');
  char *long_clone = make_clone_name(longname.c_str());
  EXPECT_EQ(std::strlen(long_clone), 5000 + 1 + std::to_string(clone_serial - 1).size());
  xfree(long_clone);
}

// A name given as the record is made lives in the record's block; renaming
// puts a heap copy in its place, and the final release frees only that.
TEST_F(Objects, NameInTheRecordsBlock) {
  uint32_t saved = clone_serial;
  clone_serial = 41;
  object_t *clone = get_clone_object(3, "obj/sword");
  EXPECT_EQ(clone_serial, 42u);
  EXPECT_STREQ(clone->name, "obj/sword#41");
  EXPECT_EQ(clone->name, object_inline_name(clone));
  for (uint32_t i = 0; i < clone->num_variables; i++) EXPECT_EQ(clone->variables[i].type, T_INT);
  clone_serial = saved;

  // Fewer variables later (program replacement) leave the name where it is.
  shrink_object_variables(clone, 1);
  EXPECT_STREQ(clone->name, "obj/sword#41");

  object_t *none = get_named_object(0, std::string(300, 'x').c_str());
  EXPECT_EQ(std::strlen(none->name), 300u);
  EXPECT_EQ(none->name, object_inline_name(none));
  set_object_name(none, "obj/renamed");  // the block's copy is not freed
  EXPECT_STREQ(none->name, "obj/renamed");
  EXPECT_NE(none->name, object_inline_name(none));

  int32_t count = tot_alloc_object;
  for (object_t *ob : {clone, none}) {
    add_to_obj_list(ob);
    enter_object_hash(ob);
    live.push_back(ob);
    destruct(ob);
  }
  complete_destructions();  // frees the heap name and both records
  EXPECT_EQ(tot_alloc_object, count - 2);
}

TEST_F(Objects, StripName) {
  const struct {
    const char *in;
    strip_result result;
    const char *out;
  } cases[] = {
      {"/std/room.c", STRIP_OK, "std/room"},  {"std/room", STRIP_OK, "std/room"},
      {"///a/b", STRIP_OK, "a/b"},            {"a.c.c", STRIP_OK, "a"},
      {".c", STRIP_OK, ".c"},                 {"x.c", STRIP_OK, "x"},
      {"/", STRIP_OK, ""},                    {"a.cc", STRIP_OK, "a.cc"},
      {"a//b", STRIP_DOUBLE_SLASH, ""},       {"/a/b//", STRIP_DOUBLE_SLASH, ""},
  };
  char buf[64];
  for (const auto &c : cases) {
    EXPECT_EQ(strip_name(c.in, buf, sizeof buf), c.result) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  // A name that does not fit is refused, never cut into another name.
  char small[8];
  EXPECT_EQ(strip_name("/abcdefg", small, sizeof small), STRIP_OK);
  EXPECT_STREQ(small, "abcdefg");
  EXPECT_EQ(strip_name("/abcdefgh", small, sizeof small), STRIP_TOO_LONG);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(strip_name("abcdefgh.c", small, sizeof small), STRIP_TOO_LONG);
}

TEST_F(Objects, LightAddsUpTheEnvironmentChain) {
  object_t *room = make("room/hall"), *bag = make("obj/bag"), *torch = make("obj/torch");
  torch->super = bag;
  bag->super = room;
  add_light(torch, 3);
  add_light(bag, -1);
  EXPECT_EQ(torch->total_light, 3);
  EXPECT_EQ(bag->total_light, 2);
  EXPECT_EQ(room->total_light, 2);
  add_light(torch, -torch->total_light);  // what reloading does
  EXPECT_EQ(torch->total_light, 0);
  EXPECT_EQ(room->total_light, -1);
  add_light(room, 1);
  torch->super = bag->super = nullptr;
}

TEST_F(Objects, ReloadLeavesObjectsWithoutProgramOrDestructedAlone) {
  object_t *ob = make("obj/shell");
  ob->variables[0] = make_number(7);
  reload_object(ob);  // no program
  EXPECT_EQ(ob->variables[0].u.number, 7);

  // A destructed object whose destruction is completed keeps its program
  // until the last value lets go; reloading it must not start it again.
  static int stand_in;
  ob->prog = reinterpret_cast<program_t *>(&stand_in);
  push_object(ob);
  destruct(ob);
  complete_destructions();
  reload_object(ob);
  EXPECT_TRUE(is_undefined(&ob->variables[0]));
  EXPECT_EQ(ob->flags & O_RESET_STATE, 0);
  ob->prog = nullptr;  // no program module to give it back to here
  pop_stack();
}

TEST_F(Objects, SetResetEfun) {
  efun_routine set_reset = find_efun_routine("set_reset");
  ASSERT_NE(set_reset, nullptr);
  object_t *ob = make("room/clock");
  int32_t now = current_time = 1700000000;

  push_object(ob);
  push_number(600);
  st_num_arg = 2;
  set_reset();
  EXPECT_EQ(sp, start_of_stack - 1);  // no result left behind
  EXPECT_EQ(ob->next_reset, now + 600);

  int saved = config_int[CFG_TIME_RESET];
  config_int[CFG_TIME_RESET] = 101;  // T/2 = 50: due in 50 .. 99 seconds
  for (int i = 0; i < 50; i++) {
    push_object(ob);
    st_num_arg = 1;
    set_reset();
    EXPECT_GE(ob->next_reset, now + 50);
    EXPECT_LE(ob->next_reset, now + 99);
  }
  config_int[CFG_TIME_RESET] = 1;  // T/2 = 0: due at once
  set_next_reset(ob);
  EXPECT_EQ(ob->next_reset, now);
  push_object(ob);  // times wrap like Marl arithmetic
  push_number(0x7fffffff);
  st_num_arg = 2;
  set_reset();
  EXPECT_EQ(ob->next_reset, static_cast<int32_t>(static_cast<uint32_t>(now) + 0x7fffffffu));
  config_int[CFG_TIME_RESET] = saved;
  EXPECT_EQ(ob->ref, 1u);
}

}  // namespace
