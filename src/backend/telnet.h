// telnet.h — the telnet subset the driver speaks on telnet ports.
//
// Owns: the decoder that turns bytes read from a telnet port into command
// text in interactive_t::in_buf (state in telnet_state, subneg_count,
// subneg_data), the byte sequences the driver answers with, and the
// negotiation bytes that input requests, character mode and prompts send.
// Knows no objects and calls no Marl code itself: replies go to a
// telnet_peer that the caller supplies, and finished subnegotiations are
// handed to that peer, which makes the applies (terminal_type, window_size,
// telnet_suboption).  Nothing here raises error().
//
// Any byte sequence is safe: the decoder never writes past in_buf or
// subneg_data, whatever the caller passes, and a sequence split across reads
// goes on where it stopped because all of its state lives in the record.
#pragma once

#include <cstddef>
#include <string_view>

#include "backend/interactive.h"
#include "backend/output_ring.h"

// Telnet commands and the options the driver knows.
enum : unsigned char {
  TELNET_SE = 240,
  TELNET_NOP = 241,
  TELNET_DM = 242,
  TELNET_BRK = 243,
  TELNET_IP = 244,
  TELNET_AO = 245,
  TELNET_AYT = 246,
  TELNET_EC = 247,
  TELNET_EL = 248,
  TELNET_GA = 249,
  TELNET_SB = 250,
  TELNET_WILL = 251,
  TELNET_WONT = 252,
  TELNET_DO = 253,
  TELNET_DONT = 254,
  TELNET_IAC = 255,

  TELOPT_ECHO = 1,
  TELOPT_SGA = 3,  // suppress go-ahead: the client's character mode
  TELOPT_TM = 6,   // timing mark
  TELOPT_TTYPE = 24,
  TELOPT_NAWS = 31,

  TELQUAL_IS = 0,
  TELQUAL_SEND = 1,
};

// What the driver sends.
inline constexpr std::string_view telnet_do_ttype{"\xff\xfd\x18", 3};
inline constexpr std::string_view telnet_do_naws{"\xff\xfd\x1f", 3};
inline constexpr std::string_view telnet_term_query{"\xff\xfa\x18\x01\xff\xf0", 6};
inline constexpr std::string_view telnet_do_tm_response{"\xff\xfb\x06", 3};
inline constexpr std::string_view telnet_break_response{"\x1c\xff\xfb\x06", 4};
inline constexpr std::string_view telnet_interrupt_response{"\x7f\xff\xfb\x06", 4};
inline constexpr std::string_view telnet_abort_response{"\xff\xf2", 2};
inline constexpr std::string_view telnet_yes_echo{"\xff\xfb\x01", 3};
inline constexpr std::string_view telnet_no_echo{"\xff\xfc\x01", 3};
inline constexpr std::string_view telnet_yes_single{"\xff\xfb\x03", 3};
inline constexpr std::string_view telnet_no_single{"\xff\xfc\x03", 3};
inline constexpr std::string_view telnet_ga{"\xff\xf9", 2};
// The answer to "are you there"; its LFs become CR LF in the ring.
inline constexpr std::string_view telnet_ayt_response{"\n[-Yes-] \n", 10};

// A finished subnegotiation, sorted by its first bytes.
struct telnet_subneg {
  enum kind_t {
    TERMINAL_TYPE,  // TERMINAL-TYPE IS <name>: terminal_type(text)
    WINDOW_SIZE,    // NAWS w1 w2 h1 h2: window_size(width, height)
    OTHER,          // anything else: telnet_suboption(text)
  } kind;
  // TERMINAL_TYPE: the name; OTHER: all the collected bytes; WINDOW_SIZE:
  // the collected bytes too.  A NUL byte reads as "I", so the text holds no
  // NUL and can become a Marl string as it stands.  Points into the record;
  // valid during the call only.
  const char *text;
  int width;   // WINDOW_SIZE only
  int height;  // WINDOW_SIZE only
};

