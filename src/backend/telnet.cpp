// telnet.cpp — the telnet decoder and the negotiation the driver sends.
#include "backend/telnet.h"

#include "backend/input_lines.h"
#include "driver/rc.h"

namespace {

constexpr int MAX_TEXT = IN_BUF_SIZE - 1;

void put(interactive_t *ip, char c) {
  if (ip->in_end < MAX_TEXT) ip->in_buf[ip->in_end++] = c;
}

// A line end outside character mode: space, backspace, NUL.  The backspace
// takes the space away again when the command is taken, so an empty line is
// still a command of its own.  The decoder's caller leaves room for all
// three; should it not, the NUL alone still ends the command.
void put_line_end(interactive_t *ip) {
  if (ip->in_end + 3 <= MAX_TEXT) {
    ip->in_buf[ip->in_end++] = ' ';
    ip->in_buf[ip->in_end++] = '\b';
  }
  put(ip, '\0');
}

void collect_subneg(interactive_t *ip, unsigned char c) {
  if (ip->subneg_count < SUBNEG_MAX) ip->subneg_data[ip->subneg_count++] = c;
}

// The collected bytes are kept raw so that the window size reads the real
// byte values; only the text handed on shows a NUL as "I".
bool dispatch_subneg(interactive_t *ip, telnet_peer &peer) {
  unsigned char *d = ip->subneg_data;
  int n = ip->subneg_count;
  d[n] = '\0';
  telnet_subneg sub{telnet_subneg::OTHER, nullptr, 0, 0};
  const unsigned char *text = d;
  if (n >= 2 && d[0] == TELOPT_TTYPE && (d[1] == TELQUAL_IS || d[1] == 'I')) {
    sub.kind = telnet_subneg::TERMINAL_TYPE;
    text = d + 2;
  } else if (n >= 1 && d[0] == TELOPT_NAWS) {
    // A short report reads its missing bytes as 0.
    auto byte = [&](int i) { return i < n ? static_cast<int>(d[i]) : 0; };
    sub.kind = telnet_subneg::WINDOW_SIZE;
    sub.width = byte(1) * 256 + byte(2);
    sub.height = byte(3) * 256 + byte(4);
  }
  for (int i = 0; i < n; i++)
    if (d[i] == '\0') d[i] = 'I';
  sub.text = reinterpret_cast<const char *>(text);
  return peer.subnegotiation(sub);
}

// A command byte after IAC (also after IAC inside a subnegotiation).
void after_iac(interactive_t *ip, unsigned char c, telnet_peer &peer) {
  ip->telnet_state = TS_DATA;
  switch (c) {
    case TELNET_BRK:
      peer.send(telnet_break_response);
      peer.flush();
      break;
    case TELNET_IP:
      peer.send(telnet_interrupt_response);
      break;
    case TELNET_AO:
      ip->urgent = 1;
      peer.send(telnet_abort_response);
      peer.flush();
      break;
    case TELNET_AYT:
      peer.send(telnet_ayt_response);
      break;
    case TELNET_SB:
      ip->telnet_state = TS_SB;
      ip->subneg_count = 0;
      break;
    case TELNET_WILL:
      ip->telnet_state = TS_WILL;
      break;
    case TELNET_WONT:
      ip->telnet_state = TS_WONT;
      break;
    case TELNET_DO:
      ip->telnet_state = TS_DO;
      break;
    case TELNET_DONT:
      ip->telnet_state = TS_DONT;
      break;
    case TELNET_IAC:
      put(ip, static_cast<char>(TELNET_IAC));
      break;
    default:  // SE, NOP, DM, EC, EL, GA and anything unknown
      break;
  }
}

// A connection that is closing or has lost its peer takes no more output,
// as add_message would refuse it.
bool takes_output(const interactive_t *ip) { return !(ip->conn_flags & (C_CLOSING | C_NET_DEAD)); }

}  // namespace

void ring_telnet_peer::send(std::string_view bytes) {
  if (takes_output(ip_)) output_add(ip_, bytes.data(), bytes.size(), writer_);
}

void ring_telnet_peer::flush() {
  if (takes_output(ip_)) flush_message(ip_, writer_);
}

