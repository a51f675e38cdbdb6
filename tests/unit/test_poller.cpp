// The poller over socket pairs, and the socket helpers: readiness and
// service order, stale events after a close in the same pass, descriptors
// above 1024, listening and accepting, and the accept policy at EMFILE.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "backend/net.h"
#include "backend/poller.h"

namespace {

struct pair_fds {
  int a = -1, b = -1;
};

pair_fds make_pair() {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  return {sv[0], sv[1]};
}

void close_pair(pair_fds &p) {
  if (p.a >= 0) close(p.a);
  if (p.b >= 0) close(p.b);
  p.a = p.b = -1;
}

void poke(int fd) {
  ASSERT_EQ(write(fd, "x", 1), 1);
}

class PollerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(p.open(), 0); }
  void TearDown() override {
    p.close();
    for (auto &x : pairs) close_pair(x);
  }
  pair_fds &new_pair() {
    pairs.push_back(make_pair());
    return pairs.back();
  }
  poller p;
  std::deque<pair_fds> pairs;  // references stay valid as it grows
};

TEST_F(PollerTest, ReportsReadAndWriteReadinessWithTag) {
  pair_fds &x = new_pair();
  ASSERT_EQ(p.add(x.a, POLL_READ, poll_tag{1, 7}), 0);
  EXPECT_EQ(p.wait(0), 0);  // nothing to read yet

  poke(x.b);
  ASSERT_EQ(p.wait(1000), 1);
  const poll_event &ev = p.event(0);
  EXPECT_EQ(ev.fd, x.a);
  EXPECT_EQ(ev.tag.kind, 1);
  EXPECT_EQ(ev.tag.index, 7u);
  EXPECT_EQ(p.ready(ev) & (POLL_READ | POLL_WRITE), POLL_READ);

  // Level-triggered: still ready until read.
  EXPECT_EQ(p.wait(0), 1);
  char c;
  ASSERT_EQ(read(x.a, &c, 1), 1);
  EXPECT_EQ(p.wait(0), 0);

  // Write interest on an idle socket: writable at once.
  ASSERT_EQ(p.modify(x.a, POLL_READ | POLL_WRITE), 0);
  ASSERT_EQ(p.wait(0), 1);
  EXPECT_EQ(p.ready(p.event(0)), POLL_WRITE);
  EXPECT_EQ(p.interest(x.a), POLL_READ | POLL_WRITE);
}

TEST_F(PollerTest, RegistrationErrors) {
  pair_fds &x = new_pair();
  EXPECT_EQ(p.add(-1, POLL_READ, {}), EBADF);
  EXPECT_EQ(p.modify(x.a, POLL_READ), ENOENT);
  EXPECT_EQ(p.remove(x.a), ENOENT);
  ASSERT_EQ(p.add(x.a, POLL_READ, {}), 0);
  EXPECT_EQ(p.add(x.a, POLL_WRITE, {}), EEXIST);
  EXPECT_EQ(p.size(), 1);
  EXPECT_EQ(p.remove(x.a), 0);
  EXPECT_FALSE(p.registered(x.a));
  EXPECT_EQ(p.size(), 0);
  // A descriptor that is not open cannot be added, and leaves no trace.
  int dead = dup(x.a);
  close(dead);
  EXPECT_NE(p.add(dead, POLL_READ, {}), 0);
  EXPECT_FALSE(p.registered(dead));
}

TEST_F(PollerTest, EventsComeSortedByKindThenIndex) {
  // Registered in scrambled order; served as kind 0, then 1 by index, then 2.
  const poll_tag tags[] = {{2, 0}, {1, 5}, {0, 1}, {1, 2}, {0, 0}, {1, 9}};
  for (const poll_tag &t : tags) {
    pair_fds &x = new_pair();
    ASSERT_EQ(p.add(x.a, POLL_READ, t), 0);
    poke(x.b);
  }
  ASSERT_EQ(p.wait(1000), 6);
  const std::pair<int, unsigned> want[] = {{0, 0}, {0, 1}, {1, 2}, {1, 5}, {1, 9}, {2, 0}};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(p.event(i).tag.kind, want[i].first) << i;
    EXPECT_EQ(p.event(i).tag.index, want[i].second) << i;
  }
}

