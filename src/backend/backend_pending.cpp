// backend_pending.cpp — stand-ins for the modules that plug into the backend
// loop (comm_hooks.h) and for the interpreter and connection calls the loop
// makes (objects/pending_refs.h), while those modules are not linked in.
//
// Each is a weak definition that the owning module's own definition
// replaces at link time.  The loop's hooks do no work: without the modules
// there is nothing of theirs to serve.  The calls that would need a running
// interpreter or a connection end the driver if ever reached.
#include "backend/comm_hooks.h"
#include "backend/poller.h"
#include "driver/debug.h"
#include "driver/rc.h"
#include "objects/pending_refs.h"

#define PENDING __attribute__((weak))

// No connection module: the port is left unserved.  Its read interest goes,
// so that a pending connection (which waits in the backlog) does not make
// every wait return at once.
PENDING void new_user_handler(int port_slot) {
  if (port_slot >= 0 && port_slot < NUM_EXTERNAL_PORTS && external_port[port_slot].fd >= 0)
    backend_poller.modify(external_port[port_slot].fd, 0);
}
PENDING void make_user_selectmasks() {}
PENDING void serve_user(uint32_t, unsigned) {}
PENDING bool user_commands_waiting() { return false; }
PENDING int process_user_command() { return 0; }
PENDING int query_max_users() { return 0; }
PENDING void make_socket_selectmasks() {}
PENDING void serve_socket(uint32_t, unsigned) {}
PENDING void serve_address_server(unsigned) {}

PENDING void call_function(program_t *, int) {
  fatal("call_function: the interpreter is not linked in\n");
}
