// comm_commands.cpp — running users' commands: the "!" escape, input
// requests (input_to, get_char), process_input, the action parser, and
// the prompt that follows.
#include <cstring>

#include "backend/backend.h"
#include "backend/comm.h"
#include "backend/comm_hooks.h"
#include "backend/comm_internal.h"
#include "backend/command_turns.h"
#include "backend/input_lines.h"
#include "backend/output_ring.h"
#include "backend/slot_marks.h"
#include "backend/telnet.h"
#include "driver/startup.h"
#include "driver/xalloc.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/error_context.h"
#include "interpreter/frame.h"
#include "interpreter/funptr.h"
#include "objects/actions.h"
#include "objects/add_message.h"
#include "objects/env_calls.h"
#include "objects/notify_fail.h"
#include "objects/object.h"
#include "objects/sentence.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

// The command being run.  Commands do not nest (an action's `command`
// efun goes straight to the parser), so one buffer serves.
char command_buf[COMMAND_BUF_SIZE];
// A line that process_input gave back in place of the typed one.
char replaced_buf[COMMAND_BUF_SIZE];

// Hands the line to the input request.  False when the request was dropped
// instead (its object is gone): the line is then a normal command.
bool call_input_request(interactive_t *ip, const char *line) {
  sentence_t *s = ip->input_request;
  object_t *target = s->ob;
  if (!target || object_is_destructed(target)) {
    drop_input_request(ip);
    return false;
  }
  // The request is cleared before the call, so the function may set a new
  // one.  What the call needs is held on the stack, so an error frees it.
  ip->input_request = nullptr;
  svalue *args = ip->carry_args;
  int num_args = ip->num_carry_args;
  ip->carry_args = nullptr;
  ip->num_carry_args = 0;
  ring_telnet_peer peer(ip, socket_writer());
  end_input_request(ip, peer);

  check_stack_room(num_args + 3);
  push_object(target);
  free_object(target, "input_to");
  s->ob = nullptr;
  bool is_function = (s->flags & ACTION_FUNCTION) != 0;
  if (is_function)
    push_funp(s->function.fp);
  else
    push_shared_string(s->function.name);
  free_sentence(s);
  copy_and_push_string(line);
  if (num_args) transfer_push_some_svalues(args, num_args);
  if (args) xfree(args);
  if (is_function) {
    call_function_pointer((sp - num_args - 1)->u.fp, num_args + 1);
    pop_2_elems();  // the function and the object
    return true;
  }
  const char *name = (sp - num_args - 1)->u.string;
  if (name[0] == '#') error("Illegal function name.\n");
  apply(name, target, num_args + 1, ORIGIN_DRIVER);
  pop_2_elems();  // the name and the object
  return true;
}

// A normal command: process_input first when the object wants it, then the
// action parser.  The command giver is read again after every call: exec
// may have moved the connection (and the command giver with it).
void run_normal_command(interactive_t *ip, const char *line) {
  if (ip->conn_flags & C_PROCESS_INPUT) {
    copy_and_push_string(line);
    svalue *ret = apply("process_input", command_giver, 1, ORIGIN_DRIVER);
    if (!conn_alive(ip, command_giver)) return;
    if (!ret) {
      ip->conn_flags &= ~C_PROCESS_INPUT;
    } else if (ret->type == T_STRING) {
      std::strncpy(replaced_buf, ret->u.string, COMMAND_BUF_SIZE - 1);
      replaced_buf[COMMAND_BUF_SIZE - 1] = '\0';
      line = replaced_buf;
    } else if (ret->type == T_INT && ret->u.number != 0) {
      return;  // the object has handled it
    }
  }
  parse_command(line, command_giver);
}

void run_command(interactive_t *ip, const char *line) {
  ring_telnet_peer peer(ip, socket_writer());
  bool editor_open = ip->editor != nullptr;
  bool request_pending = ip->input_request != nullptr;
  switch (check_bang_escape(ip, line, editor_open, request_pending, peer)) {
    case BANG_CONSUMED:
      break;
    case BANG_RUN_REST:
      if (conn_alive(ip, command_giver)) run_normal_command(ip, line + 1);
      break;
    case BANG_NONE:
      if (editor_open)
        ed_take_line(ip, line);
      else if (!request_pending || !call_input_request(ip, line))
        run_normal_command(ip, line);
      break;
  }
  if (conn_alive(ip, command_giver)) print_prompt(ip);
}

