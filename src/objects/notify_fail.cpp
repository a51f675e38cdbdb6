// notify_fail.cpp — fail messages for commands that no action takes.
#include "objects/notify_fail.h"

#include <cstring>

#include "backend/interactive.h"
#include "driver/config.h"
#include "interpreter/frame.h"
#include "interpreter/funptr.h"
#include "objects/env_calls.h"
#include "objects/messages.h"
#include "objects/object.h"
#include "values/stack.h"
#include "values/stralloc.h"
#include "values/svalue.h"

namespace {

interactive_t *giver_connection() {
  if (!command_giver || object_is_destructed(command_giver)) return nullptr;
  return object_interactive(command_giver);
}

}  // namespace

void clear_notify(interactive_t *ip) {
  if (!ip) return;
  if (ip->conn_flags & C_FAIL_FUNCTION) {
    if (ip->fail_message.function) {
      svalue v{};
      v.type = T_FUNCTION;
      v.u.fp = ip->fail_message.function;
      free_svalue(&v);
    }
  } else if (ip->fail_message.string) {
    free_string(ip->fail_message.string);
  }
  ip->fail_message.string = nullptr;
  ip->conn_flags &= ~C_FAIL_FUNCTION;
}

void set_notify_fail_message(const char *text) {
  interactive_t *ip = giver_connection();
  if (!ip) return;
  char *copy = make_shared_string(text);  // before the old one goes: it may be the same text
  clear_notify(ip);
  ip->fail_message.string = copy;
}

void set_notify_fail_function(funptr_t *f) {
  interactive_t *ip = giver_connection();
  if (!ip) return;
  reinterpret_cast<counted_head *>(f)->ref++;
  clear_notify(ip);
  ip->fail_message.function = f;
  ip->conn_flags |= C_FAIL_FUNCTION;
}

void notify_no_command() {
  interactive_t *ip = giver_connection();
  if (!ip) return;
  if (ip->conn_flags & C_FAIL_FUNCTION) {
    // The stack takes over the connection's reference: the call may set a
    // new message, or close the connection, and an error frees it.
    funptr_t *f = ip->fail_message.function;
    ip->fail_message.function = nullptr;
    ip->conn_flags &= ~C_FAIL_FUNCTION;
    if (!f) return;
    push_refed_funp(f);
    svalue *ret = call_function_pointer(f, 0);
    if (ret->type == T_STRING && command_giver && !object_is_destructed(command_giver)) {
      push_svalue(ret);  // telling may run Marl code, which reuses the result
      tell_object(command_giver, sp->u.string);
      pop_stack();
    }
    pop_stack();
    return;
  }
  if (ip->fail_message.string) {
    // Taken off the connection first: telling may run Marl code that sets
    // a new message, or closes the connection.
    // The stack holds it while it is told, so an error leaves nothing.
    char *text = ip->fail_message.string;
    ip->fail_message.string = nullptr;
    push_shared_string(text);
    free_string(text);
    tell_object(command_giver, sp->u.string);
    pop_stack();
    return;
  }
  const char *configured = config_str[CFG_DEFAULT_FAIL_MESSAGE];
  if (configured && *configured) {
    size_t len = std::strlen(configured);
    char *text = int_new_string(len + 1);
    std::memcpy(text, configured, len);
    text[len] = '\n';
    text[len + 1] = '\0';
    push_malloced_string(text);
    tell_object(command_giver, sp->u.string);
    pop_stack();
  } else {
    tell_object(command_giver, "What?\n");
  }
}
