// comm.cpp — the connection table: accepting, reading, closing, and the
// backend hooks that serve connections.
#include "backend/comm.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "backend/backend.h"
#include "backend/comm_hooks.h"
#include "backend/comm_internal.h"
#include "backend/input_lines.h"
#include "backend/net.h"
#include "backend/output_ring.h"
#include "backend/poller.h"
#include "backend/slot_marks.h"
#include "backend/telnet.h"
#include "driver/debug.h"
#include "driver/rc.h"
#include "driver/startup.h"
#include "driver/xalloc.h"
#include "interpreter/call.h"
#include "interpreter/frame.h"
#include "objects/notify_fail.h"
#include "objects/object.h"
#include "objects/sentence.h"
#include "values/buffer.h"
#include "values/stack.h"
#include "values/stralloc.h"

interactive_t **all_users = nullptr;
int max_users = 0;
int num_user = 0;
int total_users = 0;
int num_hidden = 0;
int next_cmd_giver = 0;

namespace {

constexpr int USERS_GROWTH = 10;
// Connections taken from one listening socket in one pass; the rest wait
// for the next pass, so a flood of connects cannot hold up the commands.
constexpr int ACCEPTS_PER_PASS = 64;
// Passes a listening port sits out after running out of descriptors.
constexpr int PAUSE_PASSES = 2;

int listener_pause[NUM_EXTERNAL_PORTS];

// Set by make_user_selectmasks: a connection holds a complete command.
bool commands_ready = false;

// Records closed but not yet freed (see comm.h).
interactive_t **closed_records = nullptr;
int num_closed = 0;
int closed_capacity = 0;

void defer_free(interactive_t *ip) {
  if (num_closed == closed_capacity) {
    closed_capacity = closed_capacity ? closed_capacity * 2 : 16;
    closed_records = static_cast<interactive_t **>(
        xrealloc(closed_records, sizeof(interactive_t *) * static_cast<size_t>(closed_capacity)));
  }
  closed_records[num_closed++] = ip;
}

int free_slot() {
  for (int i = 0; i < max_users; i++)
    if (!all_users[i]) return i;
  int slot = max_users;
  int grown = max_users + USERS_GROWTH;
  all_users = static_cast<interactive_t **>(xrealloc(all_users, sizeof(interactive_t *) * static_cast<size_t>(grown)));
  for (int i = max_users; i < grown; i++) all_users[i] = nullptr;
  max_users = grown;
  user_slot_marks.resize(max_users);
  return slot;
}

int slot_of(const interactive_t *ip) {
  if (ip->slot >= 0 && ip->slot < max_users && all_users[ip->slot] == ip) return ip->slot;
  for (int i = 0; i < max_users; i++)
    if (all_users[i] == ip) return i;
  return -1;
}

void close_socket(int fd) {
  if (fd < 0) return;
  if (backend_poller.is_open()) backend_poller.remove(fd);
  if (close(fd) == -1) debug_message("remove_interactive: close: %s\n", std::strerror(errno));
}

// The telnet peer of a live connection: replies go to its ring, finished
// subnegotiations become applies in its object.
class conn_peer final : public ring_telnet_peer {
 public:
  explicit conn_peer(interactive_t *ip) : ring_telnet_peer(ip, socket_writer()) {}

