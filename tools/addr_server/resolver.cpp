// resolver.cpp — lookups and the worker pool.  See resolver.h.
#include "resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace addr_server {

// Answers name and address lookups on worker threads. submit() queues a job; a worker in work()
// takes it, builds the reply with lookup_line() and stores it in done_, then writes a byte to
// wake_fd_, and take_results() collects what is stored. One mutex guards both queues and is
// released during the lookup, so neither caller waits for the resolver.
bool text_is_echoable(const std::string &text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (c <= ' ' || c == 0x7f) return false;
  return true;
}

namespace {

std::string name_of_address(const std::string &text) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  if (inet_pton(AF_INET, text.c_str(), &sin.sin_addr) != 1) return "0";
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes an address without a name fail; otherwise its digits would come back as the
  // name.
  if (getnameinfo(reinterpret_cast<sockaddr *>(&sin), sizeof sin, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
    return "0";
  std::string name(host);
  // A name from the network must not be able to break the reply line.
  return text_is_echoable(name) ? name : "0";
}

std::string address_of_name(const std::string &text) {
  addrinfo hints{};
  hints.ai_family = AF_INET;  // the driver speaks IPv4 only
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *res = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &res) != 0 || !res) return "0";
  std::string answer = "0";
  for (addrinfo *ai = res; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET) continue;
    char buf[INET_ADDRSTRLEN];
    const auto *sin = reinterpret_cast<const sockaddr_in *>(ai->ai_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf)) {
      answer = buf;
      break;
    }
  }
  freeaddrinfo(res);
  return answer;
}

}  // namespace

std::string lookup_line(int32_t kind, const std::string &text) {
  std::string answer = kind == 0 ? name_of_address(text) : address_of_name(text);
  return text + " " + answer + "\n";
}

resolver_pool::resolver_pool(int threads, int wake_fd) : wake_fd_(wake_fd) {
  // Started in the body, once the mutex, condition variable and queues exist, since a worker uses
  // them at once.
  for (int i = 0; i < threads; i++) workers_.emplace_back([this] { work(); });
}

void resolver_pool::submit(uint64_t client, int32_t kind, std::string text) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    jobs_.push_back(job{client, kind, std::move(text)});
  }
  cv_.notify_one();
}

void resolver_pool::take_results(std::vector<result> &out) {
  std::lock_guard<std::mutex> lock(mu_);
  // Results come in order of completion, which with several workers can differ from the order of
  // submission.
  for (result &r : done_) out.push_back(std::move(r));
  done_.clear();
}

void resolver_pool::work() {
  for (;;) {
    job j;
    {
      std::unique_lock<std::mutex> lock(mu_);
      // The predicate covers spurious wake-ups and jobs queued before this worker began to wait.
      cv_.wait(lock, [this] { return !jobs_.empty(); });
      j = std::move(jobs_.front());
      jobs_.pop_front();
    }
    std::string line = lookup_line(j.kind, j.text);
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Stored before the wake-up byte is written, so whoever that byte wakes finds the result.
      done_.push_back(result{j.client, std::move(line)});
    }
    // A full pipe already holds a wake-up; losing this byte is harmless.
    char b = 1;
    ssize_t w = write(wake_fd_, &b, 1);
    (void)w;
  }
}

}  // namespace addr_server
