// net.h — socket helpers for the listening ports, the connections and the
// efun sockets.
//
// Owns: the process's spare descriptor (below).  Knows no clients, objects or
// buffers: each helper does one socket job and reports a failure as an errno
// value, or as a text written into a buffer the caller passes in, so that the
// caller decides what to log and whether to exit.  Nothing here raises
// error() or allocates.
//
// Descriptor policy.  At start-up the driver raises its soft descriptor limit
// to the hard limit (raise_fd_limit), since every player and every efun
// socket costs one.  When the limit is reached anyway, accept() fails with
// EMFILE (or ENFILE, system-wide) and leaves the connection pending; the
// listening socket stays readable and a level-triggered loop would spin on it
// without ever making progress.  So the driver keeps one spare descriptor
// open (on /dev/null): on EMFILE/ENFILE, net_accept() closes the spare,
// accepts the pending connection, closes it at once (the client sees the
// connection end rather than hang) and opens the spare again.  The shed
// connection is reported to the caller, which logs it.  Should even the
// spare be gone (it is reopened on every accept while missing), accept()
// keeps failing and the listener stays readable; a caller that sees EMFILE
// or ENFILE without `shed` should leave the listener out of the next wait or
// two rather than retry at once.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

// The steps of opening a listening port, for callers that map a failed step
// to their own message and exit status.
enum net_step {
  NET_OK = 0,
  NET_SOCKET,
  NET_SETSOCKOPT,
  NET_BIND,
  NET_GETSOCKNAME,
  NET_NONBLOCK,
  NET_LISTEN,
};

// The name of a step as the driver's messages spell it: "socket",
// "setsockopt", "bind", "getsockname", "set_socket_nonblocking 1", "listen".
const char *net_step_name(net_step step);

struct net_failure {
  net_step step;  // NET_OK when nothing failed
  int err;        // errno of the failed call
  char text[160]; // "<step name>: <system message>", as perror would print
};

// Opens a TCP listening socket on `addr` (network byte order; INADDR_ANY for
// all local addresses) at `port` (0: any port): address reuse on,
// non-blocking, close-on-exec, listening with `backlog`.  Returns the
// descriptor, or -1 with `*why` filled in (the half-made socket is closed).
// `bound_port`, when given, receives the port actually bound.
int net_listen_tcp(uint32_t addr, int port, int backlog, net_failure *why, int *bound_port = nullptr);

// Fills `why` for a failed `step` with errno value `err`.
void net_fail(net_failure *why, net_step step, int err);

struct net_accepted {
  int fd;        // the new connection (non-blocking, close-on-exec), or -1
  int err;       // when fd is -1: errno (EAGAIN/EWOULDBLOCK: nothing pending)
  bool shed;     // when fd is -1: a pending connection was accepted and closed
                 // because the descriptor limit was reached (err EMFILE/ENFILE)
  sockaddr_in peer;
};

// Accepts one pending connection on a listening socket, with the EMFILE
// policy above.  Interrupted calls are retried.
net_accepted net_accept(int listen_fd);

// Sets O_NONBLOCK.  0 or an errno value.
int net_set_nonblocking(int fd);
// Turns address reuse on.  0 or an errno value.
int net_set_reuseaddr(int fd);
// True when a send on `fd` would not block right now (a zero-timeout poll;
// poll, unlike select, takes any descriptor number).
bool net_writable_now(int fd);

// Raises the soft limit on open descriptors to the hard limit (capped at the
// kernel's per-process maximum when the hard limit is unlimited).  Returns
// the soft limit in force afterwards, or -1 with errno set when it could not
// even be read.  A failed raise leaves the old limit and returns it.
long raise_fd_limit();

// Opens the spare descriptor if it is not open.  0 or an errno value.
// net_accept() also reopens it on its own whenever it finds it missing.
int net_reserve_spare_fd();
// Closes the spare descriptor (shutdown, tests).
void net_release_spare_fd();
bool net_have_spare_fd();

// The dotted text of an IPv4 address (network byte order) into `buf`, which
// holds at least 16 characters.  Returns `buf`.
char *net_dotted(uint32_t addr, char *buf);
