// The telnet decoder, command extraction and line editing, the negotiation
// bytes of input requests, and ascii line splitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "conn_record.h"
#include "backend/input_lines.h"
#include "backend/interactive.h"
#include "backend/telnet.h"
#include "driver/rc.h"

namespace {

// Records what the decoder sends: bytes as they are, a flush as "<F>".
struct recording_peer final : telnet_peer {
  std::string sent;
  // Index i here matches index i in sub_texts. Tests read kind, width and height from subs and the
  // text from sub_texts, which holds its own std::string of each one.
  std::vector<telnet_subneg> subs;
  std::vector<std::string> sub_texts;
  void send(std::string_view bytes) override { sent.append(bytes); }
  void flush() override { sent += "<F>"; }
  bool subnegotiation(const telnet_subneg &sub) override {
    subs.push_back(sub);
    sub_texts.emplace_back(sub.text);
    // True tells the decoder that the record still exists. StopsWhenTheRecordIsGone covers the
    // other answer, false after the record was deleted.
    return true;
  }
};

// Only port_kind is set, so in_start, in_end and conn_flags start at 0 and a test can compare them
// with exact values. The caller owns the record and must keep the conn_ptr alive while it uses
// ip.get().
conn_ptr make_conn(int kind = PORT_TELNET) {
  auto ip = new_conn();  // value-initialised: all zero
  ip->port_kind = kind;
  return ip;
}

// Passes the bytes with their count, so NULs inside the string reach the decoder, and as unsigned
// char, so that 0xff arrives as 255 and not as a negative value. ASSERT_TRUE needs a void
// function; on failure it leaves feed() but not the calling test.
void feed(interactive_t *ip, const std::string &bytes, telnet_peer &peer) {
  ASSERT_TRUE(telnet_decode(ip, reinterpret_cast<const unsigned char *>(bytes.data()),
                            static_cast<int>(bytes.size()), peer));
}

// Takes commands until C_COMMAND_READY is clear. Taking a command can itself send bytes, such as
// the echo reply in EchoAndCharacterModeBytes, so tests that compare peer.sent call this first.
std::vector<std::string> take_all(interactive_t *ip, telnet_peer &peer) {
  std::vector<std::string> out;
  char cmd[COMMAND_BUF_SIZE];
  while (ip->conn_flags & C_COMMAND_READY) {
    // Without the break, a flag left set while no command comes out would loop forever.
    if (!take_command(ip, cmd, 0, peer)) break;
    // cmd is reused in the next round, so the text is copied now, up to its first NUL.
    out.emplace_back(cmd);
  }
  return out;
}

// Builds a string from exactly n bytes. The plain constructor would stop at the first NUL:
// S("a\0b\n", 4) keeps all four bytes, where std::string("a\0b\n") would hold just "a".
std::string S(const char *p, size_t n) { return std::string(p, n); }
// A string_view does not turn into a std::string by itself; the explicit copy lets the reply
// constants be joined with + and compared with peer.sent.
std::string sv(std::string_view v) { return std::string(v); }

// One input, read in a single call, with all that it must cause: the commands in order, the exact
// reply bytes including each "<F>", and whether C_TELNET_SEEN ends up set.
struct decode_case {
  const char *name;
  std::string input;
  std::vector<std::string> commands;
  std::string replies;
  bool telnet_seen;
};

TEST(TelnetDecoder, InputTable) {
  const std::string F = "<F>";
  // A literal is split after a hex escape when the next character is also a hex digit: "\xff" "b"
  // is two bytes, while "\xffb" would be read as one oversized escape. Inputs with a NUL go
  // through S with a byte count.
  const decode_case cases[] = {
      {"plain line, CR dropped", "look\r\n", {"look"}, "", false},
      {"empty line is a command", "\r\n", {""}, "", false},
      {"several lines in one read", "n\ns\r\n\n", {"n", "s", ""}, "", false},
      {"partial line waits", "loo", {}, "", false},
      {"backspace removes the letter before", "abc\bd\n", {"abd"}, "", false},
      {"DEL removes the letter before", "abc\x7f\x7f" "d\n", {"ad"}, "", false},
      {"backspace at line start does nothing", "\b\b\x7fx\n", {"x"}, "", false},
      {"only backspaces", "\b\n", {""}, "", false},
      {"IAC IAC is a data byte 255", "a\xff\xff" "b\n", {"a\xff" "b"}, "", false},
      {"AYT", "\xff\xf6", {}, "\n[-Yes-] \n", false},
      {"ignored commands vanish", "a\xff\xf1" "b\xff\xf9" "c\xff\xf7\xff\xf8\xff\xf2\xff\xf0\n", {"abc"}, "",
       false},
      {"unknown command byte after IAC is eaten", "a\xff\x64" "b\n", {"ab"}, "", false},
      {"WILL TERMINAL-TYPE asks for it", "\xff\xfb\x18", {}, sv(telnet_term_query) + F, true},
      {"WILL other only marks telnet", "\xff\xfb\x01", {}, "", true},
      {"WONT marks telnet", "\xff\xfc\x22", {}, "", true},
      {"DONT marks telnet", "\xff\xfe\x01", {}, "", true},
      {"DO TIMING-MARK", "\xff\xfd\x06", {}, sv(telnet_do_tm_response) + F, false},
      {"DO other: no answer, no mark", "\xff\xfd\x01", {}, "", false},
      {"BRK", "\xff\xf3", {}, sv(telnet_break_response) + F, false},
      {"IP is not flushed", "\xff\xf4", {}, sv(telnet_interrupt_response), false},
      {"AO", "\xff\xf5", {}, sv(telnet_abort_response) + F, false},
      {"option byte 255 after WILL is an option", "\xff\xfb\xff" "x\n", {"x"}, "", true},
      {"ESC is kept for the dispatcher", "a\x1b[b\n", {"a\x1b[b"}, "", false},
      {"NUL in data ends a command", S("a\0b\n", 4), {"a", "b"}, "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new record and recorder for each row, so no flag, partial line or reply carries over from
    // the row before.
    auto ip = make_conn();
    recording_peer peer;
    feed(ip.get(), c.input, peer);
    EXPECT_EQ(take_all(ip.get(), peer), c.commands);
    EXPECT_EQ(peer.sent, c.replies);
    EXPECT_EQ((ip->conn_flags & C_TELNET_SEEN) != 0, c.telnet_seen);
    // Each input ends after a complete telnet sequence or in plain data, so the decoder must be
    // back in its data state even where a partial line is still waiting.
    EXPECT_EQ(ip->telnet_state, TS_DATA);
  }
}

TEST(TelnetDecoder, AbortOutputMarksTheNextSendUrgent) {
  auto ip = make_conn();
  recording_peer peer;
  // The same two bytes as the AO row of InputTable, which checks the reply; this test checks the
  // mark left in the record.
  feed(ip.get(), "\xff\xf5", peer);
  EXPECT_EQ(ip->urgent, 1);
}

// Every way of cutting one stream into reads gives the same commands,
// replies and subnegotiations as reading it whole.
TEST(TelnetDecoder, SplitReadsGiveTheSameResult) {
  // Mixes an option offer, escaped 255 bytes in data and in a subnegotiation, AYT in the middle of
  // a word, a backspace and empty lines, so that the cuts below fall inside each of these
  // sequences.
  const std::string stream = std::string("\xff\xfb\x18" "ab\xff\xff" "c\r\n") +
                             S("\xff\xfa\x18\x00vt100\xff\xf0", 11) +
                             S("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9) + "x\xff\xf6y\bz\n\n" +
                             "\xff\xfd\x06" + S("\xff\xfa\x05\xff\xff\x00\xff\xf0", 8) + "end\n";
  auto whole = make_conn();
  recording_peer wpeer;
  feed(whole.get(), stream, wpeer);
  const auto want = take_all(whole.get(), wpeer);
  // The whole read is checked against literal values first, since it is the reference for all the
  // cuts. "x", AYT, "y", backspace, "z" gives "xz": AYT leaves no data byte and the backspace
  // removes the y.
  ASSERT_EQ(want, (std::vector<std::string>{"ab\xff" "c", "xz", "", "end"}));
  // In the window size text the bytes 0, 80, 0, 24 appear as I, 0x50, I, 0x18. In the last one the
  // doubled 255 becomes a single byte and the NUL an I.
  ASSERT_EQ(wpeer.sub_texts, (std::vector<std::string>{"vt100", S("\x1f" "I" "\x50" "I" "\x18", 5),
                                                       "\x05\xffI"}));

  for (size_t cut1 = 0; cut1 <= stream.size(); cut1++) {
    // cut2 starts at cut1, so the middle read is sometimes empty, as the first is when cut1 is 0;
    // empty reads must change nothing. The step of 7 keeps the number of runs down while cut1
    // still visits each position.
    for (size_t cut2 = cut1; cut2 <= stream.size(); cut2 += 7) {
      auto ip = make_conn();
      recording_peer peer;
      feed(ip.get(), stream.substr(0, cut1), peer);
      feed(ip.get(), stream.substr(cut1, cut2 - cut1), peer);
      feed(ip.get(), stream.substr(cut2), peer);
      ASSERT_EQ(take_all(ip.get(), peer), want) << cut1 << "/" << cut2;
      ASSERT_EQ(peer.sent, wpeer.sent) << cut1 << "/" << cut2;
      ASSERT_EQ(peer.sub_texts, wpeer.sub_texts) << cut1 << "/" << cut2;
    }
  }
}

TEST(TelnetDecoder, Subnegotiations) {
  struct sub_case {
    const char *name;
    std::string input;
    telnet_subneg::kind_t kind;
    std::string text;
    // Compared for WINDOW_SIZE only; the zeros in the other rows are fillers.
    int width, height;
  };
  const sub_case cases[] = {
      {"terminal type", S("\xff\xfa\x18\x00xterm\xff\xf0", 11), telnet_subneg::TERMINAL_TYPE, "xterm", 0, 0},
      {"terminal type with IS sent as I", "\xff\xfa\x18Ivt\xff\xf0", telnet_subneg::TERMINAL_TYPE, "vt", 0, 0},
      {"terminal type SEND is something else", "\xff\xfa\x18\x01\xff\xf0", telnet_subneg::OTHER, "\x18\x01", 0,
       0},
      {"bare terminal type byte", "\xff\xfa\x18\xff\xf0", telnet_subneg::OTHER, "\x18", 0, 0},
      {"window size", S("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9), telnet_subneg::WINDOW_SIZE,
       S("\x1fI\x50I\x18", 5), 80, 24},
      {"window size with a byte 73 and a high byte", S("\xff\xfa\x1f\x00\x49\x01\x00\xff\xf0", 9),
       telnet_subneg::WINDOW_SIZE, S("\x1fI\x49\x01I", 5), 73, 256},
      {"window size of 255 sent as IAC IAC", S("\xff\xfa\x1f\x00\xff\xff\x00\x30\xff\xf0", 10),
       telnet_subneg::WINDOW_SIZE, S("\x1fI\xffI\x30", 5), 255, 48},
      {"short window size reads the missing bytes as 0", "\xff\xfa\x1f\x01\xff\xf0", telnet_subneg::WINDOW_SIZE,
       "\x1f\x01", 256, 0},
      {"other option, NUL shown as I", S("\xff\xfa\xc9" "a\x00" "b\xff\xf0", 8), telnet_subneg::OTHER,
       "\xc9" "aIb", 0, 0},
      {"empty", "\xff\xfa\xff\xf0", telnet_subneg::OTHER, "", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto ip = make_conn();
    recording_peer peer;
    // The extra line shows that decoding goes back to plain data after the closing IAC SE.
    feed(ip.get(), c.input + "ok\n", peer);
    // ASSERT, because the next checks read element 0, which must exist.
    ASSERT_EQ(peer.subs.size(), 1u);
    EXPECT_EQ(peer.subs[0].kind, c.kind);
    EXPECT_EQ(peer.sub_texts[0], c.text);
    if (c.kind == telnet_subneg::WINDOW_SIZE) {
      EXPECT_EQ(peer.subs[0].width, c.width);
      EXPECT_EQ(peer.subs[0].height, c.height);
    }
    EXPECT_EQ(take_all(ip.get(), peer), std::vector<std::string>{"ok"});
  }
}

TEST(TelnetDecoder, SubnegotiationLimitsAndInterruptions) {
  {
    SCOPED_TRACE("more than 100 bytes keeps the first 100");
    auto ip = make_conn();
    recording_peer peer;
    std::string body(300, 'q');
    // A different first byte tells the first 100 bytes from the last 100; with q alone both would
    // look the same.
    body[0] = 'z';
    // The escaped 255 after the body arrives when the text is already full: it must be dropped,
    // and the IAC SE behind it must still end the subnegotiation.
    feed(ip.get(), "\xff\xfa" + body + "\xff\xff\xff\xf0", peer);
    ASSERT_EQ(peer.sub_texts.size(), 1u);
    EXPECT_EQ(peer.sub_texts[0], body.substr(0, 100));
  }
  {
    SCOPED_TRACE("a command inside the subnegotiation abandons it");
    auto ip = make_conn();
    recording_peer peer;
    // IAC WILL 24 stands where IAC SE should be. It is answered as it would be outside, nothing is
    // reported for the broken subnegotiation, and "ab" is ordinary data again.
    feed(ip.get(), S("\xff\xfa\x18\x00xx\xff\xfb\x18", 9) + "ab\n", peer);
    EXPECT_TRUE(peer.subs.empty());
    EXPECT_EQ(peer.sent, sv(telnet_term_query) + "<F>");
    EXPECT_EQ(take_all(ip.get(), peer), std::vector<std::string>{"ab"});
  }
  {
    SCOPED_TRACE("IAC SB inside a subnegotiation starts a new one");
    auto ip = make_conn();
    recording_peer peer;
    // The text of the first one, "junk", is lost without a report; only the second reaches its IAC
    // SE.
    feed(ip.get(), "\xff\xfa\x05junk\xff\xfa\x06" "ok\xff\xf0", peer);
    EXPECT_EQ(peer.sub_texts, std::vector<std::string>{"\x06ok"});
  }
  {
    SCOPED_TRACE("data bytes inside a subnegotiation never reach in_buf");
    auto ip = make_conn();
    recording_peer peer;
    // No IAC SE follows, so the state stays TS_SB, and the newlines do not end a command.
    feed(ip.get(), "\xff\xfa\x05line\nmore\r\n", peer);
    EXPECT_EQ(ip->in_end, 0);
    EXPECT_EQ(ip->telnet_state, TS_SB);
  }
}

// A subnegotiation handler that loses the record stops the decoder at once:
// the peer frees the record here, and the sanitizer build catches any later
// access.
TEST(TelnetDecoder, StopsWhenTheRecordIsGone) {
  struct freeing_peer final : telnet_peer {
    interactive_t *ip;
    int calls = 0;
    void send(std::string_view) override {}
    void flush() override {}
    bool subnegotiation(const telnet_subneg &) override {
      calls++;
      delete ip;
      return false;
    }
  } peer;
  // A raw pointer, because subnegotiation() deletes the record and no smart pointer may own it as
  // well. After the decode call peer.ip must not be used.
  peer.ip = new interactive_t();
  peer.ip->port_kind = PORT_TELNET;
  // The second subnegotiation would raise calls to 2 if the decoder went on after the false
  // return.
  const std::string bytes = "\xff\xfa\x05\xff\xf0more text\n\xff\xfa\x05\xff\xf0";
  EXPECT_FALSE(telnet_decode(peer.ip, reinterpret_cast<const unsigned char *>(bytes.data()),
                             static_cast<int>(bytes.size()), peer));
  EXPECT_EQ(peer.calls, 1);
}

// In character mode whatever one read brought is a command without waiting for a newline, and CR
// and LF stay in it: "xy\r\n" comes out whole. Telnet escapes are still decoded, so IAC IAC gives
// one byte.
TEST(TelnetDecoder, CharacterModeKeepsEveryByte) {
  auto ip = make_conn();
  recording_peer peer;
  ip->conn_flags |= C_CHAR_MODE;
  feed(ip.get(), "a", peer);
  EXPECT_EQ(take_all(ip.get(), peer), std::vector<std::string>{"a"});
  feed(ip.get(), "xy\r\n", peer);
  EXPECT_EQ(take_all(ip.get(), peer), std::vector<std::string>{"xy\r\n"});
  feed(ip.get(), "\xff\xff", peer);
  EXPECT_EQ(take_all(ip.get(), peer), std::vector<std::string>{"\xff"});
  EXPECT_EQ(ip->in_end, 0);
}

// Whatever a caller passes, the decoder stays inside in_buf; an unended run
// that fills the buffer is cut into a command.
TEST(TelnetDecoder, OverfullInputIsBounded) {
  for (const char fill : {'a', '\n'}) {
    auto ip = make_conn();
    recording_peer peer;
    // Passes 5000 bytes at once without asking input_room, so the decoder's own bound is what
    // keeps in_end within in_buf.
    feed(ip.get(), std::string(5000, fill), peer);
    EXPECT_LE(ip->in_end, IN_BUF_SIZE - 1);
    EXPECT_EQ(ip->in_buf[ip->in_end], '\0');
    EXPECT_TRUE(ip->conn_flags & C_COMMAND_READY);
    auto cmds = take_all(ip.get(), peer);
    if (fill == 'a') {
      EXPECT_EQ(cmds, std::vector<std::string>{std::string(IN_BUF_SIZE - 3, 'a')});
    } else {
      // 682 empty lines take 682 * 3 = 2046 bytes of the buffer; the newlines after that find no
      // room and are dropped.
      EXPECT_EQ(cmds.size(), 682u);  // three bytes per empty line
    }
    EXPECT_EQ(ip->in_end, 0);
  }
}

// Random streams rich in protocol bytes, read with and without the room
// rule, in and out of character mode: the buffer invariants always hold.
TEST(TelnetDecoder, RandomStreamsKeepTheBufferInvariants) {
  // The fixed seed and the direct use of rng() % n give the same streams on each run, so a failure
  // can be repeated.
  std::mt19937 rng(12345);
  const unsigned char special[] = {255, 250, 240, 251, 253, 24, 31, 10, 13, 8, 127, 0, 27, 'a'};
  for (int round = 0; round < 200; round++) {
    auto ip = make_conn();
    recording_peer peer;
    // Even rounds limit each read to input_room; odd rounds send up to 1499 bytes whatever room is
    // left.
    bool obey_room = round % 2 == 0;
    for (int step = 0; step < 40; step++) {
      // Switches mode in about one step of eight, at times with a partial line or telnet sequence
      // still pending from the step before.
      if (rng() % 8 == 0) ip->conn_flags ^= C_CHAR_MODE;
      int n = static_cast<int>(rng() % 1500);
      // input_room may also move or discard buffered text, so this call is part of what is being
      // tested.
      if (obey_room) n = std::min(n, input_room(ip.get()));
      std::string bytes;
      // About two bytes in three come from the special list, the rest from the full range 0 to
      // 255.
      for (int i = 0; i < n; i++)
        bytes += static_cast<char>(rng() % 3 ? special[rng() % sizeof special] : rng() % 256);
      feed(ip.get(), bytes, peer);
      ASSERT_GE(ip->in_start, 0);
      ASSERT_LE(ip->in_start, ip->in_end);
      ASSERT_LE(ip->in_end, IN_BUF_SIZE - 1);
      // in_end stops at IN_BUF_SIZE - 1 so that this closing NUL always has a place.
      ASSERT_EQ(ip->in_buf[ip->in_end], '\0');
      ASSERT_LE(ip->subneg_count, SUBNEG_MAX);
      // The two checks treat the states as one range, with TS_DATA the lowest and TS_SB_IAC the
      // highest value.
      ASSERT_GE(ip->telnet_state, TS_DATA);
      ASSERT_LE(ip->telnet_state, TS_SB_IAC);
      for (const auto &cmd : take_all(ip.get(), peer)) ASSERT_LT(cmd.size(), static_cast<size_t>(IN_BUF_SIZE));
      // Also catches take_all leaving through its break with the flag still set.
      ASSERT_FALSE(ip->conn_flags & C_COMMAND_READY);
    }
    for (const auto &t : peer.sub_texts) ASSERT_LE(t.size(), static_cast<size_t>(SUBNEG_MAX));
  }
}

// A telnet port offers a third of the free space, rounded down: 2047 / 3 = 682 and (2047 - 47) / 3
// = 666. This fits the three bytes an empty line can take in in_buf. The other two kinds offer all
// of it.
TEST(InputLines, ReadRoomByPortKind) {
  auto tn = make_conn(PORT_TELNET);
  EXPECT_EQ(input_room(tn.get()), 682);
  tn->in_end = 47;
  EXPECT_EQ(input_room(tn.get()), 666);
  auto bin = make_conn(PORT_BINARY);
  EXPECT_EQ(input_room(bin.get()), 2047);
  auto as = make_conn(PORT_ASCII);
  EXPECT_EQ(input_room(as.get()), 2047);
}

TEST(InputLines, RoomCompactsThenDiscards) {
  {
    SCOPED_TRACE("compaction keeps the partial line");
    auto ip = make_conn();
    std::memset(ip->in_buf, 0, 1000);
    std::memset(ip->in_buf + 1000, 'b', 950);
    ip->in_start = 1000;
    ip->in_end = 1950;
    // Without compaction the room would be (2047 - 1950) / 3 = 32. Moving the 950 bytes down to 0
    // raises it to 1097 / 3 = 365. The checks below look at what this call did to the record.
    EXPECT_EQ(input_room(ip.get()), (2047 - 950) / 3);
    EXPECT_EQ(ip->in_start, 0);
    EXPECT_EQ(ip->in_end, 950);
    EXPECT_EQ(std::string(ip->in_buf), std::string(950, 'b'));
  }
  {
    SCOPED_TRACE("a long partial line is discarded");
    auto ip = make_conn();
    std::memset(ip->in_buf, 'b', 1800);
    // The text already starts at 0, so moving cannot help, and (2047 - 1800) / 3 = 82 is too
    // little. The line is dropped and the full 682 is offered.
    ip->in_end = 1800;
    EXPECT_EQ(input_room(ip.get()), 682);
    EXPECT_EQ(ip->in_end, 0);
    EXPECT_EQ(ip->in_start, 0);
  }
}

// A reader that follows the room rule, as the read step does.
std::vector<std::string> read_like_a_socket(interactive_t *ip, const std::string &stream, telnet_peer &peer) {
  std::vector<std::string> cmds;
  size_t pos = 0;
  while (pos < stream.size()) {
    // Asked again before each read, since the room depends on what the last read left behind.
    size_t room = static_cast<size_t>(input_room(ip));
    size_t n = std::min(room, stream.size() - pos);
    feed(ip, stream.substr(pos, n), peer);
    pos += n;
    for (auto &c : take_all(ip, peer)) cmds.push_back(c);
  }
  return cmds;
}

TEST(InputLines, OverlongLineLosesItsStart) {
  auto ip = make_conn();
  recording_peer peer;
  auto cmds = read_like_a_socket(ip.get(), std::string(3000, 'a') + "\nnext\n", peer);
  // Reads of 682, 455, 303, 202 and 135 bytes fill 1777 characters; the room
  // is then below 128 and they are dropped; the rest of the line (1223
  // characters) arrives in later reads and ends as a command.
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0], std::string(1223, 'a'));
  EXPECT_EQ(cmds[1], "next");
}

// Only the text of the line counts towards the cut, not the NULs before it.
TEST(InputLines, LeadingNulsDoNotCountTowardsTheCut) {
  auto ip = make_conn();
  // Bytes 0 to 9 are still NUL from make_conn, and 10 + 2037 = 2047 puts in_end at the end of the
  // buffer. It is full, yet the line itself is 10 characters short of that.
  std::memset(ip->in_buf + 10, 'c', 2037);
  ip->in_end = 2047;
  EXPECT_FALSE(cmd_in_buf(ip.get()));
  EXPECT_EQ(first_cmd_in_buf(ip.get()), nullptr);
  EXPECT_EQ(ip->in_start, 0);
  EXPECT_EQ(ip->in_end, 2037);
  // Reading up to the first NUL also proves that one was written at index 2037, where a c stood
  // before the move.
  EXPECT_EQ(std::string(ip->in_buf), std::string(2037, 'c'));
}

TEST(InputLines, ShortUnendedLineMovesDownAndWaits) {
  auto ip = make_conn();
  std::memcpy(ip->in_buf, "old\0\0new", 8);
  // Index 5 is the n of "new", after "old" and two NULs, and 8 is one past its w.
  ip->in_start = 5;
  ip->in_end = 8;
  EXPECT_FALSE(cmd_in_buf(ip.get()));
  EXPECT_EQ(first_cmd_in_buf(ip.get()), nullptr);
  EXPECT_EQ(ip->in_start, 0);
  EXPECT_EQ(ip->in_end, 3);
  EXPECT_STREQ(ip->in_buf, "new");
}

TEST(InputRequests, EchoAndCharacterModeBytes) {
  {
    SCOPED_TRACE("input_to without echo");
    auto ip = make_conn();
    recording_peer peer;
    // Flag 1 sets C_NO_ECHO and flag 2 sets C_NO_ESCAPE. The comparison of the whole conn_flags
    // also shows that C_CHAR_MODE stays off when the third argument is false.
    begin_input_request(ip.get(), 1 | 2, false, peer);
    EXPECT_EQ(peer.sent, sv(telnet_yes_echo));
    EXPECT_EQ(ip->conn_flags, C_NO_ECHO | C_NO_ESCAPE);
    feed(ip.get(), "secret\n", peer);
    // Cleared so that the next check sees only what taking the line sends: echo is restored then,
    // and not later in end_input_request.
    peer.sent.clear();
    EXPECT_EQ(take_all(ip.get(), peer), std::vector<std::string>{"secret"});
    EXPECT_EQ(peer.sent, sv(telnet_no_echo));
    EXPECT_FALSE(ip->conn_flags & C_NO_ECHO);
    end_input_request(ip.get(), peer);
    EXPECT_EQ(peer.sent, sv(telnet_no_echo));  // not in character mode: nothing more
  }
  {
    SCOPED_TRACE("get_char");
    auto ip = make_conn();
    recording_peer peer;
    begin_input_request(ip.get(), 0, true, peer);
    EXPECT_EQ(peer.sent, sv(telnet_yes_single));
    EXPECT_TRUE(ip->conn_flags & C_CHAR_MODE);
    end_input_request(ip.get(), peer);
    // peer.sent was not cleared, so it holds the bytes of the start and the end of the request.
    EXPECT_EQ(peer.sent, sv(telnet_yes_single) + sv(telnet_no_single));
    EXPECT_FALSE(ip->conn_flags & C_CHAR_MODE);
  }
  {
    SCOPED_TRACE("other port kinds get no negotiation");
    for (int kind : {PORT_ASCII, PORT_BINARY}) {
      auto ip = make_conn(kind);
      recording_peer peer;
      begin_input_request(ip.get(), 1, true, peer);
      telnet_greet(ip.get(), peer);
      end_input_request(ip.get(), peer);
      EXPECT_EQ(peer.sent, "");
    }
  }
  {
    SCOPED_TRACE("greeting and GA");
    auto ip = make_conn();
    recording_peer peer;
    telnet_greet(ip.get(), peer);
    telnet_send_ga(ip.get(), peer);  // the client has not shown telnet yet
    EXPECT_EQ(peer.sent, sv(telnet_do_ttype) + sv(telnet_do_naws));
    // IAC WONT 1 marks the client as telnet without causing a reply, so the only new bytes in
    // peer.sent are those of the GA.
    feed(ip.get(), "\xff\xfc\x01", peer);
    telnet_send_ga(ip.get(), peer);
    EXPECT_EQ(peer.sent, sv(telnet_do_ttype) + sv(telnet_do_naws) + sv(telnet_ga));
  }
}

// A line beginning with ! can leave a pending request or the editor for one command. Each row
// gives the flags before and after, the result and the bytes sent.
TEST(InputRequests, BangEscape) {
  struct bang_case {
    const char *name;
    int flags_before;
    const char *line;
    bool editor, request;
    bang_result result;
    int flags_after;
    std::string sent;
  };
  // The first two rows belong together: a lone ! turns C_CHAR_MODE into C_WAS_CHAR_MODE and is
  // used up, and the next "!look" turns it back and runs "look". C_NO_ESCAPE is gone afterwards in
  // each row that starts with it, whatever the result.
  const bang_case cases[] = {
      {"get_char: '!' leaves character mode", C_CHAR_MODE, "!", false, true, BANG_CONSUMED, C_WAS_CHAR_MODE,
       sv(telnet_no_single)},
      {"back to character mode, rest runs", C_WAS_CHAR_MODE, "!look", false, true, BANG_RUN_REST, C_CHAR_MODE,
       sv(telnet_yes_single)},
      {"input_to: rest runs", 0, "!look", false, true, BANG_RUN_REST, 0, ""},
      {"refused by flag 2", C_NO_ESCAPE, "!look", false, true, BANG_NONE, 0, ""},
      {"editor takes escapes even with flag 2", C_NO_ESCAPE, "!look", true, true, BANG_RUN_REST, 0, ""},
      {"no request, no editor", 0, "!look", false, false, BANG_NONE, 0, ""},
      {"not an escape", C_CHAR_MODE | C_NO_ESCAPE, "look", false, true, BANG_NONE, C_CHAR_MODE, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto ip = make_conn();
    recording_peer peer;
    ip->conn_flags = c.flags_before;
    EXPECT_EQ(check_bang_escape(ip.get(), c.line, c.editor, c.request, peer), c.result);
    EXPECT_EQ(ip->conn_flags, c.flags_after);
    EXPECT_EQ(peer.sent, c.sent);
  }
}

TEST(InputRequests, FinishedRequestForgetsTheEscapedCharacterMode) {
  auto ip = make_conn();
  recording_peer peer;
  ip->conn_flags = C_WAS_CHAR_MODE;
  // Character mode was already switched off on the wire when the flag became C_WAS_CHAR_MODE, so
  // only the flag is cleared and nothing is sent.
  end_input_request(ip.get(), peer);
  EXPECT_EQ(ip->conn_flags, 0);
  EXPECT_EQ(peer.sent, "");
}

TEST(InputLines, EscapesBecomeSpaces) {
  // A writable array, because the text is changed in place. Each ESC becomes one space, so the
  // length stays the same and the "[1m" after it remains.
  char cmd[] = "\x1b[1mhi\x1b";
  EXPECT_TRUE(escapes_to_spaces(cmd));
  EXPECT_STREQ(cmd, " [1mhi ");
  char plain[] = "hi";
  EXPECT_FALSE(escapes_to_spaces(plain));
}

// Calls ascii_next_line until it returns null, copying each line before the next call. What is
// left in in_buf afterwards is the unfinished line.
std::vector<std::string> ascii_lines(interactive_t *ip) {
  std::vector<std::string> out;
  while (char *line = ascii_next_line(ip)) out.emplace_back(line);
  return out;
}

// No telnet_peer is passed: this path sends no replies.
void ascii_feed(interactive_t *ip, const std::string &bytes) {
  ascii_append(ip, reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
}

TEST(AsciiLines, SplitsLinesAndKeepsThePartialOne) {
  auto ip = make_conn(PORT_ASCII);
  // The count 15 is 4 for "one\n", 5 for "two\r\n", 3 telnet bytes and 3 for "thr". The CR stays
  // in the line, unlike on a telnet port.
  ascii_feed(ip.get(), std::string("one\ntwo\r\n\xff\xfb\x01thr", 15) + S("\0", 1));
  EXPECT_EQ(ascii_lines(ip.get()), (std::vector<std::string>{"one", "two\r"}));
  EXPECT_STREQ(ip->in_buf, "\xff\xfb\x01thr");  // no telnet processing; NUL dropped
  EXPECT_EQ(ip->in_start, 0);
  // The first two letters complete the waiting "thr", and the second newline gives an empty line.
  ascii_feed(ip.get(), "ee\n\n");
  EXPECT_EQ(ascii_lines(ip.get()), (std::vector<std::string>{"\xff\xfb\x01three", ""}));
  EXPECT_EQ(ip->in_start, 0);
  EXPECT_EQ(ip->in_end, 0);
}

TEST(AsciiLines, LineLongerThanTheBufferIsCut) {
  auto ip = make_conn(PORT_ASCII);
  const std::string stream = std::string(3000, 'x') + "\nok\n";
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < stream.size()) {
    size_t n = std::min(static_cast<size_t>(input_room(ip.get())), stream.size() - pos);
    // Stops the test if no room is offered; pos would not move and the loop would never end.
    ASSERT_GT(n, 0u);
    ascii_feed(ip.get(), stream.substr(pos, n));
    pos += n;
    // Lines are taken after each read, because a full buffer has no room for the next one.
    for (auto &l : ascii_lines(ip.get())) lines.push_back(l);
  }
  // 2047 + 953 = 3000: the long line is cut in two but no character is lost, while a telnet port
  // drops the start of such a line.
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(2047, 'x'), std::string(953, 'x'), "ok"}));
}

}  // namespace
