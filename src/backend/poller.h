// poller.h — waiting for descriptors to become ready (epoll underneath).
//
// Owns: one epoll instance and a table, indexed by descriptor, of what each
// registered descriptor wants (read and/or write) and the caller's opaque tag
// for it.  Knows nothing of users, objects or sockets: a tag is a small kind
// plus an index that the caller chooses, and the poller only sorts by it.
//
// Why not select: a select set holds FD_SETSIZE (1024) bits, and setting a bit
// for a higher descriptor writes past the set, corrupting whatever lies next
// to it.  epoll has no such ceiling, so descriptors above 1024 are served like
// any other.
//
// One pass of a loop looks like this:
//
//   int n = p.wait(timeout_ms);
//   for (int i = 0; i < n; i++) {
//     const poll_event &ev = p.event(i);
//     if (p.ready(ev) & POLL_READ)  serve_read(ev.tag);
//     if (p.ready(ev) & POLL_WRITE) serve_write(ev.tag);   // ask again!
//   }
//
// Events come back sorted by tag (kind, then index, then descriptor), so a
// caller that numbers its kinds in service order (listening ports, then users
// by slot, then sockets, then the address server) serves them in that order.
// ready() re-checks the registration after every callback: an earlier handler
// in the same pass may have removed (closed) a descriptor, dropped an
// interest, or closed it and had the same number reused for a new
// registration; in each case the stale event reports nothing.
//
// Readiness is level-triggered, as select was: a descriptor stays ready until
// the caller reads, writes or drops the interest.  An error or hang-up is
// reported as readable (and writable, with write interest), so the next
// read() or send() shows the failure, again as select did.  A descriptor with
// no interest at all is kept in the table but taken out of the kernel set, so
// a peer that hangs up on a connection whose input is on hold cannot make
// every wait return at once.
//
// Contract: remove() a descriptor before closing it.  Nothing here raises
// error(); failures come back as errno values.  Memory comes from xalloc.
#pragma once

#include <csignal>
#include <cstdint>

// Interest and event bits.
constexpr unsigned POLL_READ = 0x1;
constexpr unsigned POLL_WRITE = 0x2;
// Reported in addition to POLL_READ / POLL_WRITE; never an interest.
constexpr unsigned POLL_ERROR = 0x4;   // error pending on the descriptor
constexpr unsigned POLL_HANGUP = 0x8;  // the peer closed (or both directions)

// The caller's name for a descriptor.  Events are sorted by (kind, index).
struct poll_tag {
  uint16_t kind;
  uint32_t index;
};

struct poll_event {
  int fd;
  unsigned events;  // POLL_* bits, already limited to the interest at wait time
  poll_tag tag;
  uint32_t serial;  // the registration this event belongs to (see ready())
};

class poller {
 public:
  poller() = default;
  ~poller();
  poller(const poller &) = delete;
  poller &operator=(const poller &) = delete;

  // Creates the epoll instance (close-on-exec).  0 or an errno value.
  int open();
  // Closes the instance and forgets every registration (the descriptors
  // themselves stay open).  Safe to call twice.
  void close();
  bool is_open() const { return epfd_ >= 0; }

  // Registers `fd` with `interest` (POLL_READ | POLL_WRITE, possibly 0).
  // EEXIST if it is registered already; EBADF for a negative descriptor.
  int add(int fd, unsigned interest, poll_tag tag);
  // Changes the interest (and, in the second form, the tag).  A call that
  // changes nothing makes no system call, so a loop may set every interest
  // on every pass.  ENOENT if `fd` is not registered.
  int modify(int fd, unsigned interest);
  int modify(int fd, unsigned interest, poll_tag tag);
  // Forgets `fd`.  Events already collected for it report nothing from
  // ready().  ENOENT if it was not registered.  Works whether or not the
  // descriptor is still open.
  int remove(int fd);

  bool registered(int fd) const;
  // The current interest of `fd`, 0 when not registered.
  unsigned interest(int fd) const;
  // Number of registered descriptors.
  int size() const { return registered_; }

  // Waits up to `timeout_ms` milliseconds (0: only look; negative: without
  // limit) for registered descriptors to become ready.  With `sigmask`, the
  // wait runs under that signal mask (epoll_pwait), which lets a caller keep
  // a timer signal blocked except while waiting, so that a signal arriving
  // just before the wait still cuts it short.  Returns the number of events
  // (0 on timeout or when a signal interrupted the wait) or -errno.  The
  // events stay valid until the next wait.
  int wait(int timeout_ms, const sigset_t *sigmask = nullptr);
  int count() const { return nready_; }
  const poll_event &event(int i) const { return events_[i]; }

  // The part of `ev.events` that may still be served now: 0 when its
  // registration has gone (removed, or removed and the number registered
  // again), otherwise the events limited to the present interest (the
  // POLL_ERROR / POLL_HANGUP bits pass when any interest is left).
  unsigned ready(const poll_event &ev) const;

 private:
  struct entry {
    uint32_t serial;     // 0: free slot
    unsigned interest;
    bool in_kernel;      // part of the epoll set (interest != 0)
    poll_tag tag;
  };

  int sync_kernel(int fd, entry &e, unsigned interest);
  int grow_table(int fd);

  int epfd_ = -1;
  entry *table_ = nullptr;     // indexed by descriptor
  int table_size_ = 0;
  int registered_ = 0;
  int in_kernel_ = 0;
  uint32_t next_serial_ = 1;
  void *kernel_events_ = nullptr;  // struct epoll_event[capacity_]
  poll_event *events_ = nullptr;   // [capacity_]
  int capacity_ = 0;
  int nready_ = 0;
};
