// output_ring.h — a connection's 4096-byte output ring and its flushing.
//
// Owns: queuing bytes into interactive_t::out_buf (with CR LF conversion),
// sending them through a writer, and the network counters of mud_status.
// The ring itself is taken when the first byte is queued and given back
// when the last one has been sent: most connections are idle most of the
// time, and an idle one then costs no ring.
// Knows no objects: shadows, snooping and the "]" fallback for objects
// without a connection belong to add_message, which calls output_add for
// the bytes.  Nothing here raises error() or calls Marl code.
//
// Sending goes through an output_writer so that tests can stand in for the
// socket (short writes, EAGAIN, EPIPE); socket_writer() is the real one.
#pragma once

#include <cstddef>

#include "backend/interactive.h"

// Sends bytes for a connection.  Returns the number of bytes taken (which
// may be fewer than `len`), or -1 with errno set.  EAGAIN, EWOULDBLOCK and
// EINTR mean "not now" and are never errors.
class output_writer {
 public:
  virtual long send(int fd, const unsigned char *bytes, size_t len, bool urgent) = 0;

 protected:
  ~output_writer() = default;
};

// send(2) on the descriptor; urgent data goes out with MSG_OOB.
output_writer &socket_writer();

// Counters for mud_status: successful sends and the bytes they took, and
// calls of add_message (counted by add_message, not here).
extern int inet_packets;
extern int inet_volume;
extern int add_message_calls;

// Sends what waits in the ring, from out_tail, one contiguous piece per
// send: the part up to out_head, or to the end of the buffer when the data
// wraps.  Each successful send clears `urgent`.  A "not now" result ends the
// flush with the rest still queued (success).  Any other failure writes
// "flush_message: write: <system error>" to the debug log, sets C_NET_DEAD
// and fails.  A null or closing connection writes "flush_message: invalid
// target!\n" and fails.  Returns 1 on success, 0 on failure.
int flush_message(interactive_t *ip, output_writer &writer);
// Gives back the ring and whatever still waits in it (a record being
// freed).  Never fails.
void release_output_ring(interactive_t *ip);
// The same through socket_writer().
int flush_message(interactive_t *ip);

enum output_result {
  OUTPUT_QUEUED = 0,     // every byte is in the ring
  OUTPUT_TRUNCATED = 1,  // the ring stayed full after a flush; the rest was dropped
  OUTPUT_BROKEN = 2,     // a flush failed (the connection is net-dead)
};

// Queues `len` bytes at out_head, wrapping at the end of the buffer, with
// a CR put before every LF; a CR LF pair is never split by a full ring.
// When the next byte (or pair) does not fit, the ring is flushed first; if
// that flush fails, "Broken connection during add_message.\n" goes to the
// debug log and the rest is dropped (OUTPUT_BROKEN); if the ring is still
// full afterwards (the peer does not read), the rest is dropped
// (OUTPUT_TRUNCATED).  Never flushes otherwise: the prompt does that.
// The caller has already made sure that the connection is neither closing
// nor net-dead.  Marks the connection's slot busy (slot_marks.h), so the
// command rotation will look at it.
output_result output_add(interactive_t *ip, const char *bytes, size_t len, output_writer &writer);