// Where the decoder and the negotiation helpers send their bytes.
//
// send() and flush() must not call Marl code (they queue into the ring and
// write to the socket), so the record stays valid across them.
// subnegotiation() may call Marl code; it returns false when the record must
// no longer be touched (the object lost its connection or was destructed),
// and the decoder then returns at once.
class telnet_peer {
 public:
  virtual void send(std::string_view bytes) = 0;
  virtual void flush() = 0;
  virtual bool subnegotiation(const telnet_subneg &sub) = 0;

 protected:
  ~telnet_peer() = default;
};

// The usual peer: bytes go into the connection's output ring, flushing goes
// through `writer`; subnegotiations are ignored unless a derived peer makes
// the applies.
class ring_telnet_peer : public telnet_peer {
 public:
  ring_telnet_peer(interactive_t *ip, output_writer &writer) : ip_(ip), writer_(writer) {}
  void send(std::string_view bytes) override;
  void flush() override;
  bool subnegotiation(const telnet_subneg &) override { return true; }

 protected:
  interactive_t *ip_;
  output_writer &writer_;
};

// Decodes `n` bytes read on a telnet port into in_buf at in_end, keeps the
// text NUL-terminated, and sets C_COMMAND_READY when a command can be taken
// (input_lines.h).  In data: CR is dropped and LF ends the command (stored
// as space, backspace, NUL, so that an empty line still makes a command);
// in character mode both are kept as they are.  The caller reads at most
// input_room() bytes, which always fit; bytes beyond the room of in_buf are
// dropped, never written past it.
// Returns false only when peer.subnegotiation() said the record is gone.
bool telnet_decode(interactive_t *ip, const unsigned char *bytes, int n, telnet_peer &peer);

// Sent to every new connection on a telnet port: DO TERMINAL-TYPE, then DO
// NAWS.  Other port kinds get nothing.
void telnet_greet(interactive_t *ip, telnet_peer &peer);

// The byte part of input_to (char_mode false) and get_char (char_mode
// true): sets C_NO_ECHO and C_NO_ESCAPE from `flags` (1 and 2) and, for
// get_char, C_CHAR_MODE; asks the client to stop echoing (WILL ECHO) for no
// echo and to go to character mode (WILL SUPPRESS-GO-AHEAD) for get_char.
// Negotiation is sent on telnet ports only; the flags are set on any port.
void begin_input_request(interactive_t *ip, int flags, bool char_mode, telnet_peer &peer);

// The byte part of an input request taking its line: character mode is left
// (WONT SUPPRESS-GO-AHEAD, when it was on) and a pending return to it after
// a "!" escape is forgotten.  The echo comes back when the command is
// taken (take_command), not here.
void end_input_request(interactive_t *ip, telnet_peer &peer);

// Outcome of check_bang_escape.
enum bang_result {
  BANG_NONE,      // not an escape: the line goes on to the editor / request / parser
  BANG_CONSUMED,  // character mode was left; nothing else is done with the line
  BANG_RUN_REST,  // run the text after "!" as a normal command
};

// The "!" escape, called once for every command before anything else sees
// the line.  `line` begins with "!" and the connection has an open editor
// (`editor_open`), or a pending input request (`request_pending`) with
// C_NO_ESCAPE clear: then in character mode, character mode is left
// (C_WAS_CHAR_MODE set, WONT SUPPRESS-GO-AHEAD sent) and the line is
// consumed; otherwise, after an earlier such exit, character mode comes back
// (WILL SUPPRESS-GO-AHEAD) and the rest of the line runs as a command.
// C_NO_ESCAPE is cleared in every case (it is good for one line).  After
// BANG_RUN_REST the caller checks that the object still has this connection
// before running the command.
bang_result check_bang_escape(interactive_t *ip, const char *line, bool editor_open,
                              bool request_pending, telnet_peer &peer);

// After a prompt: GA, once the client has shown that it speaks telnet
// (C_TELNET_SEEN).  The caller flushes.
void telnet_send_ga(interactive_t *ip, telnet_peer &peer);
