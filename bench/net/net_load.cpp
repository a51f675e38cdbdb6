// net_load.cpp — a load generator for a driver serving a world on
// 127.0.0.1 (bench/net/README.md says how to run it; bench/net/run runs
// the whole set).
//
//   net_load [-p port] [-n held] [-a active] [-t seconds] [-w warmup]
//            [-r rate] [-d depth] [-j threads] [-P driver pid] [-W world]
//
// Opens `held` connections and waits for each one's greeting, so they are
// all held by the driver at once; with the driver's pid it reports the
// driver's resident memory before and with them.  Then `active` of them
// (logged in first if the world asks for a name) send commands for
// `warmup` + `seconds`: in a closed loop with `depth` commands in flight
// each (rate 0), or open loop at `rate` commands per second each.  It
// reports the replies per second and the round-trip percentiles of the
// measured part, and how many of the held connections the driver closed.
//
// Bounded: at most 60,000 connections, 600 measured seconds, and every
// phase has a deadline; an alarm ends the process if a phase ever hangs.
// The exit status is 0 when every connection was opened, logged in and
// kept, 1 otherwise, 2 for bad arguments.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "load_worker.h"

namespace {

constexpr double kConnectTime = 120;
constexpr double kLoginTime = 120;
constexpr double kSettleTime = 1;

// The two worlds it knows: the benchmark's own (bench/net/world) and the
// demo world (mudlib/), whose login asks for a name.
bool pick_world(const char *name, world_script *w) {
  if (std::strcmp(name, "bench") == 0) {
    *w = world_script{"ready\r\n", "", "", "ping", "pong\r\n> "};
    return true;
  }
  if (std::strcmp(name, "demo") == 0) {
    *w = world_script{"know you? ", "%s", "\r\n> ", "i", "carry nothing.\r\n> "};
    return true;
  }
  return false;
}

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

// Room for `wanted` descriptors (plus a few of our own), raising the soft
// limit as far as the hard one allows.  False when that is not enough.
bool raise_fd_limit(int wanted) {
  rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return false;
  rlim_t need = static_cast<rlim_t>(wanted) + 64;
  if (rl.rlim_cur < need) {
    rl.rlim_cur = std::min(rl.rlim_max, need);
    setrlimit(RLIMIT_NOFILE, &rl);
    getrlimit(RLIMIT_NOFILE, &rl);
  }
  if (rl.rlim_cur >= need) return true;
  std::fprintf(stderr, "net_load: %d connections need %lu descriptors; the limit is %lu (hard %lu)\n", wanted,
               static_cast<unsigned long>(need), static_cast<unsigned long>(rl.rlim_cur),
               static_cast<unsigned long>(rl.rlim_max));
  return false;
}

void usage() {
  std::fprintf(stderr,
               "usage: net_load [-p port] [-n held] [-a active] [-t seconds] [-w warmup] [-r rate]\n"
               "                [-d depth] [-j threads] [-P driver pid] [-W bench|demo]\n");
}

// A barrier that sleeps while it waits (std::barrier may spin, which would
// take a core from the workers or the driver for the whole run).
class phase_barrier {
 public:
  explicit phase_barrier(int parties) : parties_(parties) {}
  void arrive_and_wait() {
    std::unique_lock<std::mutex> lock(m_);
    long phase = phase_;
    if (++arrived_ == parties_) {
      arrived_ = 0;
      phase_++;
      cv_.notify_all();
      return;
    }
    cv_.wait(lock, [&] { return phase_ != phase; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int parties_;
  int arrived_ = 0;
  long phase_ = 0;
};

float percentile(const std::vector<float> &sorted, double p) {
  if (sorted.empty()) return 0;
  size_t i = static_cast<size_t>(p * static_cast<double>(sorted.size()));
  return sorted[std::min(sorted.size() - 1, i)];
}

}  // namespace

int main(int argc, char **argv) {
  load_options opt;
  pick_world("bench", &opt.world);
  int pid = 0;
  bool active_given = false;
  int c;
  while ((c = getopt(argc, argv, "p:n:a:t:w:r:d:j:P:W:")) != -1) {
    switch (c) {
      case 'p': opt.port = std::atoi(optarg); break;
      case 'n': opt.held = std::atoi(optarg); break;
      case 'a': opt.active = std::atoi(optarg); active_given = true; break;
      case 't': opt.seconds = std::atof(optarg); break;
      case 'w': opt.warmup = std::atof(optarg); break;
      case 'r': opt.rate = std::atof(optarg); break;
      case 'd': opt.depth = std::atoi(optarg); break;
      case 'j': opt.threads = std::atoi(optarg); break;
      case 'P': pid = std::atoi(optarg); break;
      case 'W':
        if (!pick_world(optarg, &opt.world)) {
          usage();
          return 2;
        }
        break;
      default: usage(); return 2;
    }
  }
  if (!active_given) opt.active = opt.held;
  if (opt.port <= 0 || opt.port > 65535 || opt.held < 1 || opt.held > 60000 || opt.active < 0 ||
      opt.seconds < 0 || opt.seconds > 600 || opt.warmup < 0 || opt.warmup > 60 || opt.rate < 0 ||
      opt.rate > 10000 || opt.depth < 1 || opt.depth > 16 || opt.threads < 1 || opt.threads > 64) {
    usage();
    return 2;
  }
  opt.active = std::min(opt.active, opt.held);
  opt.threads = std::min(opt.threads, opt.held);
  if (!raise_fd_limit(opt.held + opt.threads)) return 1;
  // The backstop: every phase keeps its own deadline well inside this.
  alarm(static_cast<unsigned>(kConnectTime + kLoginTime + opt.warmup + opt.seconds + 120));

  std::vector<load_worker *> workers;
  for (int t = 0; t < opt.threads; t++) {
    int first = static_cast<int>(static_cast<long>(opt.held) * t / opt.threads);
    int last = static_cast<int>(static_cast<long>(opt.held) * (t + 1) / opt.threads);
    workers.push_back(new load_worker(opt, first, last - first));
  }

  long rss_before = rss_kb(pid);
  // Phase times are set by the main thread between barriers, so all
  // workers share one clock.
  double t_connect = now_s(), t_login = 0, t_settle = 0, t_start = 0, t_measure = 0, t_end = 0;
  phase_barrier sync(opt.threads + 1);
  std::vector<std::thread> threads;
  for (load_worker *w : workers) {
    threads.emplace_back([&, w] {
      // Sends are due to the microsecond; the default timer slack (50 us)
      // would make every wait late by that much.
      prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
      w->connect(t_connect + kConnectTime);
      sync.arrive_and_wait();  // held: the main thread reads the memory
      sync.arrive_and_wait();
      w->login(t_login + kLoginTime);
      sync.arrive_and_wait();
      w->settle(t_settle);
      sync.arrive_and_wait();
      w->run(t_start, t_measure, t_end);
      sync.arrive_and_wait();
      w->finish();
    });
  }

  sync.arrive_and_wait();
  double connect_time = now_s() - t_connect;
  int opened = 0, failed = 0;
  for (load_worker *w : workers) {
    opened += w->result().opened;
    failed += w->result().connect_failed;
  }
  // Let the driver finish what the last connections started.
  usleep(static_cast<useconds_t>(kSettleTime * 1e6));
  long rss_held = rss_kb(pid);
  std::printf("connections: %d of %d held at once (%d failed), opened in %.1f s\n", opened, opt.held, failed,
              connect_time);
  if (rss_before > 0 && rss_held > 0 && opened > 0)
    std::printf("driver memory: %ld kB before, %ld kB holding them: %.1f kB per idle connection\n", rss_before,
                rss_held, static_cast<double>(rss_held - rss_before) / opened);
  std::fflush(stdout);

  t_login = now_s();
  sync.arrive_and_wait();
  sync.arrive_and_wait();
  int logged_in = 0;
  for (load_worker *w : workers) logged_in += w->result().logged_in;
  if (opt.active > 0) std::printf("active: %d of %d ready to send commands\n", logged_in, opt.active);

  bool measure = logged_in > 0 && opt.seconds > 0;
  t_settle = now_s() + (measure && !opt.world.login.empty() ? kSettleTime : 0);
  t_start = t_settle + 0.01;
  t_measure = t_start + opt.warmup;
  t_end = measure ? t_measure + opt.seconds : t_start;
  sync.arrive_and_wait();  // settle and run
  sync.arrive_and_wait();  // finish
  for (std::thread &t : threads) t.join();

  long replies = 0, overruns = 0;
  int lost = 0;
  std::vector<float> rtt, lag;
  for (load_worker *w : workers) {
    const worker_result &r = w->result();
    replies += r.replies;
    overruns += r.overruns;
    lost += r.closed_by_driver;
    rtt.insert(rtt.end(), r.rtt_us.begin(), r.rtt_us.end());
    lag.insert(lag.end(), r.lag_us.begin(), r.lag_us.end());
  }
  if (measure) {
    std::sort(rtt.begin(), rtt.end());
    if (opt.rate > 0)
      std::printf("open loop, %d clients at %.0f commands/s each:\n", logged_in, opt.rate);
    else
      std::printf("closed loop, %d clients, %d in flight each:\n", logged_in, opt.depth);
    std::printf("  %ld replies in %.1f s: %.0f commands/s\n", replies, opt.seconds,
                static_cast<double>(replies) / opt.seconds);
    std::printf("  round trip ms: p50 %.3f  p90 %.3f  p99 %.3f  p99.9 %.3f  max %.3f\n", percentile(rtt, 0.5) / 1e3,
                percentile(rtt, 0.9) / 1e3, percentile(rtt, 0.99) / 1e3, percentile(rtt, 0.999) / 1e3,
                rtt.empty() ? 0.0 : rtt.back() / 1e3);
    if (opt.rate > 0) {
      std::sort(lag.begin(), lag.end());
      std::printf("  client's lateness in sending (not in the round trip): p50 %.3f  p99 %.3f  max %.3f\n",
                  percentile(lag, 0.5) / 1e3, percentile(lag, 0.99) / 1e3, lag.empty() ? 0.0 : lag.back() / 1e3);
    }
    if (overruns) std::printf("  %ld sends skipped: %d commands already in flight\n", overruns, 16);
  }
  std::printf("connections lost during the run: %d\n", lost);
  for (load_worker *w : workers) delete w;
  return opened == opt.held && logged_in == opt.active && lost == 0 ? 0 : 1;
}
