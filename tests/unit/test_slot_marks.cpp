// The slot marks, and the command rotation that goes by them: it must serve
// exactly what the walk over every slot serves.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "conn_record.h"
#include "backend/command_turns.h"
#include "backend/input_lines.h"
#include "backend/slot_marks.h"
#include "backend/telnet.h"
#include "driver/rc.h"

namespace {

// Steps from `pos` down (wrapping) to the first busy slot, one at a time.
int reference_steps(const std::vector<bool> &busy, int pos, int limit) {
  int n = static_cast<int>(busy.size());
  for (int steps = 0; steps < limit && steps < n; steps++) {
    if (busy[static_cast<size_t>(pos)]) return steps;
    pos = pos == 0 ? n - 1 : pos - 1;
  }
  return -1;
}

TEST(SlotMarks, SearchDownMatchesAStepByStepWalk) {
  std::mt19937 rng(12345);
  for (int size : {1, 2, 63, 64, 65, 127, 128, 129, 200, 1000}) {
    for (int round = 0; round < 40; round++) {
      slot_marks m;
      m.resize(size);
      std::vector<bool> busy(static_cast<size_t>(size));
      // From empty to crowded; the slots next to word edges come up often.
      int marks = round % 4 == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(1 + size / (round % 7 + 1)));
      for (int k = 0; k < marks; k++) {
        int s = static_cast<int>(rng() % static_cast<unsigned>(size));
        if (rng() % 3 == 0) s = std::min(size - 1, static_cast<int>(64 * (rng() % 16) + rng() % 2));
        m.mark(s);
        busy[static_cast<size_t>(s)] = true;
      }
      for (int probe = 0; probe < 20; probe++) {
        int pos = static_cast<int>(rng() % static_cast<unsigned>(size));
        int limit = probe % 3 == 0 ? size : 1 + static_cast<int>(rng() % static_cast<unsigned>(size));
        ASSERT_EQ(m.steps_to_busy_down(pos, limit), reference_steps(busy, pos, limit))
            << "size " << size << " pos " << pos << " limit " << limit;
      }
    }
  }
}

TEST(SlotMarks, OutOfRangeIsIgnoredAndGrowthKeepsMarks) {
  slot_marks m;
  m.mark(0);  // no slots yet
  EXPECT_EQ(m.steps_to_busy_down(0, 1), -1);
  m.resize(10);
  m.mark(-1);
  m.mark(10);
  m.mark(3);
  EXPECT_FALSE(m.busy(0));
  m.resize(100);
  EXPECT_TRUE(m.busy(3));
  EXPECT_FALSE(m.busy(70));
  EXPECT_EQ(m.steps_to_busy_down(99, 100), 96);
  m.clear_busy(3);
  EXPECT_TRUE(m.dirty(3));
  EXPECT_EQ(m.steps_to_busy_down(99, 100), -1);
}

TEST(SlotMarks, VisitGoesUpOverBusyOrDirtyAndClearsOnlyDirty) {
  slot_marks m;
  m.resize(200);
  m.mark(5);     // busy and dirty
  m.set_dirty(64);
  m.mark(150);
  m.clear_busy(150);
  std::vector<int> seen;
  m.visit_marked([&](int s) {
    seen.push_back(s);
    EXPECT_FALSE(m.dirty(s));
    if (s == 64) {
      m.mark(2);    // behind: left for the next visit
      m.mark(100);  // ahead: seen now
      m.set_dirty(65);
    }
  });
  EXPECT_EQ(seen, (std::vector<int>{5, 64, 65, 100, 150}));
  EXPECT_TRUE(m.busy(5));
  EXPECT_TRUE(m.dirty(2));
  seen.clear();
  m.visit_marked([&](int s) { seen.push_back(s); });
  EXPECT_EQ(seen, (std::vector<int>{2, 5, 100}));  // busy slots come round every time
}

