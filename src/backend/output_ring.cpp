// output_ring.cpp — queuing and sending a connection's output.
#include "backend/output_ring.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "backend/slot_marks.h"
#include "driver/debug.h"
#include "driver/xalloc.h"
#include "values/arith.h"

int inet_packets = 0;
int inet_volume = 0;
int add_message_calls = 0;

namespace {

class real_socket_writer final : public output_writer {
 public:
  long send(int fd, const unsigned char *bytes, size_t len, bool urgent) override {
    return ::send(fd, bytes, len, urgent ? MSG_OOB : 0);
  }
};

real_socket_writer the_socket_writer;

bool not_now(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

void put_byte(interactive_t *ip, unsigned char c) {
  // An empty ring has been given back (its positions are wherever the last
  // byte left them: 0 after release_output_ring).
  if (!ip->out_buf) ip->out_buf = static_cast<unsigned char *>(xalloc(MESSAGE_BUF_SIZE));
  ip->out_buf[ip->out_head] = c;
  ip->out_head = (ip->out_head + 1) % MESSAGE_BUF_SIZE;
  ip->out_count++;
}

}  // namespace

output_writer &socket_writer() { return the_socket_writer; }

void release_output_ring(interactive_t *ip) {
  xfree(ip->out_buf);
  ip->out_buf = nullptr;
  ip->out_head = ip->out_tail = ip->out_count = 0;
}

int flush_message(interactive_t *ip, output_writer &writer) {
  if (!ip || (ip->conn_flags & C_CLOSING)) {
    debug_message("flush_message: invalid target!\n");
    return 0;
  }
  while (ip->out_count > 0) {
    // One contiguous piece: a full ring has out_head == out_tail, so the
    // length comes from the count, not from the two positions.
    int piece = MESSAGE_BUF_SIZE - ip->out_tail;
    if (piece > ip->out_count) piece = ip->out_count;
    errno = 0;
    long sent = writer.send(ip->socket_fd, ip->out_buf + ip->out_tail, static_cast<size_t>(piece),
                            ip->urgent != 0);
    if (sent < 0) {
      int err = errno;
      if (not_now(err)) return 1;  // the rest waits for the next writable turn
      debug_message("flush_message: write: %s\n", std::strerror(err));
      ip->conn_flags |= C_NET_DEAD;
      return 0;
    }
    // A writer that takes nothing would spin here; treat it as "not now".
    if (sent == 0) return 1;
    if (sent > piece) sent = piece;  // a writer never reports more than it was given
    ip->urgent = 0;
    inet_packets = marl_arith::inc(inet_packets);
    inet_volume = marl_arith::add(inet_volume, static_cast<int32_t>(sent));
    ip->out_tail = (ip->out_tail + static_cast<int>(sent)) % MESSAGE_BUF_SIZE;
    ip->out_count -= static_cast<int>(sent);
  }
  if (ip->out_buf) release_output_ring(ip);  // all sent
  return 1;
}

int flush_message(interactive_t *ip) { return flush_message(ip, socket_writer()); }

output_result output_add(interactive_t *ip, const char *bytes, size_t len, output_writer &writer) {
  // Waiting output makes the slot one the rotation must look at.
  if (len > 0) mark_connection(ip);
  for (size_t i = 0; i < len; i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    int need = c == '\n' ? 2 : 1;
    if (ip->out_count + need > MESSAGE_BUF_SIZE) {
      if (!flush_message(ip, writer)) {
        debug_message("Broken connection during add_message.\n");
        return OUTPUT_BROKEN;
      }
      if (ip->out_count + need > MESSAGE_BUF_SIZE) return OUTPUT_TRUNCATED;
    }
    if (c == '\n') put_byte(ip, '\r');
    put_byte(ip, c);
  }
  return OUTPUT_QUEUED;
}