TEST_F(PollerTest, EventOfDescriptorClosedEarlierInThePassIsNotServed) {
  pair_fds &x = new_pair();
  pair_fds &y = new_pair();
  pair_fds &z = new_pair();
  ASSERT_EQ(p.add(x.a, POLL_READ, {0, 0}), 0);
  ASSERT_EQ(p.add(y.a, POLL_READ, {0, 1}), 0);
  ASSERT_EQ(p.add(z.a, POLL_READ | POLL_WRITE, {0, 2}), 0);
  poke(x.b);
  poke(y.b);
  poke(z.b);
  ASSERT_EQ(p.wait(1000), 3);
  int served = 0;
  for (int i = 0; i < p.count(); i++) {
    const poll_event &ev = p.event(i);
    unsigned r = p.ready(ev);
    if (!r) continue;
    served++;
    if (ev.fd == x.a) {
      // The first handler closes y, and closes z and opens a new descriptor
      // under z's number: neither stale event may be served.
      p.remove(y.a);
      close(y.a);
      y.a = -1;
      int zfd = z.a;
      p.remove(z.a);
      close(z.a);
      int again = dup2(x.b, zfd);  // the same number, a new descriptor
      ASSERT_EQ(again, zfd);
      z.a = again;
      ASSERT_EQ(p.add(again, POLL_READ | POLL_WRITE, {0, 2}), 0);
    }
  }
  EXPECT_EQ(served, 1);
}

TEST_F(PollerTest, DroppedInterestIsReCheckedAndHangupDoesNotSpin) {
  pair_fds &x = new_pair();
  ASSERT_EQ(p.add(x.a, POLL_READ | POLL_WRITE, {1, 0}), 0);
  poke(x.b);
  ASSERT_EQ(p.wait(1000), 1);
  const poll_event ev = p.event(0);
  EXPECT_EQ(p.ready(ev), POLL_READ | POLL_WRITE);
  // A read handler that holds the input back drops the read interest: the
  // rest of the pass sees only the write readiness.
  ASSERT_EQ(p.modify(x.a, POLL_WRITE), 0);
  EXPECT_EQ(p.ready(ev), POLL_WRITE);

  // No interest at all, and the peer hangs up: a wait must not return at
  // once over and over.
  ASSERT_EQ(p.modify(x.a, 0), 0);
  close(x.b);
  x.b = -1;
  EXPECT_EQ(p.wait(20), 0);
  EXPECT_TRUE(p.registered(x.a));
  // Interest back: the hang-up shows as readable, so the read finds the end.
  ASSERT_EQ(p.modify(x.a, POLL_READ), 0);
  ASSERT_EQ(p.wait(1000), 1);
  unsigned r = p.ready(p.event(0));
  EXPECT_TRUE(r & POLL_READ);
  EXPECT_TRUE(r & POLL_HANGUP);
}

TEST_F(PollerTest, ServesDescriptorsAbove1024) {
  long limit = raise_fd_limit();
  constexpr int kPairs = 700;  // 1400 descriptors, well past 1024
  if (limit < 2 * kPairs + 64) GTEST_SKIP() << "descriptor limit " << limit << " too low";
  for (int i = 0; i < kPairs; i++) {
    pair_fds &x = new_pair();
    ASSERT_GE(x.a, 0);
    ASSERT_EQ(p.add(x.a, POLL_READ, poll_tag{1, static_cast<uint32_t>(i)}), 0);
  }
  ASSERT_GT(pairs.back().a, 1024);
  // Wake the three highest and one low one.
  std::vector<int> woken = {3, kPairs - 3, kPairs - 2, kPairs - 1};
  for (int i : woken) poke(pairs[static_cast<size_t>(i)].b);
  ASSERT_EQ(p.wait(1000), 4);
  for (int k = 0; k < 4; k++) {
    const poll_event &ev = p.event(k);
    EXPECT_EQ(ev.tag.index, static_cast<uint32_t>(woken[static_cast<size_t>(k)]));
    EXPECT_EQ(ev.fd, pairs[static_cast<size_t>(woken[static_cast<size_t>(k)])].a);
    EXPECT_EQ(p.ready(ev), POLL_READ);
  }
}

volatile sig_atomic_t got_usr1 = 0;
void on_usr1(int) { got_usr1 = 1; }

