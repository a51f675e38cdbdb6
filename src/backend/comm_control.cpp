// comm_control.cpp — moving a connection to another object (exec) and
// snooping.
#include "backend/comm.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/env_calls.h"
#include "objects/object.h"

void replace_interactive(object_t *to, object_t *from) {
  // Even a closing connection (its net_dead running) stays where it is.
  if (object_interactive(to)) error("Bad argument 1 to exec()\n");
  interactive_t *ip = live_connection(from);
  if (!ip) error("Bad argument 2 to exec()\n");
  bool to_hidden = (to->flags & O_HIDDEN) != 0;
  bool from_hidden = (from->flags & O_HIDDEN) != 0;
  if (to_hidden != from_hidden) num_hidden += to_hidden ? 1 : -1;
  object_ext(to)->interactive = ip;
  ip->user = to;
  to->ref++;
  to->flags |= O_ONCE_INTERACTIVE;
  ip->conn_flags |= C_PROCESS_INPUT | C_WRITE_PROMPT;
  from->ext->interactive = nullptr;  // live_connection found one: it has a side record
  trim_object_ext(from);
  from->flags &= ~O_ONCE_INTERACTIVE;
  if (command_giver == from) command_giver = to;
  free_object(from, "exec");
}

int new_set_snoop(object_t *snooper, object_t *target) {
  if (object_is_destructed(snooper) || (target && object_is_destructed(target))) return 0;
  interactive_t *s = live_connection(snooper);
  if (!s) error("First argument of snoop() is not interactive!\n");
  if (!target) {
    if (s->snooping) {
      s->snooping->snooped_by = nullptr;
      s->snooping = nullptr;
    }
    return 1;
  }
  interactive_t *t = live_connection(target);
  if (!t) error("Second argument of snoop() is not interactive!\n");
  // No loops: the target, whom it snoops, whom that one snoops, ... must
  // not lead back to the snooper.
  for (interactive_t *p = t; p; p = p->snooping)
    if (p == s) return 0;
  if (s->snooping) s->snooping->snooped_by = nullptr;
  if (t->snooped_by) t->snooped_by->snooping = nullptr;
  s->snooping = t;
  t->snooped_by = s;
  return 1;
}
