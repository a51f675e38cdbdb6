// poller.cpp — the epoll-backed poller.  See poller.h for the contract.
#include "backend/poller.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "driver/xalloc.h"

namespace {

uint32_t kernel_mask(unsigned interest) {
  uint32_t m = 0;
  if (interest & POLL_READ) m |= EPOLLIN | EPOLLRDHUP;
  if (interest & POLL_WRITE) m |= EPOLLOUT;
  return m;  // EPOLLERR and EPOLLHUP are always reported
}

// Kernel events in the terms of select: an error or hang-up makes the
// descriptor readable (and writable, when write was asked for) so that the
// caller's next read or send meets the failure.
unsigned translate(uint32_t k, unsigned interest) {
  unsigned ev = 0;
  bool trouble = (k & (EPOLLERR | EPOLLHUP)) != 0;
  if ((interest & POLL_READ) && (trouble || (k & (EPOLLIN | EPOLLRDHUP | EPOLLPRI)))) ev |= POLL_READ;
  if ((interest & POLL_WRITE) && (trouble || (k & EPOLLOUT))) ev |= POLL_WRITE;
  if (k & EPOLLERR) ev |= POLL_ERROR;
  if (k & (EPOLLHUP | EPOLLRDHUP)) ev |= POLL_HANGUP;
  return ev;
}

// The epoll cookie carries the descriptor and its registration serial, so a
// stale kernel event for a reused number can be told apart.
uint64_t cookie(int fd, uint32_t serial) {
  return (static_cast<uint64_t>(serial) << 32) | static_cast<uint32_t>(fd);
}

bool tag_before(const poll_event &a, const poll_event &b) {
  if (a.tag.kind != b.tag.kind) return a.tag.kind < b.tag.kind;
  if (a.tag.index != b.tag.index) return a.tag.index < b.tag.index;
  return a.fd < b.fd;
}

}  // namespace

poller::~poller() {
  close();
}

int poller::open() {
  if (epfd_ >= 0) return 0;
  int fd = epoll_create1(EPOLL_CLOEXEC);
  if (fd < 0) return errno;
  epfd_ = fd;
  return 0;
}

void poller::close() {
  if (epfd_ >= 0) ::close(epfd_);
  epfd_ = -1;
  xfree(table_);
  xfree(kernel_events_);
  xfree(events_);
  table_ = nullptr;
  kernel_events_ = nullptr;
  events_ = nullptr;
  table_size_ = registered_ = in_kernel_ = capacity_ = nready_ = 0;
}

int poller::grow_table(int fd) {
  if (fd < table_size_) return 0;
  int n = table_size_ ? table_size_ : 64;
  while (n <= fd) {
    if (n > (1 << 29)) return EMFILE;  // descriptors never get this high
    n *= 2;
  }
  table_ = static_cast<entry *>(xrealloc(table_, sizeof(entry) * static_cast<size_t>(n)));
  std::memset(table_ + table_size_, 0, sizeof(entry) * static_cast<size_t>(n - table_size_));
  table_size_ = n;
  return 0;
}

// Brings the kernel set in line with `interest`: no interest means out of
// the set (see the header for why).
int poller::sync_kernel(int fd, entry &e, unsigned interest) {
  epoll_event kev{};
  kev.events = kernel_mask(interest);
  kev.data.u64 = cookie(fd, e.serial);
  if (interest == 0) {
    if (e.in_kernel) {
      // The descriptor may already be closed (the kernel then dropped it).
      if (epoll_ctl(epfd_, EPOLL_CTL_DEL, fd, &kev) < 0 && errno != ENOENT && errno != EBADF)
        return errno;
      e.in_kernel = false;
      in_kernel_--;
    }
    return 0;
  }
  if (e.in_kernel) {
    if (epoll_ctl(epfd_, EPOLL_CTL_MOD, fd, &kev) < 0) return errno;
    return 0;
  }
  if (epoll_ctl(epfd_, EPOLL_CTL_ADD, fd, &kev) < 0) return errno;
  e.in_kernel = true;
  in_kernel_++;
  return 0;
}

