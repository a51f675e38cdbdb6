// velmor_addr_server — resolves host names and addresses for Velmor drivers.
//
//   velmor_addr_server [-b address] port
//
// Listens on `port` (0: any free port) at `address` (default 127.0.0.1),
// accepts any number of driver connections, and answers each lookup request
// with one line "<query> <answer>\n".  The line "velmor_addr_server:
// listening on <address> port <port>" goes to standard output once the port
// is open; diagnostics go to standard error.
//
// One thread runs the poll loop below and owns every socket; lookups run on
// the resolver pool (resolver.h), so a slow lookup for one driver never holds
// up the others.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "request_reader.h"
#include "resolver.h"

using namespace addr_server;

namespace {

constexpr int POOL_THREADS = 8;
// Back-pressure: a driver that has this many lookups in flight, or this much
// unsent output, is not read from until it catches up.
constexpr int MAX_IN_FLIGHT = 256;
constexpr size_t MAX_OUTPUT = 1 << 20;

struct client {
  int fd;
  std::string peer;
  request_reader reader;
  std::string out;
  int in_flight = 0;
};

std::map<uint64_t, client> clients;
uint64_t next_client_id = 1;
int spare_fd = -1;  // kept open so that EMFILE can be met by accept-and-close

void usage() {
  std::fprintf(stderr, "usage: velmor_addr_server [-b address] port\n");
  std::exit(2);
}

__attribute__((format(printf, 1, 2))) void log_msg(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::fprintf(stderr, "velmor_addr_server: ");
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  va_end(ap);
}

void drop_client(uint64_t id) {
  auto it = clients.find(id);
  if (it == clients.end()) return;
  close(it->second.fd);
  clients.erase(it);
}

void accept_clients(int lfd) {
  for (;;) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(lfd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if ((errno == EMFILE || errno == ENFILE) && spare_fd >= 0) {
        // Out of descriptors: take the pending connection off the queue and
        // close it, rather than leave the listener readable forever.
        close(spare_fd);
        int shed = accept(lfd, nullptr, nullptr);
        if (shed >= 0) close(shed);
        spare_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        log_msg("out of descriptors, connection refused");
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) log_msg("accept: %s", std::strerror(errno));
      return;
    }
    char addr[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, addr, sizeof addr);
    client c;
    c.fd = fd;
    c.peer = std::string(addr) + ":" + std::to_string(ntohs(peer.sin_port));
    clients.emplace(next_client_id++, std::move(c));
  }
}

// Reads what the driver sent and queues its lookups.  False: close it.
bool read_client(uint64_t id, client &c, resolver_pool &pool) {
  char buf[4096];
  ssize_t n = read(c.fd, buf, sizeof buf);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
    log_msg("read from %s: %s", c.peer.c_str(), std::strerror(errno));
    return false;
  }
  if (n == 0) return false;
  std::vector<request> reqs;
  std::string why;
  int skipped_before = c.reader.skipped;
  if (!c.reader.feed(buf, static_cast<size_t>(n), reqs, why)) {
    log_msg("closing %s: %s", c.peer.c_str(), why.c_str());
    return false;
  }
  if (c.reader.skipped != skipped_before)
    log_msg("%s: ignored a message of type %d", c.peer.c_str(), static_cast<int>(c.reader.skipped_type));
  for (request &r : reqs) {
    if (!text_is_echoable(r.text)) {
      // A space or a line end in the text would forge the framing of the
      // reply line; there is no honest answer to give, so give none.
      log_msg("%s: ignored a lookup whose text cannot be echoed", c.peer.c_str());
      continue;
    }
    c.in_flight++;
    pool.submit(id, r.kind, std::move(r.text));
  }
  return true;
}

// Sends waiting output.  False: close it.
bool write_client(client &c) {
  while (!c.out.empty()) {
    ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == EINTR) continue;
      log_msg("write to %s: %s", c.peer.c_str(), std::strerror(errno));
      return false;
    }
    c.out.erase(0, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  std::string bind_text = "127.0.0.1";
  int opt;
  while ((opt = getopt(argc, argv, "b:")) != -1) {
    if (opt == 'b') bind_text = optarg;
    else usage();
  }
  if (optind != argc - 1) usage();
  char *end;
  errno = 0;
  long port = std::strtol(argv[optind], &end, 10);
  if (errno || *end || end == argv[optind] || port < 0 || port > 65535) usage();
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, bind_text.c_str(), &sin.sin_addr) != 1) {
    std::fprintf(stderr, "velmor_addr_server: not an IPv4 address: %s\n", bind_text.c_str());
    return 2;
  }

  std::signal(SIGPIPE, SIG_IGN);
  int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int one = 1;
  if (lfd < 0 || setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0 ||
      bind(lfd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) < 0 || listen(lfd, 64) < 0) {
    std::fprintf(stderr, "velmor_addr_server: cannot listen on %s port %ld: %s\n", bind_text.c_str(), port,
                 std::strerror(errno));
    return 1;
  }
  socklen_t slen = sizeof sin;
  getsockname(lfd, reinterpret_cast<sockaddr *>(&sin), &slen);
  spare_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);

  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) < 0) {
    std::perror("velmor_addr_server: pipe");
    return 1;
  }
  auto *pool = new resolver_pool(POOL_THREADS, wake[1]);  // lives as long as the process

  std::printf("velmor_addr_server: listening on %s port %d\n", bind_text.c_str(), ntohs(sin.sin_port));
  std::fflush(stdout);

  std::vector<pollfd> fds;
  std::vector<uint64_t> ids;
  std::vector<result> results;
  for (;;) {
    fds.clear();
    ids.clear();
    fds.push_back(pollfd{lfd, POLLIN, 0});
    fds.push_back(pollfd{wake[0], POLLIN, 0});
    for (auto &[id, c] : clients) {
      short ev = 0;
      if (c.in_flight < MAX_IN_FLIGHT && c.out.size() < MAX_OUTPUT) ev |= POLLIN;
      if (!c.out.empty()) ev |= POLLOUT;
      fds.push_back(pollfd{c.fd, ev, 0});
      ids.push_back(id);
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("velmor_addr_server: poll");
      return 1;
    }
    if (fds[1].revents) {
      char drain[256];
      while (read(wake[0], drain, sizeof drain) > 0) {
      }
      results.clear();
      pool->take_results(results);
      for (result &r : results) {
        auto it = clients.find(r.client);
        if (it == clients.end()) continue;  // the driver went away meanwhile
        it->second.in_flight--;
        it->second.out += r.line;
      }
    }
    for (size_t i = 2; i < fds.size(); i++) {
      auto it = clients.find(ids[i - 2]);
      if (it == clients.end()) continue;
      client &c = it->second;
      bool keep = true;
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) keep = read_client(it->first, c, *pool);
      if (keep) keep = write_client(c);  // also sends replies gathered above
      if (!keep) drop_client(it->first);
    }
    if (fds[0].revents & POLLIN) accept_clients(lfd);
  }
}
