// action_efuns.cpp — efuns of actions, commands and living objects:
// add_action, remove_action, command, commands, query_verb,
// enable_commands, disable_commands, living, livings, set_living_name,
// find_living, find_player, named_livings, set_hide, this_player,
// notify_fail, query_notify_fail.
#include <cstdint>

#include "backend/interactive.h"
#include "driver/config.h"
#include "efuns/efun.h"
#include "interpreter/frame.h"
#include "objects/actions.h"
#include "objects/env_calls.h"
#include "objects/living.h"
#include "objects/move.h"
#include "objects/notify_fail.h"
#include "objects/object.h"
#include "objects/object_value.h"
#include "objects/objlist.h"
#include "objects/sentence.h"
#include "objects/visible.h"
#include "values/array.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

svalue *efun_arg(int i) { return sp - st_num_arg + 1 + i; }

void replace_args_with_number(int32_t n) {
  pop_n_elems(st_num_arg);
  push_number(n);
}

uint32_t array_cap() { return max_array_size > 0 ? static_cast<uint32_t>(max_array_size) : 0; }

// Into a fresh slot (nothing to release), the object known to be alive.
void store_object(svalue *slot, object_t *ob) {
  ob->ref++;
  slot->type = T_OBJECT;
  slot->subtype = 0;
  slot->u.ob = ob;
}

void put_shared_string(svalue *slot, char *s) {
  slot->type = T_STRING;
  slot->subtype = STRING_SHARED;
  slot->u.string = ref_string(s);
}

// Living objects (and, for named_livings, only those with a living name)
// into a new array, in the order `each` visits them; hidden ones only when
// the master admits the current object (asked once, and only when a hidden
// one is met: before the array is built, so no Marl code runs while it is).
template <typename Visit>
array_t *collect_livings(Visit each) {
  bool any_hidden = false;
  each([&](object_t *ob) {
    if (ob->flags & O_HIDDEN) any_hidden = true;
  });
  bool hidden_ok = any_hidden && current_object && valid_hide(current_object);
  uint32_t n = 0;
  each([&](object_t *ob) {
    if (!(ob->flags & O_HIDDEN) || hidden_ok) n++;
  });
  if (n > array_cap()) n = array_cap();
  array_t *a = allocate_array_unchecked(n);
  uint32_t i = 0;
  each([&](object_t *ob) {
    if (i < n && (!(ob->flags & O_HIDDEN) || hidden_ok)) store_object(&a->item[i++], ob);
  });
  return a;
}

}  // namespace

// add_action(string|function f, string|string* verb, [int flags]).  No
// result.
EFUN(add_action) {
  svalue *fun = efun_arg(0);
  svalue *verb = efun_arg(1);
  int flags = 0;
  if (st_num_arg > 2 && efun_arg(2)->type == T_INT) flags = efun_arg(2)->u.number & 3;
  if (verb->type == T_ARRAY) {
    array_t *verbs = verb->u.arr;
    for (uint32_t i = 0; i < verbs->size; i++)
      if (verbs->item[i].type == T_STRING) add_action(fun, verbs->item[i].u.string, flags);
  } else if (verb->type == T_STRING) {
    add_action(fun, verb->u.string, flags);
  }
  pop_n_elems(st_num_arg);
}

// remove_action(string f, string verb): 1 when an action was removed.
EFUN(remove_action) {
  int removed = remove_action(efun_arg(0)->u.string, efun_arg(1)->u.string);
  replace_args_with_number(removed);
}

// command(string cmd): the evaluation cost spent when an action took it.
EFUN(command) {
  int cost = command_for_object(sp->u.string);
  replace_args_with_number(cost);
}

// commands(): ({ verb, flags, defining object, function }) for each action
// available to the current object, newest first.
EFUN(commands) {
  pop_n_elems(st_num_arg);
  object_t *ob = current_object;
  uint32_t n = 0;
  if (ob)
    for (sentence_t *s = object_sentences(ob); s && s->verb; s = s->next) n++;
  if (n > array_cap()) n = array_cap();
  array_t *list = allocate_array_unchecked(n);
  push_refed_array(list);
  sentence_t *s = ob ? object_sentences(ob) : nullptr;
  for (uint32_t i = 0; i < n; i++, s = s->next) {
    array_t *entry = allocate_array_unchecked(4);
    put_shared_string(&entry->item[0], s->verb);
    entry->item[1] = make_number(s->flags);
    if (s->ob && !object_is_destructed(s->ob)) store_object(&entry->item[2], s->ob);
    if (s->flags & ACTION_FUNCTION) {
      entry->item[3].type = T_STRING;
      entry->item[3].subtype = STRING_CONSTANT;
      entry->item[3].u.const_string = "<function>";
    } else {
      put_shared_string(&entry->item[3], s->function.name);
    }
    list->item[i].type = T_ARRAY;
    list->item[i].subtype = 0;
    list->item[i].u.arr = entry;
  }
}

