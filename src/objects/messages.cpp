// messages.cpp — tell_object, say, tell_room, shout, message and write.
#include "objects/messages.h"

#include <cstdio>
#include <cstring>

#include "efuns/efun_table.h"
#include "interpreter/bad_argument.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/env_calls.h"
#include "objects/inventory.h"
#include "objects/object.h"
#include "objects/objlist.h"
#include "objects/visible.h"
#include "values/array.h"
#include "values/outbuf.h"
#include "values/stack.h"

namespace {

// Delivers text to objects, either down a connection or by calling a function in the receiver. The
// telling functions end in tell_object, which picks between the two, while do_message calls
// receive_message itself. Because a told object may run Marl code that moves or destructs others,
// the walks over several objects go through an array held on the interpreter stack and test each
// entry again before using it. command_giver is shared state: say and do_write may set it for the
// call, and shout_string and print_svalue read it.
bool hears(const object_t *ob) { return (ob->flags & O_ENABLE_COMMANDS) || object_interactive(ob); }

// Tells `ob` unless it is excluded.  True when the object was destructed
// by what it was told (a walk that reached it stops there).
bool tell_unless_excluded(object_t *ob, const char *text, const array_t *excluded) {
  if (array_holds_object(excluded, ob)) return false;
  tell_object(ob, text);
  return object_is_destructed(ob);
}

// Tells every hearing object of `env`'s inventory but `skip`, from a copy
// of the inventory; stops after an object that the telling destructed.
void tell_inventory(object_t *env, const object_t *skip, const char *text, const array_t *excluded) {
  array_t *snap = push_inventory_snapshot(env);
  for (uint32_t i = 0; i < snap->size; i++) {
    object_t *o = snap->item[i].u.ob;
    // Earlier tellings may have destructed this object or moved it elsewhere, so the snapshot
    // alone does not prove it is still here.
    if (o == skip || object_is_destructed(o) || o->super != env || !hears(o)) continue;
    if (tell_unless_excluded(o, text, excluded)) break;
  }
  pop_stack();
}

}  // namespace

void check_printable(size_t len) {
  // A text of exactly MAX_PRINTABLE_STRING characters passes; one more raises.
  if (len > static_cast<size_t>(MAX_PRINTABLE_STRING))
    error("Printable strings limited to length of %d.\n", MAX_PRINTABLE_STRING);
}

void tell_object(object_t *ob, const char *text) {
  // A null object takes this path too: print_svalue passes one when there is no command giver.
  // Only a live object without a connection gets catch_tell.
  if (!ob || object_is_destructed(ob) || object_interactive(ob)) {
    env_add_message(ob, text, static_cast<int>(std::strlen(text)));
    return;
  }
  copy_and_push_string(text);
  env_apply("catch_tell", ob, 1, ORIGIN_DRIVER);
}

void say(const char *text, array_t *excluded) {
  check_printable(std::strlen(text));
  object_t *saved = command_giver;
  // A current object that cannot hear leaves command_giver alone, so its text spreads from the
  // command giver's surroundings, and the command giver itself is skipped as the origin.
  if (current_object && hears(current_object)) command_giver = current_object;
  object_t *origin = command_giver ? command_giver : current_object;
  if (origin) {
    if (object_t *env = origin->super) {
      bool stopped = hears(env) && tell_unless_excluded(env, text, excluded);
      if (!stopped && !object_is_destructed(env)) tell_inventory(env, origin, text, excluded);
    }
    // The origin's own contents hear the text as well, even when it has no environment.
    tell_inventory(origin, nullptr, text, excluded);
  }
  command_giver = saved;
}

void tell_room(object_t *room, const svalue *value, array_t *excluded) {
  char number[32];
  const char *text;
  switch (value->type) {
    case T_INT:
      std::snprintf(number, sizeof number, "%d", value->u.number);
      text = number;
      break;
    case T_STRING:
      check_printable(std::strlen(value->u.string));
      text = value->u.string;
      break;
    case T_OBJECT:
      if (object_is_destructed(value->u.ob)) {  // reads as the number 0
        text = "0";
      } else {
        text = value->u.ob->name;
      }
      break;
    case T_FLOAT:
      // %g keeps six significant digits: 2.0 is told as "2" and 1234567.0 as "1.23457e+06".
      std::snprintf(number, sizeof number, "%g", static_cast<double>(value->u.real));
      text = number;
      break;
    default:
      bad_arg(2, EF_tell_room);
  }
  // The object's name is copied onto the stack: the object may be renamed
  // or freed by the calls.
  copy_and_push_string(text);
  // The argument is read before tell_inventory pushes its snapshot, so it points at the copied
  // text, which stays beneath the snapshot until the pop below.
  tell_inventory(room, nullptr, sp->u.string, excluded);
  pop_stack();
}