// The snooper sees each command as it is taken, but never one typed with
// the echo off (a password).
void show_snooper(interactive_t *ip, const char *line) {
  interactive_t *snooper = ip->snooped_by;
  if (!snooper || !snooper->user) return;
  size_t len = std::strlen(line);
  char *text = int_new_string(len + 1);
  std::memcpy(text, line, len);
  text[len] = '\n';
  text[len + 1] = '\0';
  push_malloced_string(text);
  safe_apply("receive_snoop", snooper->user, 1, ORIGIN_DRIVER);
}

}  // namespace

int process_user_command() {
  object_t *saved_object = current_object;
  object_t *saved_giver = command_giver;
  int flags_before = 0;
  interactive_t *ip =
      get_user_command(all_users, max_users, &next_cmd_giver, command_buf, current_time, socket_writer(), &flags_before,
                       &user_slot_marks);
  if (!ip) {
    current_object = saved_object;
    command_giver = saved_giver;
    current_interactive = nullptr;
    return 0;
  }
  object_t *ob = ip->user;
  escapes_to_spaces(command_buf);
  if (!ob || object_is_destructed(ob)) {
    current_object = saved_object;
    command_giver = saved_giver;
    return 1;
  }
  command_giver = ob;
  current_interactive = ob;
  current_object = nullptr;
  clear_notify(ip);
  update_load_av();
  {
    error_context ctx;
    try {
      if (ip->snooped_by && !(flags_before & C_NO_ECHO)) show_snooper(ip, command_buf);
      if (conn_alive(ip, ob)) run_command(ip, command_buf);
    } catch (const marl_error &) {
      ctx.restore();
    }
  }
  current_object = saved_object;
  command_giver = saved_giver;
  current_interactive = nullptr;
  return 1;
}

void print_prompt(interactive_t *ip) {
  object_t *ob = ip->user;
  if (!ip->input_request) {
    if (!(ip->conn_flags & C_WRITE_PROMPT) || ip->editor) {
      add_message(ob, ip->prompt, static_cast<int>(std::strlen(ip->prompt)));
    } else {
      svalue *ret = apply("write_prompt", ob, 0, ORIGIN_DRIVER);
      if (!conn_alive(ip, ob)) return;
      if (!ret) {
        ip->conn_flags &= ~C_WRITE_PROMPT;
        add_message(ob, ip->prompt, static_cast<int>(std::strlen(ip->prompt)));
      }
    }
  }
  if (!conn_alive(ip, ob)) return;
  ring_telnet_peer peer(ip, socket_writer());
  telnet_send_ga(ip, peer);
  conn_flush(ip);
}

int set_call(const svalue *function, int flags, bool char_mode, svalue *args, int num_args) {
  object_t *ob = command_giver;
  interactive_t *ip = live_connection(ob);
  if (!ip || ip->input_request || !current_object) return 0;
  sentence_t *s = alloc_sentence();
  s->ob = current_object;
  current_object->ref++;
  if (function->type == T_FUNCTION) {
    s->function.fp = function->u.fp;
    reinterpret_cast<counted_head *>(function->u.fp)->ref++;
    s->flags = ACTION_FUNCTION;
  } else {
    s->function.name = make_shared_string(function->u.string);
  }
  ip->input_request = s;
  if (num_args > 0) {
    ip->carry_args = static_cast<svalue *>(xalloc(sizeof(svalue) * static_cast<size_t>(num_args)));
    std::memcpy(static_cast<void *>(ip->carry_args), args, sizeof(svalue) * static_cast<size_t>(num_args));
    ip->num_carry_args = num_args;
  }
  ring_telnet_peer peer(ip, socket_writer());
  begin_input_request(ip, flags & (C_NO_ECHO | C_NO_ESCAPE), char_mode, peer);
  return 1;
}
