// The output ring: CR LF conversion, wrapping, a full ring, short writes,
// would-block and failed sends, urgent data.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "conn_record.h"
#include "backend/interactive.h"
#include "backend/output_ring.h"
#include "backend/telnet.h"
#include "driver/rc.h"

namespace {

// A socket stand-in.  Each send takes the next scripted step: a number of
// bytes to accept (at most what it is given), or a negative errno value.
// Without a step left it accepts everything.
struct scripted_writer final : output_writer {
  std::deque<long> script;
  std::string received;
  // Each call is logged before the script is consulted, so refused and failed sends count as well;
  // offered[i] and urgent_flags[i] describe the same call.
  std::vector<size_t> offered;
  std::vector<bool> urgent_flags;
  long send(int, const unsigned char *bytes, size_t len, bool urgent) override {
    offered.push_back(len);
    urgent_flags.push_back(urgent);
    long step = static_cast<long>(len);
    if (!script.empty()) {
      step = script.front();
      script.pop_front();
    }
    if (step < 0) {
      errno = static_cast<int>(-step);
      return -1;
    }
    if (static_cast<size_t>(step) > len) step = static_cast<long>(len);
    received.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(step));
    return step;
  }
};

conn_ptr make_conn() {
  auto ip = new_conn();
  ip->port_kind = PORT_TELNET;
  ip->socket_fd = -1;
  return ip;
}

output_result add(interactive_t *ip, const std::string &text, output_writer &w) {
  return output_add(ip, text.data(), text.size(), w);
}

// Reads from out_tail in send order, wrapping at the end of the buffer, and removes nothing. With
// out_count 0 the loop never touches out_buf, which a complete flush leaves null.
std::string queued(const interactive_t *ip) {
  std::string s;
  for (int i = 0; i < ip->out_count; i++) s += static_cast<char>(ip->out_buf[(ip->out_tail + i) % MESSAGE_BUF_SIZE]);
  return s;
}

TEST(OutputRing, LineEndsBecomeCrLfAndNothingIsSentUntilAFlush) {
  auto ip = make_conn();
  scripted_writer w;
  // Five bytes with three line feeds become eight, the figure added to inet_volume below.
  EXPECT_EQ(add(ip.get(), "a\nb\n\n", w), OUTPUT_QUEUED);
  EXPECT_EQ(queued(ip.get()), "a\r\nb\r\n\r\n");
  EXPECT_TRUE(w.offered.empty());
  // The counters are global and keep running across connections, so only the difference is
  // compared.
  int packets = inet_packets, volume = inet_volume;
  EXPECT_EQ(flush_message(ip.get(), w), 1);
  EXPECT_EQ(w.received, "a\r\nb\r\n\r\n");
  EXPECT_EQ(ip->out_count, 0);
  EXPECT_EQ(inet_packets, packets + 1);
  EXPECT_EQ(inet_volume, volume + 8);
  EXPECT_EQ(flush_message(ip.get(), w), 1);  // nothing waiting: no send
  EXPECT_EQ(w.offered.size(), 1u);
}

TEST(OutputRing, WrappedDataGoesOutInTwoPieces) {
  auto ip = make_conn();
  scripted_writer w;
  // Four slots are left before the end. The seven bytes become eight: "abc\r" fills slots 4092 to
  // 4095 and "\ndef" slots 0 to 3, so out_head ends at 4. A send takes one contiguous piece, hence
  // two sends of 4 bytes.
  ip->out_head = ip->out_tail = MESSAGE_BUF_SIZE - 4;
  EXPECT_EQ(add(ip.get(), "abc\ndef", w), OUTPUT_QUEUED);
  EXPECT_EQ(ip->out_head, 4);
  EXPECT_EQ(flush_message(ip.get(), w), 1);
  EXPECT_EQ(w.received, "abc\r\ndef");
  EXPECT_EQ(w.offered, (std::vector<size_t>{4, 4}));
}

TEST(OutputRing, ShortWritesAndWouldBlockKeepTheRest) {
  for (int not_now : {EAGAIN, EWOULDBLOCK, EINTR}) {
    SCOPED_TRACE(not_now);
    auto ip = make_conn();
    scripted_writer w;
    // One flush goes on after a short write: it sends 3 bytes, then 2, and stops at the error with
    // 5 left. The result is still 1 because the connection remains usable; the next flush finds
    // the script empty and sends the rest.
    w.script = {3, 2, -not_now};
    add(ip.get(), "0123456789", w);
    EXPECT_EQ(flush_message(ip.get(), w), 1);
    EXPECT_EQ(w.received, "01234");
    EXPECT_EQ(queued(ip.get()), "56789");
    EXPECT_FALSE(ip->conn_flags & C_NET_DEAD);
    EXPECT_EQ(flush_message(ip.get(), w), 1);
    EXPECT_EQ(w.received, "0123456789");
    EXPECT_EQ(ip->out_count, 0);
    // Everything sent: the ring is given back until the next output.
    EXPECT_EQ(ip->out_buf, nullptr);
    add(ip.get(), "again", w);
    EXPECT_EQ(queued(ip.get()), "again");
  }
}

TEST(OutputRing, FailedSendMarksTheConnectionNetDead) {
  auto ip = make_conn();
  scripted_writer w;
  w.script = {-EPIPE};
  add(ip.get(), "hello", w);
  testing::internal::CaptureStderr();
  EXPECT_EQ(flush_message(ip.get(), w), 0);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("flush_message: write: "), std::string::npos) << log;
  EXPECT_TRUE(ip->conn_flags & C_NET_DEAD);
  // The failure ends the connection, but the flush does not throw away the five queued bytes.
  EXPECT_EQ(ip->out_count, 5);
}