TEST_F(PollerTest, SignalBlockedOutsideTheWaitStillEndsIt) {
  // The timer-flag pattern: the signal is blocked while the loop runs and
  // unblocked only inside the wait, so one that arrived just before the
  // wait cuts it short instead of being noticed a whole timeout later.
  struct sigaction sa {}, old_sa {};
  sa.sa_handler = on_usr1;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old_sa), 0);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &block, &old_mask), 0);
  got_usr1 = 0;
  raise(SIGUSR1);  // pending, not delivered
  EXPECT_EQ(got_usr1, 0);
  sigset_t during = old_mask;
  sigdelset(&during, SIGUSR1);
  pair_fds &x = new_pair();
  ASSERT_EQ(p.add(x.a, POLL_READ, {}), 0);
  EXPECT_EQ(p.wait(10000, &during), 0);
  EXPECT_EQ(got_usr1, 1);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGUSR1, &old_sa, nullptr);
}

// ---- socket helpers ----

int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin), 0) << std::strerror(errno);
  return fd;
}

TEST(Net, ListenAcceptAndBindFailure) {
  net_failure why;
  int port = 0;
  int lfd = net_listen_tcp(htonl(INADDR_LOOPBACK), 0, 128, &why, &port);
  ASSERT_GE(lfd, 0) << why.text;
  EXPECT_EQ(why.step, NET_OK);
  EXPECT_GT(port, 0);
  EXPECT_TRUE(fcntl(lfd, F_GETFL) & O_NONBLOCK);

  net_accepted none = net_accept(lfd);
  EXPECT_EQ(none.fd, -1);
  EXPECT_TRUE(none.err == EAGAIN || none.err == EWOULDBLOCK);
  EXPECT_FALSE(none.shed);

  int c = connect_to(port);
  net_accepted got = net_accept(lfd);
  ASSERT_GE(got.fd, 0) << std::strerror(got.err);
  EXPECT_EQ(got.peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_TRUE(fcntl(got.fd, F_GETFL) & O_NONBLOCK);
  EXPECT_TRUE(net_writable_now(got.fd));
  char dotted[16];
  EXPECT_STREQ(net_dotted(got.peer.sin_addr.s_addr, dotted), "127.0.0.1");
  close(got.fd);
  close(c);

  // The port is taken: the failed step and its message come back.
  int second = net_listen_tcp(htonl(INADDR_LOOPBACK), port, 128, &why);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(why.step, NET_BIND);
  EXPECT_EQ(why.err, EADDRINUSE);
  EXPECT_EQ(std::string(why.text), std::string("bind: ") + std::strerror(EADDRINUSE));
  close(lfd);
}

TEST(Net, OutOfDescriptorsShedsThePendingConnection) {
  net_failure why;
  int port = 0;
  int lfd = net_listen_tcp(htonl(INADDR_LOOPBACK), 0, 128, &why, &port);
  ASSERT_GE(lfd, 0) << why.text;
  ASSERT_EQ(net_reserve_spare_fd(), 0);
  int c = connect_to(port);

  // Lower the limit to just above what is open, then use up the rest.
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  int top = dup(0);
  close(top);
  rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(top) + 4;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (;;) {
    int fd = dup(0);
    if (fd < 0) break;
    filler.push_back(fd);
  }
  net_accepted r = net_accept(lfd);
  bool spare_back = net_have_spare_fd();
  // Still full, with nothing pending: accept() fails with EMFILE before it
  // looks at the queue, but that is no shortage of descriptors to report.
  net_accepted after = net_accept(lfd);
  bool spare_still = net_have_spare_fd();
  for (int fd : filler) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);

  EXPECT_EQ(r.fd, -1);
  EXPECT_EQ(r.err, EMFILE);
  EXPECT_TRUE(r.shed);
  EXPECT_TRUE(spare_back);
  // The client sees its connection end, and nothing is left pending.
  char b;
  EXPECT_LE(recv(c, &b, 1, 0), 0);
  EXPECT_EQ(after.fd, -1);
  EXPECT_TRUE(after.err == EAGAIN || after.err == EWOULDBLOCK) << std::strerror(after.err);
  EXPECT_FALSE(after.shed);
  EXPECT_TRUE(spare_still);
  close(c);
  close(lfd);
}

TEST(Net, RaiseFdLimitReachesTheHardLimit) {
  long now = raise_fd_limit();
  rlimit rl;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
  EXPECT_EQ(static_cast<rlim_t>(now), rl.rlim_cur);
  if (rl.rlim_max != RLIM_INFINITY) {
    EXPECT_EQ(rl.rlim_cur, rl.rlim_max);
  }
}

}  // namespace