  bool subnegotiation(const telnet_subneg &sub) override {
    object_t *ob = ip_->user;
    if (!conn_alive(ip_, ob)) return false;
    object_t *saved = command_giver;
    command_giver = ob;
    switch (sub.kind) {
      case telnet_subneg::TERMINAL_TYPE:
        copy_and_push_string(sub.text);
        safe_apply("terminal_type", ob, 1, ORIGIN_DRIVER);
        break;
      case telnet_subneg::WINDOW_SIZE:
        // Option byte plus two bytes each of width and height; a shorter
        // report says nothing reliable.
        if (ip_->subneg_count >= 5) {
          push_number(sub.width);
          push_number(sub.height);
          safe_apply("window_size", ob, 2, ORIGIN_DRIVER);
        }
        break;
      case telnet_subneg::OTHER:
        copy_and_push_string(sub.text);
        safe_apply("telnet_suboption", ob, 1, ORIGIN_DRIVER);
        break;
    }
    command_giver = saved;
    return conn_alive(ip_, ob);
  }
};

// Binary and ascii ports hand what they read to process_input, with the
// object as the command giver.
void call_process_input(object_t *ob) {
  object_t *saved = command_giver;
  object_t *saved_interactive = current_interactive;
  command_giver = ob;
  current_interactive = ob;
  safe_apply("process_input", ob, 1, ORIGIN_DRIVER);
  command_giver = saved;
  current_interactive = saved_interactive;
}

void get_user_data(interactive_t *ip) {
  // What is read may complete a command: the rotation must look.
  mark_connection(ip);
  unsigned char buf[IN_BUF_SIZE];
  int room = input_room(ip);
  if (room > IN_BUF_SIZE) room = IN_BUF_SIZE;
  ssize_t n = read(ip->socket_fd, buf, static_cast<size_t>(room));
  object_t *ob = ip->user;
  if (n < 0) {
    int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) return;
    debug_message("get_user_data: read on fd %d\n", ip->socket_fd);
    debug_message("get_user_data: read: %s\n", std::strerror(err));
    remove_interactive(ob, 0);
    return;
  }
  if (n == 0) {
    if (ip->conn_flags & C_CLOSING) debug_message("get_user_data: tried to read from closing fd.\n");
    remove_interactive(ob, 0);
    return;
  }
  switch (ip->port_kind) {
    case PORT_TELNET: {
      conn_peer peer(ip);
      telnet_decode(ip, buf, static_cast<int>(n), peer);
      break;
    }
    case PORT_BINARY: {
      buffer_t *b = allocate_buffer(n);
      std::memcpy(b->item, buf, static_cast<size_t>(n));
      push_refed_buffer(b);
      call_process_input(ob);
      break;
    }
    case PORT_ASCII: {
      ascii_append(ip, buf, static_cast<int>(n));
      while (conn_alive(ip, ob)) {
        char *line = ascii_next_line(ip);
        if (!line) break;
        copy_and_push_string(line);
        call_process_input(ob);
      }
      break;
    }
    default:
      break;
  }
}

// A new connection on `port_slot`: bound to the master while it names the
// connection's object, then handed to that object.
void accept_connection(int port_slot, int fd, const sockaddr_in &peer_addr) {
  const port_def_t &port = external_port[port_slot];
  char dotted[16];
  net_dotted(peer_addr.sin_addr.s_addr, dotted);
  object_t *master = master_ob;
  // A master that holds a connection already (exec'd to it) cannot hold a
  // second one.
  if (!master || object_is_destructed(master) || object_interactive(master)) {
    close(fd);
    debug_message("Connection from %s aborted.\n", dotted);
    return;
  }
  int slot = free_slot();
  auto *ip = static_cast<interactive_t *>(xalloc(sizeof(interactive_t)));
  std::memset(ip, 0, sizeof *ip);
  ip->port_kind = port.kind;
  ip->socket_fd = fd;
  ip->slot = slot;
  ip->remote_addr = peer_addr;
  ip->port = port.port;
  ip->prompt = "> ";
  ip->last_input_time = current_time;
  if (backend_poller.is_open()) {
    int err = backend_poller.add(fd, POLL_READ, poll_tag{POLL_KIND_USER, static_cast<uint32_t>(slot)});
    if (err) {
      debug_message("new_user_handler: poll: %s\n", std::strerror(err));
      close(fd);
      xfree(ip);
      return;
    }
  }
  all_users[slot] = ip;
  user_slot_marks.mark(slot);
  ip->user = master;
  master->ref++;
  master->flags |= O_ONCE_INTERACTIVE;
  object_ext(master)->interactive = ip;
  num_user++;
  total_users++;

  object_t *saved_giver = command_giver;
  command_giver = master;
  push_number(port.port);
  svalue *ret = safe_apply_master_ob("connect", 1);
  object_t *ob = nullptr;
  if (ret && ret != APPLY_NO_MASTER && ret->type == T_OBJECT && !object_is_destructed(ret->u.ob)) ob = ret->u.ob;
  if (ob && conn_alive(ip, master) && ob != master && !object_interactive(ob)) {
    master->ext->interactive = nullptr;
    trim_object_ext(master);
    master->flags &= ~O_ONCE_INTERACTIVE;
    ip->user = ob;
    ob->ref++;
    object_ext(ob)->interactive = ip;
    ob->flags |= O_ONCE_INTERACTIVE;
    ip->conn_flags |= C_PROCESS_INPUT | C_WRITE_PROMPT;
    free_object(master, "new_user_handler");
    if (ob->flags & O_HIDDEN) num_hidden++;
    command_giver = ob;
    {
      conn_peer peer(ip);
      telnet_greet(ip, peer);
    }
    safe_apply("logon", ob, 0, ORIGIN_DRIVER);
    if (conn_alive(ip, ob) && ip->out_count > 0) flush_message(ip);
  } else if (conn_alive(ip, master)) {
    remove_interactive(master, 0);
    debug_message("Connection from %s aborted.\n", dotted);
  }
  command_giver = saved_giver;
}

}  // namespace

