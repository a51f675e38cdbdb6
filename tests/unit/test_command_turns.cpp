// The rotation that gives out one command at a time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "conn_record.h"
#include "backend/command_turns.h"
#include "backend/input_lines.h"
#include "backend/telnet.h"
#include "driver/rc.h"

namespace {

struct null_peer final : telnet_peer {
  void send(std::string_view) override {}
  void flush() override {}
  bool subnegotiation(const telnet_subneg &) override { return true; }
};

struct collecting_writer final : output_writer {
  std::string received;
  long send(int, const unsigned char *bytes, size_t len, bool) override {
    received.append(reinterpret_cast<const char *>(bytes), len);
    return static_cast<long>(len);
  }
};

struct table {
  std::vector<conn_ptr> records;
  std::vector<interactive_t *> slots;
  explicit table(int n) : slots(static_cast<size_t>(n), nullptr) {}
  interactive_t *open(int slot, const std::string &input) {
    records.push_back(new_conn());
    interactive_t *ip = records.back().get();
    ip->port_kind = PORT_TELNET;
    // The slot can be read back from this number: slot 3 gets 103, and drain subtracts 100 again.
    ip->socket_fd = 100 + slot;
    null_peer peer;
    telnet_decode(ip, reinterpret_cast<const unsigned char *>(input.data()), static_cast<int>(input.size()), peer);
    slots[static_cast<size_t>(slot)] = ip;
    return ip;
  }
  // Runs the rotation until no one has a command; "slot:command" each.
  std::vector<std::string> drain(int *next, output_writer &w) {
    std::vector<std::string> served;
    char cmd[COMMAND_BUF_SIZE];
    while (interactive_t *ip = get_user_command(slots.data(), static_cast<int>(slots.size()), next, cmd, 7, w)) {
      served.push_back(std::to_string(ip->socket_fd - 100) + ":" + cmd);
      EXPECT_EQ(ip->last_input_time, 7);
    }
    return served;
  }
};

TEST(CommandTurns, OneCommandPerUserPerTurnGoingDown) {
  table t(5);
  t.open(0, "a1\na2\n");
  t.open(1, "b1\n");
  t.open(3, "d1\nd2\nd3\n");
  t.open(4, "partial");
  int next = 3;
  collecting_writer w;
  // From slot 3 the turn passes empty slot 2, serves 1 and 0, then wraps to 4, which has no
  // complete line, and reaches 3 again.
  EXPECT_EQ(t.drain(&next, w),
            (std::vector<std::string>{"3:d1", "1:b1", "0:a1", "3:d2", "0:a2", "3:d3"}));
  EXPECT_EQ(next, 2);  // the slot below the last one served
  for (int s : {0, 1, 3}) EXPECT_FALSE(t.slots[static_cast<size_t>(s)]->conn_flags & C_COMMAND_READY);
}

TEST(CommandTurns, WaitingOutputIsFlushedOnTheWay) {
  table t(3);
  interactive_t *quiet = t.open(2, "");
  t.open(0, "go\n");
  collecting_writer w;
  output_add(quiet, "hi\n", 3, w);
  int next = 7;  // out of range: starts from the last slot
  EXPECT_EQ(t.drain(&next, w), std::vector<std::string>{"0:go"});
  EXPECT_EQ(w.received, "hi\r\n");
  EXPECT_EQ(quiet->out_count, 0);
}

TEST(CommandTurns, StaleReadyFlagIsCleared) {
  table t(1);
  interactive_t *ip = t.open(0, "half");
  // Without a newline there is no command, so the flag contradicts the buffer; the text must
  // survive for later input to complete it.
  ip->conn_flags |= C_COMMAND_READY;
  int next = 0;
  collecting_writer w;
  EXPECT_TRUE(t.drain(&next, w).empty());
  EXPECT_FALSE(ip->conn_flags & C_COMMAND_READY);
  EXPECT_EQ(std::string(ip->in_buf), "half");
}

}  // namespace