// query_verb(): the verb of the running action, or 0.
EFUN(query_verb) {
  pop_n_elems(st_num_arg);
  if (last_verb)
    push_shared_string(last_verb);
  else
    push_number(0);
}

EFUN(enable_commands) {
  pop_n_elems(st_num_arg);
  enable_commands(1);
}

EFUN(disable_commands) {
  pop_n_elems(st_num_arg);
  enable_commands(0);
}

// living(object ob): 1 for a living object.
EFUN(living) {
  svalue *arg = efun_arg(0);
  int yes = arg->type == T_OBJECT && !object_is_destructed(arg->u.ob) &&
            (arg->u.ob->flags & O_ENABLE_COMMANDS);
  replace_args_with_number(yes);
}

// livings(): every living object, in the order of the list of all objects.
EFUN(livings) {
  pop_n_elems(st_num_arg);
  array_t *a = collect_livings([](auto visit) {
    for (object_t *ob = obj_list; ob; ob = ob->next_all)
      if (ob->flags & O_ENABLE_COMMANDS) visit(ob);
  });
  push_refed_array(a);
}

// set_living_name(string name).  No result.
EFUN(set_living_name) {
  if (current_object) set_living_name(current_object, sp->u.string);
  pop_n_elems(st_num_arg);
}

EFUN(find_living) {
  object_t *ob = find_living_object(sp->u.string, 0);
  replace_args_with_object(ob);
}

EFUN(find_player) {
  object_t *ob = find_living_object(sp->u.string, 1);
  replace_args_with_object(ob);
}

// named_livings(): living objects that have a living name, bucket by bucket
// of the living-name table.
EFUN(named_livings) {
  pop_n_elems(st_num_arg);
  array_t *a = collect_livings([](auto visit) {
    for (int h = 0; h < LIVING_HASH_SIZE; h++)
      for (object_t *ob = hashed_living[h]; ob; ob = object_next_living(ob))
        if ((ob->flags & O_ENABLE_COMMANDS) && object_living_name(ob)) visit(ob);
  });
  push_refed_array(a);
}

// set_hide(int flag): hides or shows the current object, if the master
// lets it.  No result.
EFUN(set_hide) {
  int flag = sp->u.number;
  pop_n_elems(st_num_arg);
  object_t *ob = current_object;
  if (!ob || !valid_hide(ob) || object_is_destructed(ob)) return;
  bool was_hidden = (ob->flags & O_HIDDEN) != 0;
  if (flag)
    ob->flags |= O_HIDDEN;
  else
    ob->flags &= ~O_HIDDEN;
  bool hidden = (ob->flags & O_HIDDEN) != 0;
  if (object_interactive(ob) && hidden != was_hidden) num_hidden += hidden ? 1 : -1;
}

// this_player([int flag]): command_giver, or with a nonzero flag the user
// whose command is running; 0 when none or destructed.
EFUN(this_player) {
  int flag = st_num_arg > 0 && efun_arg(0)->type == T_INT ? efun_arg(0)->u.number : 0;
  object_t *ob = flag ? current_interactive : command_giver;
  if (ob && object_is_destructed(ob)) ob = nullptr;
  replace_args_with_object(ob);
}

// notify_fail(string|function m): command_giver's message for a command
// that no action takes.  No result.
EFUN(notify_fail) {
  if (sp->type == T_STRING)
    set_notify_fail_message(sp->u.string);
  else if (sp->type == T_FUNCTION)
    set_notify_fail_function(sp->u.fp);
  pop_n_elems(st_num_arg);
}

// query_notify_fail(): command_giver's current fail message, or 0.
EFUN(query_notify_fail) {
  pop_n_elems(st_num_arg);
  interactive_t *ip =
      command_giver && !object_is_destructed(command_giver) ? object_interactive(command_giver) : nullptr;
  if (ip && (ip->conn_flags & C_FAIL_FUNCTION) && ip->fail_message.function)
    push_funp(ip->fail_message.function);
  else if (ip && !(ip->conn_flags & C_FAIL_FUNCTION) && ip->fail_message.string)
    push_shared_string(ip->fail_message.string);
  else
    push_number(0);
}