interactive_t *live_connection(object_t *ob) {
  if (!ob || object_is_destructed(ob)) return nullptr;
  interactive_t *ip = object_interactive(ob);
  if (!ip || (ip->conn_flags & C_CLOSING)) return nullptr;
  return ip;
}

const char *conn_dotted_address(const interactive_t *ip) {
  static char buf[16];
  return net_dotted(ip->remote_addr.sin_addr.s_addr, buf);
}

void drop_input_request(interactive_t *ip) {
  sentence_t *s = ip->input_request;
  if (s) {
    ip->input_request = nullptr;
    object_t *ob = s->ob;
    s->ob = nullptr;
    free_sentence(s);
    if (ob) free_object(ob, "drop_input_request");
  }
  if (ip->carry_args) {
    for (int i = 0; i < ip->num_carry_args; i++) free_svalue(&ip->carry_args[i]);
    xfree(ip->carry_args);
    ip->carry_args = nullptr;
  }
  ip->num_carry_args = 0;
}

void conn_send_raw(interactive_t *ip, const char *bytes, int len) {
  if (!ip || ip->port_kind != PORT_TELNET || (ip->conn_flags & (C_CLOSING | C_NET_DEAD))) return;
  output_add(ip, bytes, static_cast<size_t>(len), socket_writer());
}

void conn_flush(interactive_t *ip) {
  if (!ip || (ip->conn_flags & (C_CLOSING | C_NET_DEAD))) return;
  flush_message(ip);
}

int remove_interactive(object_t *ob, int destructed) {
  interactive_t *ip = ob ? object_interactive(ob) : nullptr;
  if (!ip) return 0;
  if (ip->conn_flags & C_CLOSING) {
    if (!destructed) debug_message("Double call to remove_interactive()\n");
    return 0;
  }
  if (!(ip->conn_flags & C_NET_DEAD) && ip->out_count > 0) flush_message(ip);
  ip->conn_flags |= C_CLOSING;
  if (ip->editor) save_ed_buffer(ip);
  if (!destructed && !object_is_destructed(ob)) {
    object_t *saved = command_giver;
    command_giver = ob;
    safe_apply("net_dead", ob, 0, ORIGIN_DRIVER);
    command_giver = saved;
  }
  if (ip->snooping) {
    ip->snooping->snooped_by = nullptr;
    ip->snooping = nullptr;
  }
  if (ip->snooped_by) {
    ip->snooped_by->snooping = nullptr;
    ip->snooped_by = nullptr;
  }
  close_socket(ip->socket_fd);
  ip->socket_fd = -1;
  if (ob->flags & O_HIDDEN) num_hidden--;
  num_user--;
  clear_notify(ip);
  drop_input_request(ip);
  int slot = slot_of(ip);
  if (slot >= 0) all_users[slot] = nullptr;
  ob->ext->interactive = nullptr;  // it had a connection, so it has a side record
  trim_object_ext(ob);
  // The record keeps its reference to `ob` until it is freed.
  defer_free(ip);
  return 0;
}

void free_closed_connections() {
  // Freeing an object may not run Marl code, so the list cannot grow here.
  for (int i = 0; i < num_closed; i++) {
    interactive_t *ip = closed_records[i];
    object_t *ob = ip->user;
    release_output_ring(ip);
    xfree(ip);
    total_users--;
    if (ob) free_object(ob, "remove_interactive");
  }
  num_closed = 0;
}

