// comm_efuns.cpp — the efuns of connections: who is connected, input
// requests, snooping, exec, idle time, addresses, closing and flushing.
#include <unistd.h>

#include <cstring>

#include "backend/addr_client.h"
#include "backend/comm.h"
#include "backend/output_ring.h"
#include "driver/startup.h"
#include "efuns/efun.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/env_calls.h"
#include "objects/object.h"
#include "objects/visible.h"
#include "values/arith.h"
#include "values/array.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

svalue *arg(int i) { return sp - st_num_arg + 1 + i; }

// The object argument `i`, or null for 0, a missing argument or a
// destructed object.
object_t *object_arg(int i) {
  if (i >= st_num_arg) return nullptr;
  svalue *v = arg(i);
  if (v->type != T_OBJECT || object_is_destructed(v->u.ob)) return nullptr;
  return v->u.ob;
}

void replace_args(const svalue &result) {
  pop_n_elems(st_num_arg);
  *push_slot() = result;
}
void result_number(int n) { replace_args(make_number(n)); }
void result_object(object_t *ob) {
  if (!ob || object_is_destructed(ob)) {
    result_number(0);
    return;
  }
  ob->ref++;  // before the arguments go: `ob` may be one of them
  pop_n_elems(st_num_arg);
  svalue v = const0;
  v.type = T_OBJECT;
  v.u.ob = ob;
  *push_slot() = v;
}
void result_string(const char *text) {
  char *s = int_string_copy(text);
  pop_n_elems(st_num_arg);
  push_malloced_string(s);
}

// A master permission that the world may add: refused only when the master
// defines the apply and answers 0.
bool master_permits(const char *fun, object_t *a, object_t *b) {
  push_object(a);
  push_object(b);
  svalue *ret = apply_master_ob(fun, 2);
  if (ret == APPLY_NO_MASTER || !ret) return true;
  return apply_said_yes(ret);
}

// The connection that the queries of a connection read (addresses, port,
// idle time): the object's own, even while it is closing.  net_dead runs
// with the connection still bound to the object (interactive() is 1 there),
// and a world logs who went net-dead from where; the record stays whole
// until it is freed in a later backend pass.  Only what would link to the
// record or send through it (exec, snoop and query_snoop, input_to,
// remove_interactive, flush_messages) takes a closing connection for none.
interactive_t *bound_connection(object_t *ob) {
  return ob && !object_is_destructed(ob) ? object_interactive(ob) : nullptr;
}

// input_to / get_char: (function, [flags], carried args...).
void input_request_efun(bool char_mode) {
  svalue *base = arg(0);
  int flags = 0;
  int first_carried = 1;
  if (st_num_arg > 1 && base[1].type == T_INT) {
    flags = base[1].u.number;
    first_carried = 2;
  }
  int num_carried = st_num_arg - first_carried;
  if (num_carried < 0) num_carried = 0;
  if (set_call(base, flags, char_mode, base + first_carried, num_carried)) {
    // The carried values moved into the request.
    sp -= num_carried;
    pop_n_elems(first_carried);
    push_number(1);
  } else {
    pop_n_elems(st_num_arg);
    push_number(0);
  }
}

}  // namespace

array_t *users() {
  bool any_hidden = false;
  for (int i = 0; i < max_users && !any_hidden; i++) {
    interactive_t *ip = all_users[i];
    if (ip && ip->user && (ip->user->flags & O_HIDDEN)) any_hidden = true;
  }
  bool see_hidden = true;
  if (any_hidden)
    see_hidden = current_object && ((current_object->flags & O_HIDDEN) || valid_hide(current_object));
  // valid_hide ran Marl code, so the table is walked only now.
  auto shown = [see_hidden](const interactive_t *ip) {
    return ip && ip->user && !(ip->conn_flags & C_CLOSING) && !object_is_destructed(ip->user) &&
           (see_hidden || !(ip->user->flags & O_HIDDEN));
  };
  int n = 0;
  for (int i = 0; i < max_users; i++)
    if (shown(all_users[i])) n++;
  array_t *a = allocate_empty_array(n);
  int k = 0;
  for (int i = 0; i < max_users && k < n; i++) {
    interactive_t *ip = all_users[i];
    if (!shown(ip)) continue;
    a->item[k].type = T_OBJECT;
    a->item[k].subtype = 0;
    a->item[k].u.ob = ip->user;
    ip->user->ref++;
    k++;
  }
  return a;
}

// users(): the connected objects in slot order.
EFUN(users) {
  array_t *a = users();
  pop_n_elems(st_num_arg);
  push_refed_array(a);
}

// interactive([object ob = this_object()]): 1 if ob has a connection.
EFUN(interactive) {
  object_t *ob = object_arg(0);
  result_number(ob && object_interactive(ob) ? 1 : 0);
}

// userp(object ob): 1 if ob is or was connected.
EFUN(userp) {
  object_t *ob = object_arg(0);
  result_number(ob && (ob->flags & O_ONCE_INTERACTIVE) ? 1 : 0);
}