bool telnet_decode(interactive_t *ip, const unsigned char *bytes, int n, telnet_peer &peer) {
  for (int i = 0; i < n; i++) {
    unsigned char c = bytes[i];
    switch (ip->telnet_state) {
      case TS_DATA:
        if (c == TELNET_IAC) {
          ip->telnet_state = TS_IAC;
        } else if (c == '\r') {
          if (ip->conn_flags & C_CHAR_MODE) put(ip, '\r');
        } else if (c == '\n') {
          if (ip->conn_flags & C_CHAR_MODE)
            put(ip, '\n');
          else
            put_line_end(ip);
        } else {
          put(ip, static_cast<char>(c));
        }
        break;
      case TS_IAC:
        after_iac(ip, c, peer);
        break;
      case TS_WILL:
        ip->conn_flags |= C_TELNET_SEEN;
        ip->telnet_state = TS_DATA;
        if (c == TELOPT_TTYPE) {
          peer.send(telnet_term_query);
          peer.flush();
        }
        break;
      case TS_WONT:
      case TS_DONT:
        ip->conn_flags |= C_TELNET_SEEN;
        ip->telnet_state = TS_DATA;
        break;
      case TS_DO:
        ip->telnet_state = TS_DATA;
        if (c == TELOPT_TM) {
          peer.send(telnet_do_tm_response);
          peer.flush();
        }
        break;
      case TS_SB:
        if (c == TELNET_IAC)
          ip->telnet_state = TS_SB_IAC;
        else
          collect_subneg(ip, c);
        break;
      case TS_SB_IAC:
        if (c == TELNET_IAC) {
          collect_subneg(ip, TELNET_IAC);
          ip->telnet_state = TS_SB;
        } else if (c == TELNET_SE) {
          ip->telnet_state = TS_DATA;
          // The record is consistent before the call: the peer may run
          // Marl code that reads it, or lose it altogether.
          ip->in_buf[ip->in_end] = '\0';
          if (!dispatch_subneg(ip, peer)) return false;
        } else {
          after_iac(ip, c, peer);
        }
        break;
      default:  // a state that cannot arise; start afresh
        ip->telnet_state = TS_DATA;
        break;
    }
  }
  ip->in_buf[ip->in_end] = '\0';
  if (cmd_in_buf(ip)) ip->conn_flags |= C_COMMAND_READY;
  return true;
}

void telnet_greet(interactive_t *ip, telnet_peer &peer) {
  if (ip->port_kind != PORT_TELNET) return;
  peer.send(telnet_do_ttype);
  peer.send(telnet_do_naws);
}

void begin_input_request(interactive_t *ip, int flags, bool char_mode, telnet_peer &peer) {
  ip->conn_flags |= flags & (C_NO_ECHO | C_NO_ESCAPE);
  if (char_mode) ip->conn_flags |= C_CHAR_MODE;
  if (ip->port_kind != PORT_TELNET) return;
  if (flags & C_NO_ECHO) peer.send(telnet_yes_echo);
  if (char_mode) peer.send(telnet_yes_single);
}

void end_input_request(interactive_t *ip, telnet_peer &peer) {
  bool was_on = (ip->conn_flags & C_CHAR_MODE) != 0;
  ip->conn_flags &= ~(C_CHAR_MODE | C_WAS_CHAR_MODE);
  if (was_on && ip->port_kind == PORT_TELNET) peer.send(telnet_no_single);
}

bang_result check_bang_escape(interactive_t *ip, const char *line, bool editor_open,
                              bool request_pending, telnet_peer &peer) {
  bool may_escape = editor_open || (request_pending && !(ip->conn_flags & C_NO_ESCAPE));
  ip->conn_flags &= ~C_NO_ESCAPE;
  if (line[0] != '!' || !may_escape) return BANG_NONE;
  bool telnet = ip->port_kind == PORT_TELNET;
  if (ip->conn_flags & C_CHAR_MODE) {
    ip->conn_flags = (ip->conn_flags & ~C_CHAR_MODE) | C_WAS_CHAR_MODE;
    if (telnet) peer.send(telnet_no_single);
    return BANG_CONSUMED;
  }
  if (ip->conn_flags & C_WAS_CHAR_MODE) {
    ip->conn_flags = (ip->conn_flags & ~C_WAS_CHAR_MODE) | C_CHAR_MODE;
    if (telnet) peer.send(telnet_yes_single);
  }
  return BANG_RUN_REST;
}

void telnet_send_ga(interactive_t *ip, telnet_peer &peer) {
  if (ip->conn_flags & C_TELNET_SEEN) peer.send(telnet_ga);
}