void shout_string(const char *text) {
  check_printable(std::strlen(text));
  // Counting and filling use the same condition, and no receiver is told between the two passes,
  // so the array is filled exactly.
  uint32_t n = 0;
  for (object_t *o = obj_list; o; o = o->next_all)
    if ((o->flags & O_ENABLE_COMMANDS) && o != command_giver && o->super) n++;
  array_t *who = allocate_array_unchecked(n);
  uint32_t i = 0;
  for (object_t *o = obj_list; o && i < n; o = o->next_all) {
    if (!((o->flags & O_ENABLE_COMMANDS) && o != command_giver && o->super)) continue;
    // The array owns a reference to each entry, which keeps the record readable for the destructed
    // test in the telling loop.
    o->ref++;
    who->item[i].type = T_OBJECT;
    who->item[i].u.ob = o;
    i++;
  }
  push_refed_array(who);
  for (uint32_t k = 0; k < who->size; k++) {
    object_t *o = who->item[k].u.ob;
    if (object_is_destructed(o) || !(o->flags & O_ENABLE_COMMANDS) || !o->super) continue;
    tell_object(o, text);
  }
  pop_stack();
}

void do_message(const svalue *cls, const svalue *message, array_t *targets, array_t *excluded,
                int recurse) {
  // With recurse 1, a target that cannot hear stands for its contents: a room passes the message
  // to those inside, but a deaf box among them is skipped, since the inner call has recurse 0.
  for (uint32_t i = 0; i < targets->size; i++) {
    const svalue *t = &targets->item[i];
    object_t *ob;
    if (t->type == T_STRING) {
      ob = find_or_load_object(t->u.string);
      if (!ob || object_is_destructed(ob) || !object_visible(ob)) continue;
    } else if (t->type == T_OBJECT) {
      ob = t->u.ob;
      if (object_is_destructed(ob)) continue;
    } else {
      continue;
    }
    if (hears(ob)) {
      // Exclusion is tested only for an object about to be told, so excluding a room does not
      // silence its contents.
      if (array_holds_object(excluded, ob)) continue;
      push_svalue(cls);
      push_svalue(message);
      env_apply("receive_message", ob, 2, ORIGIN_DRIVER);
    } else if (recurse) {
      array_t *inside = push_inventory_snapshot(ob);
      do_message(cls, message, inside, excluded, 0);
      pop_stack();
    }
  }
}

void print_svalue(const svalue *value) {
  outbuffer_t out;
  outbuf_zero(&out);
  if (!value) {
    outbuf_add(&out, "<NULL>");
  } else {
    switch (value->type) {
      case T_INT:
        outbuf_addv(&out, "%d", value->u.number);
        break;
      case T_STRING: {
        size_t len = std::strlen(value->u.string);
        // The length is tested before any text enters the buffer, which is not yet on the stack.
        check_printable(len);
        outbuf_add(&out, value->u.string);
        break;
      }
      case T_ARRAY:
        outbuf_add(&out, "<ARRAY>");
        break;
      case T_OBJECT:
        if (object_is_destructed(value->u.ob))
          outbuf_add(&out, "0");
        else
          outbuf_addv(&out, "OBJ(/%s)", value->u.ob->name);
        break;
      case T_MAPPING:
        outbuf_add(&out, "<MAPPING>");
        break;
      case T_FUNCTION:
        outbuf_add(&out, "<FUNCTION>");
        break;
      case T_FLOAT:
        outbuf_addv(&out, "%g", static_cast<double>(value->u.real));
        break;
      case T_BUFFER:
        outbuf_add(&out, "<BUFFER>");
        break;
      default:
        outbuf_add(&out, "<UNKNOWN>");
        break;
    }
  }
  // On the stack while it is told, so that an error releases it.
  outbuf_push(&out);
  object_t *to = command_giver;
  // Walks from a shadow down to the object beneath the whole chain, so that one receives the text.
  if (to)
    while (object_t *below = object_shadowing(to)) to = below;
  tell_object(to, sp->u.const_string);
  pop_stack();
}

void do_write(const svalue *value) {
  object_t *saved = command_giver;
  // With no command giver, a shadow stands in for it, and print_svalue then finds the shadowed
  // object from there.
  if (!command_giver && current_object && object_shadowing(current_object)) command_giver = current_object;
  print_svalue(value);
  command_giver = saved;
}
