// message_efuns.cpp — efuns that send text: say, tell_room, tell_object,
// shout, write, receive, message.
#include <cstring>

#include "efuns/efun.h"
#include "efuns/efun_table.h"
#include "interpreter/bad_argument.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/env_calls.h"
#include "objects/messages.h"
#include "objects/object.h"
#include "objects/visible.h"
#include "values/array.h"
#include "values/stack.h"

namespace {

svalue *efun_arg(int i) { return sp - st_num_arg + 1 + i; }

// An object or an array of objects as an array: a single object becomes a
// new array of one, pushed onto the stack (the caller pops it: `*pushed`
// is set).  Anything else gives null.
array_t *as_object_list(const svalue *v, bool *pushed) {
  *pushed = false;
  if (v->type == T_ARRAY) return v->u.arr;
  if (v->type != T_OBJECT && v->type != T_STRING) return nullptr;
  array_t *a = allocate_array_unchecked(1);
  assign_svalue_no_free(&a->item[0], v);
  push_refed_array(a);
  *pushed = true;
  return a;
}

}  // namespace

// say(string text, [object|object* excluded]).  No result.
EFUN(say) {
  const char *text = efun_arg(0)->u.string;
  array_t *excluded = nullptr;
  bool pushed = false;
  if (st_num_arg > 1 && efun_arg(1)->type != T_STRING) excluded = as_object_list(efun_arg(1), &pushed);
  say(text, excluded);
  if (pushed) pop_stack();
  pop_n_elems(st_num_arg);
}

// tell_room(object|string room, mixed value, [object* excluded]).  No
// result.
EFUN(tell_room) {
  svalue *room_arg = efun_arg(0);
  svalue *value = efun_arg(1);
  object_t *room = nullptr;
  if (room_arg->type == T_STRING) {
    room = find_or_load_object(room_arg->u.string);
    if (!room || object_is_destructed(room) || !object_visible(room))
      error("Bad argument 1 to tell_room()\n");
  } else if (room_arg->type == T_OBJECT && !object_is_destructed(room_arg->u.ob)) {
    room = room_arg->u.ob;
  } else {
    error("Bad argument 1 to tell_room()\n");
  }
  array_t *excluded = nullptr;
  if (st_num_arg > 2) {
    svalue *ex = efun_arg(2);
    if (ex->type == T_ARRAY)
      excluded = ex->u.arr;
    else if (!(ex->type == T_INT && ex->u.number == 0))
      bad_arg(3, EF_tell_room);
  }
  // A room loaded by name is held by the stack while the room is told.
  push_object(room);
  tell_room(room, value, excluded);
  pop_stack();
  pop_n_elems(st_num_arg);
}

// tell_object(object ob, string text).  No result.
EFUN(tell_object) {
  tell_object(efun_arg(0)->u.ob, efun_arg(1)->u.string);
  pop_n_elems(st_num_arg);
}

// shout(string text).  No result.
EFUN(shout) {
  shout_string(sp->u.string);
  pop_n_elems(st_num_arg);
}

// write(mixed value).  No result.
EFUN(write) {
  do_write(sp);
  pop_n_elems(st_num_arg);
}

// receive(string text): straight to the current object's own connection.
// No result.
EFUN(receive) {
  object_t *ob = current_object;
  if (ob && !object_is_destructed(ob) && object_interactive(ob)) {
    size_t len = std::strlen(sp->u.string);
    check_printable(len);
    env_add_message(ob, sp->u.string, static_cast<int>(len));
  }
  pop_n_elems(st_num_arg);
}

// message(mixed class, mixed message, mixed target, [mixed excluded]).  No
// result.
EFUN(message) {
  svalue *cls = efun_arg(0);
  svalue *msg = efun_arg(1);
  svalue *target = efun_arg(2);
  svalue *ex = st_num_arg > 3 ? efun_arg(3) : nullptr;
  if (target->type == T_INT && target->u.number == 0) {
    // Straight to this_player()'s connection, no receive_message.
    if (msg->type != T_STRING) bad_arg(2, EF_message);
    size_t len = std::strlen(msg->u.string);
    check_printable(len);
    env_add_message(command_giver, msg->u.string, static_cast<int>(len));
    pop_n_elems(st_num_arg);
    return;
  }
  if (target->type != T_STRING && target->type != T_OBJECT && target->type != T_ARRAY)
    bad_arg(3, EF_message);
  int extra = 0;
  bool pushed = false;
  array_t *targets = as_object_list(target, &pushed);
  if (pushed) extra++;
  array_t *excluded = nullptr;
  if (ex) {
    if (ex->type == T_OBJECT) {
      excluded = as_object_list(ex, &pushed);
      if (pushed) extra++;
    } else if (ex->type == T_ARRAY) {
      excluded = ex->u.arr;
    }
  }
  do_message(cls, msg, targets, excluded, 1);
  pop_n_elems(extra + st_num_arg);
}
