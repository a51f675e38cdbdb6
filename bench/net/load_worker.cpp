// load_worker.cpp — a thread's connections.  See load_worker.h.
#include "load_worker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <queue>
#include <utility>

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

constexpr int kEvents = 512;
// Input kept per connection; the world never sends more than this without
// a marker in it, so a longer buffer is only ever old text.
constexpr size_t kKeepInput = 1 << 16;

std::string name_of(int i) {
  std::string s = "bot";
  do {
    s += static_cast<char>('a' + i % 26);
    i /= 26;
  } while (i);
  return s;
}

// Removes everything up to and including the first `marker`; false when
// there is none.
bool take(std::string &in, const std::string &marker) {
  size_t p = in.find(marker);
  if (p == std::string::npos) return false;
  in.erase(0, p + marker.size());
  return true;
}

}  // namespace

load_worker::load_worker(const load_options &opt, int first, int count)
    : opt_(opt), first_(first), conns_(static_cast<size_t>(count)) {
  ep_ = epoll_create1(EPOLL_CLOEXEC);
  connecting_limit_ = std::max(1, opt.max_connecting / std::max(1, opt.threads));
  // The active ones are spread evenly over all connections (and so over
  // the threads and the driver's table).
  for (int i = 0; i < count; i++) {
    long k = first + i;
    conns_[static_cast<size_t>(i)].active = (k + 1) * opt.active / opt.held > k * opt.active / opt.held;
  }
  result_.rtt_us.reserve(opt.rate > 0 ? static_cast<size_t>(opt.rate * opt.seconds * count * 1.1) + 1024
                                      : size_t{1} << 20);
  if (opt.rate > 0) result_.lag_us.reserve(result_.rtt_us.capacity());
}

load_worker::~load_worker() {
  for (conn &c : conns_)
    if (c.fd >= 0) ::close(c.fd);
  if (ep_ >= 0) ::close(ep_);
}