struct null_peer final : telnet_peer {
  void send(std::string_view) override {}
  void flush() override {}
  bool subnegotiation(const telnet_subneg &) override { return true; }
};

struct per_fd_writer final : output_writer {
  std::map<int, std::string> received;
  long send(int fd, const unsigned char *bytes, size_t len, bool) override {
    received[fd].append(reinterpret_cast<const char *>(bytes), len);
    return static_cast<long>(len);
  }
};

// A table of connections built from a seed: empty slots, idle ones, partial
// lines, several commands, waiting output, a closing one.
struct random_table {
  std::vector<conn_ptr> records;
  std::vector<interactive_t *> slots;
  random_table(int n, unsigned seed) : slots(static_cast<size_t>(n), nullptr) {
    std::mt19937 rng(seed);
    null_peer peer;
    per_fd_writer unused;
    for (int s = 0; s < n; s++) {
      unsigned kind = rng() % 8;
      if (kind == 0) continue;
      records.push_back(new_conn());
      interactive_t *ip = records.back().get();
      ip->port_kind = PORT_TELNET;
      ip->socket_fd = 1000 + s;
      ip->slot = s;
      std::string input;
      if (kind >= 5)
        for (unsigned c = 0; c <= rng() % 3; c++) input += "c" + std::to_string(s) + "_" + std::to_string(c) + "\n";
      if (kind == 4) input = "partial";
      telnet_decode(ip, reinterpret_cast<const unsigned char *>(input.data()), static_cast<int>(input.size()), peer);
      if (kind == 3 || rng() % 5 == 0) output_add(ip, "out\n", 4, unused);
      if (kind == 2 && rng() % 2) ip->conn_flags |= C_CLOSING;
      slots[static_cast<size_t>(s)] = ip;
    }
  }
};

struct walk_result {
  std::vector<std::string> served;
  std::vector<int> positions;
  std::map<int, std::string> output;
};

// Runs the rotation `calls` times from `start`, with or without marks.
walk_result walk(random_table &t, int start, int calls, slot_marks *marks) {
  walk_result r;
  per_fd_writer w;
  int next = start;
  char cmd[COMMAND_BUF_SIZE];
  int n = static_cast<int>(t.slots.size());
  for (int i = 0; i < calls; i++) {
    interactive_t *ip = get_user_command(t.slots.data(), n, &next, cmd, 7, w, nullptr, marks);
    r.served.push_back(ip ? std::to_string(ip->slot) + ":" + cmd : "-");
    r.positions.push_back(next);
  }
  r.output = w.received;
  return r;
}

TEST(CommandTurns, MarkedWalkServesWhatTheFullWalkServes) {
  std::mt19937 rng(777);
  for (int n : {1, 3, 64, 65, 200, 700}) {
    for (unsigned seed = 1; seed <= 12; seed++) {
      random_table full(n, seed), marked(n, seed);
      slot_marks marks;
      marks.resize(n);
      // Every slot with output or a command, and some idle ones besides.
      for (int s = 0; s < n; s++) {
        interactive_t *ip = marked.slots[static_cast<size_t>(s)];
        if ((ip && (ip->out_count > 0 || (ip->conn_flags & C_COMMAND_READY))) || rng() % 10 == 0) marks.mark(s);
      }
      int start = static_cast<int>(rng() % static_cast<unsigned>(n + 2)) - 1;  // out of range now and then
      int calls = 3 * n + 2;
      walk_result a = walk(full, start, calls, nullptr);
      walk_result b = walk(marked, start, calls, &marks);
      ASSERT_EQ(a.served, b.served) << "n " << n << " seed " << seed;
      ASSERT_EQ(a.positions, b.positions) << "n " << n << " seed " << seed;
      ASSERT_EQ(a.output, b.output) << "n " << n << " seed " << seed;
      // Drained: nothing is left busy, so an idle table costs no visits.
      EXPECT_EQ(marks.steps_to_busy_down(0, n), -1);
    }
  }
}

}  // namespace
