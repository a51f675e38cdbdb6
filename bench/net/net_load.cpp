// net_load.cpp — a load generator for the demo world on 127.0.0.1.
//
//   net_load <port> <held> <active> <seconds> [rate] [driver pid]
//
// Opens <held> connections and leaves them at the login prompt (the cost of
// an idle connection), logs <active> of them in as players, and for
// <seconds> has each player send "i" (inventory, answered by an add_action)
// and wait for the prompt: as fast as the answers come when <rate> is 0,
// else <rate> commands per second per player.  Prints the connections held,
// the commands per second, the round-trip percentiles and, given the
// driver's pid, its resident memory before and after the connections.
// Bounded: every phase has a deadline.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double now_s() { return std::chrono::duration<double>(clock_type::now().time_since_epoch()).count(); }

enum state_t { CONNECTING, AT_LOGIN, LOGGING_IN, READY, WAITING, DEAD };

struct conn {
  int fd = -1;
  state_t state = CONNECTING;
  std::string in;
  double sent_at = 0;
  double next_send = 0;
};

long rss_kb(int pid) {
  if (pid <= 0) return -1;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", pid);
  FILE *f = std::fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
  std::fclose(f);
  return kb;
}

std::string name_of(int i) {
  std::string s = "bot";
  do {
    s += static_cast<char>('a' + i % 26);
    i /= 26;
  } while (i);
  return s;
}

void send_all(conn &c, const std::string &text) {
  if (::send(c.fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) c.state = DEAD;
}

// Reads what is there; false when the connection has ended.
bool drain(conn &c) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      c.in.append(buf, static_cast<size_t>(n));
      if (c.in.size() > (1u << 20)) c.in.erase(0, c.in.size() - 4096);
      continue;
    }
    if (n == 0) return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

bool take(std::string &in, const char *marker) {
  size_t p = in.find(marker);
  if (p == std::string::npos) return false;
  in.erase(0, p + std::strlen(marker));
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: net_load port held active seconds [rate] [driver pid]\n");
    return 2;
  }
  int port = std::atoi(argv[1]);
  int held = std::atoi(argv[2]);
  int active = std::min(std::atoi(argv[3]), held);
  double seconds = std::atof(argv[4]);
  double rate = argc > 5 ? std::atof(argv[5]) : 0;
  int pid = argc > 6 ? std::atoi(argv[6]) : 0;

  rlimit rl;
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);

  long rss_before = rss_kb(pid);
  int ep = epoll_create1(0);
  std::vector<conn> conns(static_cast<size_t>(held));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

  // Phase 1: connect everyone, in batches so the listen backlog keeps up.
  int at_login = 0;
  double deadline = now_s() + 120;
  epoll_event evs[1024];
  size_t next = 0;
  while (at_login < held && now_s() < deadline) {
    for (int k = 0; k < 200 && next < conns.size(); k++, next++) {
      conn &c = conns[next];
      c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (c.fd < 0) {
        c.state = DEAD;
        continue;
      }
      int one = 1;
      setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      connect(c.fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u32 = static_cast<uint32_t>(next);
      epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
    }
    int n = epoll_wait(ep, evs, 1024, 50);
    for (int i = 0; i < n; i++) {
      conn &c = conns[evs[i].data.u32];
      if (!drain(c)) c.state = DEAD;
      if (c.state == CONNECTING && take(c.in, "know you? ")) {
        c.state = AT_LOGIN;
        at_login++;
      }
    }
  }
  long rss_held = rss_kb(pid);
  int dead = 0;
  for (const conn &c : conns) dead += c.state == DEAD;
  std::printf("held %d of %d connections at the login prompt after %.1f s (%d failed)\n", at_login, held,
              now_s() - (deadline - 120), dead);
  if (rss_before > 0 && rss_held > 0 && at_login > 0)
    std::printf("driver memory: %ld kB before, %ld kB with them: %.1f kB per idle connection\n", rss_before,
                rss_held, static_cast<double>(rss_held - rss_before) / at_login);

  // Phase 2: log the active ones in.
  int ready = 0;
  int asked = 0;
  for (size_t i = 0; i < conns.size() && asked < active; i++) {
    if (conns[i].state != AT_LOGIN) continue;
    conns[i].state = LOGGING_IN;
    send_all(conns[i], name_of(static_cast<int>(i)) + "\r\n");
    asked++;
  }
  deadline = now_s() + 120;
  while (ready < asked && now_s() < deadline) {
    int n = epoll_wait(ep, evs, 1024, 50);
    for (int i = 0; i < n; i++) {
      conn &c = conns[evs[i].data.u32];
      if (!drain(c)) c.state = DEAD;
      if (c.state == LOGGING_IN && take(c.in, "\r\n> ")) {
        c.state = READY;
        ready++;
      }
    }
  }
  std::printf("%d players logged in\n", ready);
  // Let the arrival messages settle.
  double settle = now_s() + 1.0;
  while (now_s() < settle) {
    int n = epoll_wait(ep, evs, 1024, 50);
    for (int i = 0; i < n; i++) {
      conn &c = conns[evs[i].data.u32];
      if (!drain(c)) c.state = DEAD;
      c.in.clear();
    }
  }

  // Phase 3: commands.
  std::vector<double> rtts;
  rtts.reserve(1 << 20);
  double start = now_s();
  double end = start + seconds;
  for (size_t i = 0; i < conns.size(); i++) {
    conn &c = conns[i];
    if (c.state != READY) continue;
    c.next_send = rate > 0 ? start + (static_cast<double>(i % 1000) / 1000.0) / rate : start;
  }
  long done = 0;
  while (now_s() < end) {
    double t = now_s();
    for (conn &c : conns) {
      if (c.state == READY && c.next_send <= t) {
        c.sent_at = now_s();
        c.state = WAITING;
        send_all(c, "i\r\n");
      }
    }
    int n = epoll_wait(ep, evs, 1024, rate > 0 ? 1 : 10);
    for (int i = 0; i < n; i++) {
      conn &c = conns[evs[i].data.u32];
      if (!drain(c)) c.state = DEAD;
      while (c.state == WAITING && take(c.in, "carry nothing.\r\n> ")) {
        double got = now_s();
        rtts.push_back(got - c.sent_at);
        done++;
        c.state = READY;
        c.next_send = rate > 0 ? std::max(c.next_send + 1.0 / rate, got) : got;
      }
    }
  }
  double elapsed = now_s() - start;
  std::sort(rtts.begin(), rtts.end());
  auto pct = [&](double p) {
    return rtts.empty() ? 0.0 : rtts[std::min(rtts.size() - 1, static_cast<size_t>(p * rtts.size()))] * 1000;
  };
  std::printf("%ld commands in %.1f s: %.0f commands/s; round trip p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", done,
              elapsed, done / elapsed, pct(0.5), pct(0.99), rtts.empty() ? 0.0 : rtts.back() * 1000);
  for (conn &c : conns)
    if (c.fd >= 0) close(c.fd);
  return 0;
}
