// load_worker.h — one thread's share of the load generator's connections.
//
// A worker owns its connections (their sockets and buffers) and one epoll
// instance; nothing is shared between workers, so the load generator scales
// with threads and a worker never waits on another.  The phases are called
// in order by the worker's own thread, each with a deadline it keeps:
//
//   connect()  opens the share and waits for every connection's greeting;
//   login()    sends the login line to the active ones and waits for the
//              reply that ends it (skipped when the world has none);
//   settle()   reads and drops whatever arrives for a while;
//   run()      sends commands and times the replies;
//   finish()   looks for connections the driver has closed, then closes all.
//
// Only 127.0.0.1 is ever connected to.  Nothing here throws; a failed
// socket call marks that connection dead and the phases go on without it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the world says and expects.  A marker is matched in the byte stream
// (telnet negotiation and all); a reply is one occurrence of `reply`.
struct world_script {
  std::string greeting;      // ends the greeting of a new connection
  std::string login;         // sent (with a name and CR LF) to log in; empty: none
  std::string login_done;    // ends the answer to the login line
  std::string command;       // sent with CR LF
  std::string reply;         // ends the answer to one command
};

struct load_options {
  int port = 4100;
  int held = 1000;           // connections opened and held
  int active = 1000;         // of them, the ones that send commands
  double seconds = 10;       // measured command time
  double warmup = 1;         // commands before the measurement starts
  double rate = 0;           // commands per second per client; 0: closed loop
  int depth = 1;             // closed loop: commands in flight per client
  int threads = 4;
  int max_connecting = 96;   // connects in flight over all threads
  world_script world;
};

struct worker_result {
  int opened = 0;            // connections that got their greeting
  int connect_failed = 0;    // refused, reset or not greeted in time
  int logged_in = 0;
  long replies = 0;          // replies counted in the measured time
  long overruns = 0;         // rate mode: sends skipped, too many in flight
  int closed_by_driver = 0;  // greeted, then lost (closed, reset, stalled)
  std::vector<float> rtt_us; // round trips of the measured replies
  std::vector<float> lag_us; // rate mode: how late each measured send went out
};

class load_worker {
 public:
  // Connections [first, first + count) of the whole set; `active` of the
  // whole set, spread evenly over it, send commands.
  load_worker(const load_options &opt, int first, int count);
  ~load_worker();
  load_worker(const load_worker &) = delete;
  load_worker &operator=(const load_worker &) = delete;

  void connect(double deadline);
  void login(double deadline);
  void settle(double until);
  // Commands from `start`; replies to commands sent from `measure_from`
  // until `end` are counted and timed.
  void run(double start, double measure_from, double end);
  void finish();

  const worker_result &result() const { return result_; }

 private:
  enum state_t { CLOSED, CONNECTING, GREETED, LOGGING_IN, READY, DEAD };
  struct conn {
    int fd = -1;
    state_t state = CLOSED;
    bool active = false;
    bool greeted = false;
    std::string in;
    // Send times of the commands in flight, oldest first (replies come
    // back in order).  A ring of kMaxInFlight.
    double sent[16];
    int head = 0;
    int inflight = 0;
    double next_send = 0;
  };
  static constexpr int kMaxInFlight = 16;

  bool open_one(conn &c);
  void kill(conn &c);
  // Reads what is waiting; false when the connection has ended.
  bool drain(conn &c);
  bool send_line(conn &c, const std::string &line);
  int wait_events(double until);

  const load_options &opt_;
  int first_;
  std::vector<conn> conns_;
  int ep_ = -1;
  int connecting_limit_;
  worker_result result_;
};

double now_s();