int poller::add(int fd, unsigned interest, poll_tag tag) {
  if (fd < 0) return EBADF;
  if (epfd_ < 0) return EBADF;
  if (int err = grow_table(fd)) return err;
  entry &e = table_[fd];
  if (e.serial != 0) return EEXIST;
  interest &= POLL_READ | POLL_WRITE;
  uint32_t serial = next_serial_++;
  if (next_serial_ == 0) next_serial_ = 1;  // 0 marks a free slot
  e = entry{serial, 0, false, tag};
  if (int err = sync_kernel(fd, e, interest)) {
    e = entry{};
    return err;
  }
  e.interest = interest;
  registered_++;
  return 0;
}

int poller::modify(int fd, unsigned interest) {
  if (!registered(fd)) return ENOENT;
  return modify(fd, interest, table_[fd].tag);
}

int poller::modify(int fd, unsigned interest, poll_tag tag) {
  if (!registered(fd)) return ENOENT;
  entry &e = table_[fd];
  e.tag = tag;
  interest &= POLL_READ | POLL_WRITE;
  if (interest == e.interest) return 0;
  if (int err = sync_kernel(fd, e, interest)) return err;
  e.interest = interest;
  return 0;
}

int poller::remove(int fd) {
  if (!registered(fd)) return ENOENT;
  entry &e = table_[fd];
  sync_kernel(fd, e, 0);  // a failure leaves nothing we could still serve
  if (e.in_kernel) in_kernel_--;
  e = entry{};
  registered_--;
  return 0;
}

bool poller::registered(int fd) const {
  return fd >= 0 && fd < table_size_ && table_[fd].serial != 0;
}

unsigned poller::interest(int fd) const {
  return registered(fd) ? table_[fd].interest : 0;
}

int poller::wait(int timeout_ms, const sigset_t *sigmask) {
  nready_ = 0;
  if (epfd_ < 0) return -EBADF;
  // Room for every descriptor in the set, so one wait reports all that are
  // ready and the sort below sees the whole pass.
  int want = std::max(in_kernel_, 64);
  if (want > capacity_) {
    int n = std::max(want, capacity_ * 2);
    kernel_events_ = xrealloc(kernel_events_, sizeof(epoll_event) * static_cast<size_t>(n));
    events_ = static_cast<poll_event *>(xrealloc(events_, sizeof(poll_event) * static_cast<size_t>(n)));
    capacity_ = n;
  }
  auto *kev = static_cast<epoll_event *>(kernel_events_);
  int n = epoll_pwait(epfd_, kev, capacity_, timeout_ms, sigmask);
  if (n < 0) return errno == EINTR ? 0 : -errno;
  int out = 0;
  for (int i = 0; i < n; i++) {
    int fd = static_cast<int>(static_cast<uint32_t>(kev[i].data.u64));
    uint32_t serial = static_cast<uint32_t>(kev[i].data.u64 >> 32);
    if (!registered(fd) || table_[fd].serial != serial) continue;
    const entry &e = table_[fd];
    unsigned ev = translate(kev[i].events, e.interest);
    if ((ev & (POLL_READ | POLL_WRITE)) == 0) continue;
    events_[out++] = poll_event{fd, ev, e.tag, serial};
  }
  std::sort(events_, events_ + out, tag_before);
  nready_ = out;
  return out;
}

unsigned poller::ready(const poll_event &ev) const {
  if (!registered(ev.fd)) return 0;
  const entry &e = table_[ev.fd];
  if (e.serial != ev.serial) return 0;
  unsigned io = ev.events & e.interest;
  if (io == 0) return 0;
  return io | (ev.events & (POLL_ERROR | POLL_HANGUP));
}
