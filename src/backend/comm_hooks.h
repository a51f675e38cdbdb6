// comm_hooks.h — where the connection, socket and address-server modules
// plug into the backend loop.
//
// The backend owns the one poller that every descriptor waits in
// (`backend_poller`) and the listening ports; it knows nothing of what is
// read or written.  Each module registers its descriptors in the poller with
// a tag of its kind (below) and the index it chooses (a connection slot, a
// socket slot), and implements the hooks of its kind.  The poller returns
// events sorted by tag, so one pass serves the listening ports, then the
// connections by slot, then the efun sockets, then the address server.
//
// Until a module is linked in, backend_pending.cpp supplies replaceable
// stand-ins that do no work: a listening port is left unserved (its read
// interest is dropped, so the wait does not spin while connections queue in
// the backlog), and there are no users, sockets or address server to serve.
//
// Hooks may raise error(); the backend's outermost error context catches
// what they do not.
#pragma once

#include <cstdint>

class poller;

// Poll tag kinds, in service order.  The tag index of a listening port is
// its slot in external_port (driver/rc.h).
enum : uint16_t {
  POLL_KIND_PORT = 0,
  POLL_KIND_USER = 1,
  POLL_KIND_SOCKET = 2,
  POLL_KIND_ADDR_SERVER = 3,
};

extern poller backend_poller;

// ---- the connection module ----

// Listening port `port_slot` is readable: accept one connection (or as
// many as it likes) and give it to the master.
void new_user_handler(int port_slot);
// Before the wait: set the interest of every connection (read unless it is
// closing or holds a complete command; write while output waits).
void make_user_selectmasks();
// Connection slot `slot` is ready (`events`: POLL_* bits from poller.h).
void serve_user(uint32_t slot, unsigned events);
// After make_user_selectmasks: true when some connection already holds a
// complete command, so that the wait only looks and the commands are not
// held up until the next heart beat.
bool user_commands_waiting();
// Takes and runs at most one command of one user; 1 when it ran one.
int process_user_command();
// Size of the connection table (the backend runs at most that many
// commands plus one in a pass).
int query_max_users();

// ---- the efun sockets ----

void make_socket_selectmasks();
void serve_socket(uint32_t slot, unsigned events);

// ---- the address server ----

void serve_address_server(unsigned events);
