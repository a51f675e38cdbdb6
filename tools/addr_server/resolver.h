// resolver.h — blocking lookups on a small pool of worker threads.
//
// The resolver's calls can block for seconds; the main loop must keep
// serving the other drivers meanwhile.  Jobs go into a queue; a fixed pool
// of threads takes them, resolves, and puts the reply line into a result
// queue, then writes one byte to a wake-up pipe that the main loop polls.
// Only the main loop touches sockets, so a reply for a driver that has gone
// meanwhile is simply dropped by its client id.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace addr_server {

// The reply line for one lookup: "<text> <answer>\n", the answer "0" when
// nothing was found.  kind 0: `text` is a dotted IPv4 address, the answer
// its host name; kind 1: `text` is a host name, the answer its first IPv4
// address.  Blocks while the system resolver works.
std::string lookup_line(int32_t kind, const std::string &text);

// True when a text can be echoed in a reply line without breaking the line
// framing (no space, no control character, not empty).
bool text_is_echoable(const std::string &text);

struct result {
  uint64_t client;
  std::string line;
};

class resolver_pool {
 public:
  // Starts `threads` workers.  `wake_fd` is the write end of the main
  // loop's wake-up pipe (non-blocking).
  resolver_pool(int threads, int wake_fd);
  // Never destroyed while the process runs (the workers block forever).
  ~resolver_pool() = delete;

  void submit(uint64_t client, int32_t kind, std::string text);
  // Moves every finished result into `out`.
  void take_results(std::vector<result> &out);

 private:
  struct job {
    uint64_t client;
    int32_t kind;
    std::string text;
  };
  void work();

  int wake_fd_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<job> jobs_;
  std::vector<result> done_;
  std::vector<std::thread> workers_;
};

}  // namespace addr_server