TEST(OutputRing, ClosingOrMissingConnectionIsAnInvalidTarget) {
  auto ip = make_conn();
  scripted_writer w;
  add(ip.get(), "x", w);
  // Set after the add, so a byte is waiting and the empty offered list shows that the flush was
  // turned away before any send.
  ip->conn_flags |= C_CLOSING;
  testing::internal::CaptureStderr();
  EXPECT_EQ(flush_message(ip.get(), w), 0);
  EXPECT_EQ(flush_message(nullptr, w), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "flush_message: invalid target!\nflush_message: invalid target!\n");
  EXPECT_TRUE(w.offered.empty());
}

TEST(OutputRing, FullRingFlushesThenDropsWhatStillDoesNotFit) {
  {
    SCOPED_TRACE("peer does not read: the message is cut at 4096 bytes");
    auto ip = make_conn();
    scripted_writer w;
    // Ten refusals although one flush is expected: a second try would be refused too and show up
    // in offered, rather than succeed because the script had run out.
    w.script.assign(10, -EAGAIN);
    std::string big(5000, 'm');
    EXPECT_EQ(add(ip.get(), big, w), OUTPUT_TRUNCATED);
    EXPECT_EQ(ip->out_count, MESSAGE_BUF_SIZE);
    EXPECT_EQ(w.offered.size(), 1u);  // one flush was tried
    EXPECT_EQ(queued(ip.get()), big.substr(0, MESSAGE_BUF_SIZE));
  }
  {
    SCOPED_TRACE("a CR LF pair is never split");
    auto ip = make_conn();
    scripted_writer w;
    w.script.assign(10, -EAGAIN);
    // The ring holds 4095 bytes when the line feed comes. CR LF needs two places and one is free,
    // so neither is stored, and the q behind it is dropped as well although it would fit.
    EXPECT_EQ(add(ip.get(), std::string(MESSAGE_BUF_SIZE - 1, 'p') + "\nq", w), OUTPUT_TRUNCATED);
    EXPECT_EQ(ip->out_count, MESSAGE_BUF_SIZE - 1);
  }
  {
    SCOPED_TRACE("peer reads: a long message gets through whole, in order");
    auto ip = make_conn();
    scripted_writer w;
    std::string big;
    // 3000 letters and 429 line feeds make 3858 bytes after conversion. Three copies are 11574
    // bytes, so the add has to flush along the way to queue them all.
    for (int i = 0; i < 3000; i++) big += static_cast<char>('a' + i % 26) + std::string(i % 7 == 0 ? "\n" : "");
    std::string want;
    for (char c : big) want += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(add(ip.get(), big + big + big, w), OUTPUT_QUEUED);
    EXPECT_EQ(flush_message(ip.get(), w), 1);
    EXPECT_EQ(w.received, want + want + want);
    for (size_t n : w.offered) EXPECT_LE(n, static_cast<size_t>(MESSAGE_BUF_SIZE));
  }
  {
    SCOPED_TRACE("a failed flush on a full ring breaks the message off");
    auto ip = make_conn();
    scripted_writer w;
    w.script = {-ECONNRESET};
    testing::internal::CaptureStderr();
    EXPECT_EQ(add(ip.get(), std::string(5000, 'z'), w), OUTPUT_BROKEN);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Broken connection during add_message.\n"), std::string::npos) << log;
    EXPECT_TRUE(ip->conn_flags & C_NET_DEAD);
  }
}

TEST(OutputRing, UrgentGoesWithTheFirstSuccessfulSend) {
  auto ip = make_conn();
  scripted_writer w;
  w.script = {-EAGAIN, 1};
  add(ip.get(), "ab", w);
  ip->urgent = 1;
  EXPECT_EQ(flush_message(ip.get(), w), 1);  // would block: still urgent
  EXPECT_EQ(ip->urgent, 1);
  EXPECT_EQ(flush_message(ip.get(), w), 1);
  // The refused send and the one that took a single byte both carried the flag. It is cleared
  // after that byte, so the b goes out as ordinary data.
  EXPECT_EQ(w.urgent_flags, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(ip->urgent, 0);
  EXPECT_EQ(w.received, "ab");
}

// The decoder's replies through the ring: the AYT answer gets CR LF, abort
// output goes out urgent, and nothing more is queued once the peer is lost.
TEST(OutputRing, TelnetRepliesThroughTheRing) {
  auto ip = make_conn();
  scripted_writer w;
  ring_telnet_peer peer(ip.get(), w);
  const std::string in = "\xff\xf6\xff\xf5";
  ASSERT_TRUE(telnet_decode(ip.get(), reinterpret_cast<const unsigned char *>(in.data()),
                            static_cast<int>(in.size()), peer));
  EXPECT_EQ(w.received, "\r\n[-Yes-] \r\n\xff\xf2");
  // One entry: the AYT answer waited in the ring and left in the same urgent send as the data
  // mark.
  EXPECT_EQ(w.urgent_flags, std::vector<bool>{true});
  ip->conn_flags |= C_NET_DEAD;
  const std::string brk = "\xff\xf3";
  telnet_decode(ip.get(), reinterpret_cast<const unsigned char *>(brk.data()), 2, peer);
  EXPECT_EQ(ip->out_count, 0);
  EXPECT_EQ(w.offered.size(), 1u);
}

}  // namespace