// ---- the backend hooks ----

void new_user_handler(int port_slot) {
  if (port_slot < 0 || port_slot >= NUM_EXTERNAL_PORTS) return;
  port_def_t &port = external_port[port_slot];
  if (port.fd < 0) return;
  for (int k = 0; k < ACCEPTS_PER_PASS; k++) {
    net_accepted a = net_accept(port.fd);
    if (a.fd < 0) {
      if (a.err == EAGAIN || a.err == EWOULDBLOCK) return;
      if (a.shed) {
        // The table is full again, spare included, and the debug log needs
        // a descriptor to be opened: lend it the spare for the report.
        // (Without one the log would fall back on standard output's
        // descriptor, which a later connection would then get.)
        net_release_spare_fd();
        debug_message("new_user_handler: accept: %s\n", std::strerror(a.err));
        net_reserve_spare_fd();
        continue;
      }
      debug_message("new_user_handler: accept: %s\n", std::strerror(a.err));
      if (a.err == EMFILE || a.err == ENFILE) {
        // Not even the spare descriptor helped: sit out a few passes
        // rather than wake up for the same connection again at once.
        listener_pause[port_slot] = PAUSE_PASSES;
        backend_poller.modify(port.fd, 0);
      }
      return;
    }
    int err = net_set_nonblocking(a.fd);
    if (err) {
      debug_message("new_user_handler: set_socket_nonblocking 1: %s\n", std::strerror(err));
      close(a.fd);
      continue;
    }
    accept_connection(port_slot, a.fd, a.peer);
  }
}

void make_user_selectmasks() {
  free_closed_connections();
  for (int i = 0; i < NUM_EXTERNAL_PORTS; i++) {
    if (listener_pause[i] > 0 && --listener_pause[i] == 0 && external_port[i].fd >= 0)
      backend_poller.modify(external_port[i].fd, POLL_READ);
  }
  commands_ready = false;
  // Only marked slots can have changed since the last pass, or hold output
  // or a command (slot_marks.h); the others keep the interest they have.
  user_slot_marks.resize(max_users);
  user_slot_marks.visit_marked([](int i) {
    if (i >= max_users) return;
    interactive_t *ip = all_users[i];
    if (!ip) return;
    // A connection whose send failed may never become ready again: close
    // it now, as the service step would.
    if (ip->conn_flags & C_NET_DEAD) {
      remove_interactive(ip->user, 0);
      return;
    }
    unsigned interest = 0;
    if (ip->conn_flags & C_COMMAND_READY) commands_ready = true;
    if (!(ip->conn_flags & (C_CLOSING | C_COMMAND_READY))) {
      interest = POLL_READ;
      if (ip->out_count > 0) interest |= POLL_WRITE;
    }
    if (backend_poller.is_open()) backend_poller.modify(ip->socket_fd, interest);
  });
}

void serve_user(uint32_t slot, unsigned events) {
  if (slot >= static_cast<uint32_t>(max_users)) return;
  interactive_t *ip = all_users[slot];
  if (!ip || (ip->conn_flags & (C_CLOSING | C_COMMAND_READY))) return;
  if (ip->conn_flags & C_NET_DEAD) {
    remove_interactive(ip->user, 0);
    return;
  }
  if (events & (POLL_READ | POLL_ERROR | POLL_HANGUP)) get_user_data(ip);
  if (all_users[slot] == ip && !(ip->conn_flags & (C_CLOSING | C_NET_DEAD)) && (events & POLL_WRITE) &&
      ip->out_count > 0)
    flush_message(ip);
}

bool user_commands_waiting() { return commands_ready; }

int query_max_users() { return max_users; }

void reset_comm_for_tests() {
  for (int i = 0; i < max_users; i++)
    if (all_users[i] && all_users[i]->user) remove_interactive(all_users[i]->user, 1);
  free_closed_connections();
  xfree(all_users);
  all_users = nullptr;
  max_users = 0;
  user_slot_marks.clear_all();
  next_cmd_giver = 0;
  num_user = 0;
  num_hidden = 0;
}
