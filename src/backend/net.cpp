// net.cpp — socket helpers.  See net.h for the contract and the descriptor
// policy.
#include "backend/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Opens listening TCP sockets, accepts connections from them and manages the descriptor limit,
// handing failures back as return values or in a net_failure. One descriptor on /dev/null is kept
// in spare_fd, shared by net_accept and the reserve and release functions; -1 means none is held.
// When descriptors run out, net_accept gives the spare up to take a pending connection and close
// it, then tries to reserve a new one.
int spare_fd = -1;

// The kernel's ceiling for a process (RLIMIT_NOFILE cannot exceed it even
// when the hard limit reads as unlimited).
rlim_t kernel_nr_open() {
  // Fallback, used when the proc file cannot be opened or does not hold a positive number.
  rlim_t n = 1048576;
  if (FILE *f = std::fopen("/proc/sys/fs/nr_open", "r")) {
    unsigned long v;
    if (std::fscanf(f, "%lu", &v) == 1 && v > 0) n = v;
    std::fclose(f);
  }
  return n;
}

int accept_once(int listen_fd, sockaddr_in *peer) {
  for (;;) {
    // Set again on each try, because accept4 writes the address length back into it.
    socklen_t len = sizeof(*peer);
    int fd = accept4(listen_fd, reinterpret_cast<sockaddr *>(peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace

const char *net_step_name(net_step step) {
  switch (step) {
    case NET_OK: return "ok";
    case NET_SOCKET: return "socket";
    case NET_SETSOCKOPT: return "setsockopt";
    case NET_BIND: return "bind";
    case NET_GETSOCKNAME: return "getsockname";
    case NET_NONBLOCK: return "set_socket_nonblocking 1";
    case NET_LISTEN: return "listen";
  }
  return "?";
}

void net_fail(net_failure *why, net_step step, int err) {
  if (!why) return;
  why->step = step;
  why->err = err;
  std::snprintf(why->text, sizeof why->text, "%s: %s", net_step_name(step), std::strerror(err));
}

// `addr` is stored unconverted, so it must be in network byte order, while `port` is in host
// order.
int net_listen_tcp(uint32_t addr, int port, int backlog, net_failure *why, int *bound_port) {
  if (why) {
    why->step = NET_OK;
    why->err = 0;
    why->text[0] = '\0';
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    net_fail(why, NET_SOCKET, errno);
    return -1;
  }
  net_step step = NET_OK;
  int err = 0;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = addr;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof sin;
  // The first failing step ends the chain. The net_set_ helpers return an errno value; the direct
  // calls return -1, so errno is copied at once, before close() below can change it. SO_REUSEADDR
  // has to be set before bind to affect it.
  if ((err = net_set_reuseaddr(fd)) != 0) {
    step = NET_SETSOCKOPT;
  } else if (bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) < 0) {
    step = NET_BIND;
    err = errno;
  } else if (getsockname(fd, reinterpret_cast<sockaddr *>(&sin), &len) < 0) {
    step = NET_GETSOCKNAME;
    err = errno;
  } else if ((err = net_set_nonblocking(fd)) != 0) {
    step = NET_NONBLOCK;
  } else if (listen(fd, backlog) < 0) {
    step = NET_LISTEN;
    err = errno;
  }
  if (step != NET_OK) {
    ::close(fd);
    net_fail(why, step, err);
    return -1;
  }
  // getsockname has refilled `sin`, so a request for port 0 yields the port the kernel picked.
  if (bound_port) *bound_port = ntohs(sin.sin_port);
  return fd;
}

net_accepted net_accept(int listen_fd) {
  net_accepted r{};
  r.fd = -1;
  if (spare_fd < 0) net_reserve_spare_fd();
  r.fd = accept_once(listen_fd, &r.peer);
  if (r.fd >= 0) return r;
  r.err = errno;
  if ((r.err == EMFILE || r.err == ENFILE) && spare_fd >= 0) {
    // Out of descriptors: use the spare one to take the pending connection
    // off the queue and close it, so the listener stops being readable.
    ::close(spare_fd);
    spare_fd = -1;
    sockaddr_in peer{};
    int fd = accept_once(listen_fd, &peer);
    if (fd >= 0) {
      ::close(fd);
      // `fd` stays -1 and `err` keeps EMFILE or ENFILE, so `shed` is what tells this case from a
      // plain failure.
      r.shed = true;
      r.peer = peer;
    } else {
      // accept() runs out of descriptors before it looks at the queue: with
      // one to spare it may find nothing pending (EAGAIN) after all.
      r.err = errno;
    }
    // A failure here is ignored: spare_fd stays -1 and the next net_accept tries again.
    net_reserve_spare_fd();
  }
  return r;
}

int net_set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  if (flags & O_NONBLOCK) return 0;
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  return 0;
}

int net_set_reuseaddr(int fd) {
  int one = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0) return errno;
  return 0;
}

bool net_writable_now(int fd) {
  pollfd p{fd, POLLOUT, 0};
  // The zero timeout makes this a pure look; an error or hangup without POLLOUT counts as not
  // writable.
  return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

long raise_fd_limit() {
  rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) < 0) return -1;
  rlim_t target = rl.rlim_max;
  if (target == RLIM_INFINITY) target = kernel_nr_open();
  // Only the soft limit moves: soft 1024 with hard 4096 becomes 4096. If setrlimit fails, the old
  // soft limit is returned.
  if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < target) {
    rlimit want{target, rl.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &want) == 0) rl.rlim_cur = target;
  }
  return rl.rlim_cur == RLIM_INFINITY ? static_cast<long>(kernel_nr_open()) : static_cast<long>(rl.rlim_cur);
}

int net_reserve_spare_fd() {
  if (spare_fd >= 0) return 0;
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  spare_fd = fd;
  return 0;
}

void net_release_spare_fd() {
  if (spare_fd >= 0) ::close(spare_fd);
  spare_fd = -1;
}

bool net_have_spare_fd() {
  return spare_fd >= 0;
}

char *net_dotted(uint32_t addr, char *buf) {
  in_addr a{};
  a.s_addr = addr;
  if (!inet_ntop(AF_INET, &a, buf, 16)) buf[0] = '\0';
  return buf;
}