bool load_worker::open_one(conn &c) {
  c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (c.fd < 0) {
    c.state = DEAD;
    return false;
  }
  int one = 1;
  setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(opt_.port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(c.fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0 && errno != EINPROGRESS) {
    kill(c);
    return false;
  }
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP;
  ev.data.u32 = static_cast<uint32_t>(&c - conns_.data());
  if (epoll_ctl(ep_, EPOLL_CTL_ADD, c.fd, &ev) < 0) {
    kill(c);
    return false;
  }
  c.state = CONNECTING;
  return true;
}

void load_worker::kill(conn &c) {
  if (c.fd >= 0) {
    epoll_ctl(ep_, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
  }
  c.fd = -1;
  c.state = DEAD;
  c.inflight = 0;
}

bool load_worker::drain(conn &c) {
  char buf[16384];
  for (;;) {
    ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      c.in.append(buf, static_cast<size_t>(n));
      if (c.in.size() > kKeepInput) c.in.erase(0, c.in.size() - kKeepInput / 2);
      if (static_cast<size_t>(n) < sizeof buf) return true;
      continue;
    }
    if (n == 0) return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

bool load_worker::send_line(conn &c, const std::string &line) {
  std::string text = line + "\r\n";
  ssize_t n = ::send(c.fd, text.data(), text.size(), MSG_NOSIGNAL);
  if (n == static_cast<ssize_t>(text.size())) return true;
  // A command line is a few bytes: a socket that cannot take them at once
  // is one the driver has stopped reading, which counts as lost.
  kill(c);
  return false;
}

int load_worker::wait_events(double until) {
  static thread_local epoll_event evs[kEvents];
  double left = until - now_s();
  if (left < 0) left = 0;
  timespec ts;
  ts.tv_sec = static_cast<time_t>(left);
  ts.tv_nsec = static_cast<long>((left - static_cast<double>(ts.tv_sec)) * 1e9);
  int n = epoll_pwait2(ep_, evs, kEvents, &ts, nullptr);
  if (n < 0) return 0;
  for (int i = 0; i < n; i++) {
    conn &c = conns_[evs[i].data.u32];
    if (c.state == DEAD || c.state == CLOSED) continue;
    if (!drain(c)) {
      kill(c);
      continue;
    }
    switch (c.state) {
      case CONNECTING:
        if (take(c.in, opt_.world.greeting)) {
          c.state = GREETED;
          c.greeted = true;
          result_.opened++;
        }
        break;
      case LOGGING_IN:
        if (take(c.in, opt_.world.login_done)) {
          c.state = READY;
          result_.logged_in++;
        }
        break;
      case READY:
        // Counted by run(), which knows the clock; elsewhere it is old
        // output (other users' arrivals and the like).
        break;
      default:
        c.in.clear();
        break;
    }
  }
  return n;
}

void load_worker::connect(double deadline) {
  size_t next = 0;
  int pending = 0;
  while (now_s() < deadline) {
    pending = 0;
    for (const conn &c : conns_) pending += c.state == CONNECTING;
    while (pending < connecting_limit_ && next < conns_.size()) {
      if (open_one(conns_[next])) pending++;
      next++;
    }
    if (pending == 0 && next == conns_.size()) break;
    wait_events(std::min(deadline, now_s() + 0.05));
  }
  for (conn &c : conns_) {
    if (c.state == CONNECTING || c.state == CLOSED) kill(c);
    if (c.state == DEAD) result_.connect_failed++;
  }
}

void load_worker::login(double deadline) {
  int asked = 0;
  for (size_t i = 0; i < conns_.size(); i++) {
    conn &c = conns_[i];
    if (c.state != GREETED || !c.active) continue;
    if (opt_.world.login.empty()) {
      c.state = READY;
      result_.logged_in++;
      continue;
    }
    std::string line = opt_.world.login;
    size_t at = line.find("%s");
    if (at != std::string::npos) line.replace(at, 2, name_of(first_ + static_cast<int>(i)));
    c.state = LOGGING_IN;
    if (send_line(c, line)) asked++;
  }
  if (asked == 0) return;
  while (now_s() < deadline) {
    int waiting = 0;
    for (const conn &c : conns_) waiting += c.state == LOGGING_IN;
    if (waiting == 0) break;
    wait_events(std::min(deadline, now_s() + 0.05));
  }
}

void load_worker::settle(double until) {
  while (now_s() < until) wait_events(until);
  for (conn &c : conns_) c.in.clear();
}

void load_worker::run(double start, double measure_from, double end) {
  using due = std::pair<double, uint32_t>;
  std::priority_queue<due, std::vector<due>, std::greater<due>> schedule;
  int actives = 0;
  for (const conn &c : conns_) actives += c.state == READY;
  if (actives == 0) return;

  auto send_command = [&](conn &c, double t) {
    if (c.inflight >= kMaxInFlight) {
      if (t >= measure_from) result_.overruns++;
      return;
    }
    if (!send_line(c, opt_.world.command)) return;
    c.sent[(c.head + c.inflight) % kMaxInFlight] = t;
    c.inflight++;
  };

  // Rate mode: each client's sends are spread evenly over the first
  // period, then come every 1/rate seconds whatever the replies do (so a
  // slow reply cannot hide the ones that would have queued behind it).
  // Closed loop: `depth` commands go out at once, and each reply sends
  // the next.
  double period = opt_.rate > 0 ? 1.0 / opt_.rate : 0;
  int k = 0;
  for (size_t i = 0; i < conns_.size(); i++) {
    conn &c = conns_[i];
    if (c.state != READY) continue;
    if (period > 0) {
      c.next_send = start + period * (static_cast<double>(k++) + 0.5) / actives;
      schedule.push({c.next_send, static_cast<uint32_t>(i)});
    } else {
      for (int d = 0; d < std::min(opt_.depth, kMaxInFlight); d++) send_command(c, now_s());
    }
  }

  static thread_local epoll_event evs[kEvents];
  for (;;) {
    double t = now_s();
    if (t >= end) break;
    while (!schedule.empty() && schedule.top().first <= t) {
      auto [when, i] = schedule.top();
      schedule.pop();
      conn &c = conns_[i];
      if (c.state != READY) continue;
      // The round trip runs from the send; how late the send was (a busy
      // client, a busy machine) is kept apart.  Sends never wait for
      // replies, so a slow reply cannot hide the ones behind it.
      double sent = now_s();
      send_command(c, sent);
      if (when >= measure_from) result_.lag_us.push_back(static_cast<float>((sent - when) * 1e6));
      c.next_send = when + period;
      schedule.push({c.next_send, i});
    }
    double until = end;
    if (!schedule.empty()) until = std::min(until, schedule.top().first);
    double left = std::max(0.0, until - now_s());
    timespec ts{static_cast<time_t>(left), static_cast<long>((left - std::floor(left)) * 1e9)};
    int n = epoll_pwait2(ep_, evs, kEvents, &ts, nullptr);
    if (n <= 0) continue;
    for (int e = 0; e < n; e++) {
      conn &c = conns_[evs[e].data.u32];
      if (c.state != READY) continue;
      if (!drain(c)) {
        kill(c);
        continue;
      }
      double got = now_s();
      while (c.inflight > 0 && take(c.in, opt_.world.reply)) {
        double sent = c.sent[c.head];
        c.head = (c.head + 1) % kMaxInFlight;
        c.inflight--;
        if (sent >= measure_from && got <= end) {
          result_.replies++;
          result_.rtt_us.push_back(static_cast<float>((got - sent) * 1e6));
        }
        if (period == 0) send_command(c, got);
      }
    }
  }
}

void load_worker::finish() {
  // Late replies and hang-ups: a connection the driver closed reads as
  // end of file here.
  double until = now_s() + 0.2;
  while (now_s() < until) wait_events(until);
  for (conn &c : conns_) {
    if (c.greeted && c.state == DEAD) result_.closed_by_driver++;
    if (c.fd >= 0) {
      ::close(c.fd);
      c.fd = -1;
      c.state = CLOSED;
    }
  }
}