// wizardp(object ob).
EFUN(wizardp) {
  object_t *ob = object_arg(0);
  result_number(ob && (ob->flags & O_IS_WIZARD) ? 1 : 0);
}

// enable_wizard() / disable_wizard(): only for a connected current object.
EFUN(enable_wizard) {
  pop_n_elems(st_num_arg);
  if (current_object && object_interactive(current_object)) current_object->flags |= O_IS_WIZARD;
}
EFUN(disable_wizard) {
  pop_n_elems(st_num_arg);
  if (current_object && object_interactive(current_object)) current_object->flags &= ~O_IS_WIZARD;
}

// exec(object to, object from): moves from's connection to to.
EFUN(exec) {
  object_t *to = object_arg(0);
  object_t *from = object_arg(1);
  if (!to || !from) {
    result_number(0);
    return;
  }
  if (!master_permits("valid_exec", to, from)) {
    result_number(0);
    return;
  }
  // The permission check ran Marl code; the arguments are still on the
  // stack, so both objects are still held.
  if (object_is_destructed(to) || object_is_destructed(from)) {
    result_number(0);
    return;
  }
  replace_interactive(to, from);
  result_number(1);
}

// input_to(string|function f, [int flags], ...).
EFUN(input_to) { input_request_efun(false); }
// get_char(string|function f, [int flags], ...).
EFUN(get_char) { input_request_efun(true); }

// in_input([object ob = this_object()]).
EFUN(in_input) {
  object_t *ob = object_arg(0);
  result_number(ob && object_interactive(ob) && object_interactive(ob)->input_request ? 1 : 0);
}

// in_edit([object ob = this_object()]): the file being edited, or 0.  No
// connection has an editor open while the editor is not built.
EFUN(in_edit) { result_number(0); }

// snoop(object snooper, [object target]).
EFUN(snoop) {
  object_t *snooper = object_arg(0);
  if (!snooper) {
    result_number(0);
    return;
  }
  if (st_num_arg < 2) {
    result_object(new_set_snoop(snooper, nullptr) ? snooper : nullptr);
    return;
  }
  object_t *target = object_arg(1);
  if (!target) {
    result_number(0);
    return;
  }
  if (!master_permits("valid_snoop", snooper, target) || object_is_destructed(snooper) || object_is_destructed(target)) {
    result_number(0);
    return;
  }
  result_object(new_set_snoop(snooper, target) ? target : nullptr);
}

// query_snoop(object ob): who snoops ob.
EFUN(query_snoop) {
  interactive_t *ip = live_connection(object_arg(0));
  result_object(ip && ip->snooped_by ? ip->snooped_by->user : nullptr);
}

// query_snooping(object ob): whom ob snoops.
EFUN(query_snooping) {
  interactive_t *ip = live_connection(object_arg(0));
  result_object(ip && ip->snooping ? ip->snooping->user : nullptr);
}

// query_idle(object ob): seconds since ob's last command.
EFUN(query_idle) {
  interactive_t *ip = bound_connection(object_arg(0));
  if (!ip) error("query_idle() of non-interactive object.\n");
  result_number(marl_arith::sub(current_time, ip->last_input_time));
}

// query_ip_port([object ob]): the driver's port ob connected to.
EFUN(query_ip_port) {
  object_t *ob = st_num_arg > 0 ? object_arg(0) : command_giver;
  interactive_t *ip = bound_connection(ob);
  result_number(ip ? ip->port : 0);
}

// query_ip_number([object ob]): the peer's dotted address.
EFUN(query_ip_number) {
  object_t *ob = st_num_arg > 0 ? object_arg(0) : command_giver;
  interactive_t *ip = bound_connection(ob);
  if (!ip) {
    result_number(0);
    return;
  }
  result_string(conn_dotted_address(ip));
}

// query_ip_name([object ob]): the peer's host name when it has been looked
// up, else its dotted address.
EFUN(query_ip_name) {
  object_t *ob = st_num_arg > 0 ? object_arg(0) : command_giver;
  interactive_t *ip = bound_connection(ob);
  if (!ip) {
    result_number(0);
    return;
  }
  const char *name = query_ip_cache(ip->remote_addr.sin_addr.s_addr);
  result_string(name ? name : conn_dotted_address(ip));
}

// query_host_name(): the host's name, at most 39 characters.
EFUN(query_host_name) {
  char name[40];
  if (gethostname(name, sizeof name) != 0) name[0] = '\0';
  name[39] = '\0';
  result_string(name);
}

// remove_interactive(object ob): closes ob's connection as a lost one.
EFUN(remove_interactive) {
  object_t *ob = object_arg(0);
  if (!ob || !live_connection(ob)) {
    result_number(0);
    return;
  }
  remove_interactive(ob, 0);
  result_number(1);
}

// flush_messages([object ob]): sends waiting output now.
EFUN(flush_messages) {
  if (st_num_arg > 0) {
    conn_flush(live_connection(object_arg(0)));
  } else {
    for (int i = 0; i < max_users; i++)
      if (all_users[i]) conn_flush(all_users[i]);
  }
  pop_n_elems(st_num_arg);
}
