// input_lines.cpp — command marking, extraction and line editing.
#include "backend/input_lines.h"

#include <cstring>

#include "driver/rc.h"

namespace {

constexpr int MAX_TEXT = IN_BUF_SIZE - 1;  // the last byte is the terminator
constexpr int MIN_ROOM = 128;
constexpr int ROOM_AFTER_DISCARD = 682;  // 682 * 3 <= MAX_TEXT
// An unended line longer than this is cut into a command.
constexpr int MAX_PENDING_LINE = IN_BUF_SIZE - 2;

void reset_buffer(interactive_t *ip) {
  ip->in_start = 0;
  ip->in_end = 0;
  ip->in_buf[0] = '\0';
}

// Moves the text from in_start down to the start of in_buf.
void compact(interactive_t *ip) {
  if (ip->in_start == 0) return;
  int len = ip->in_end - ip->in_start;
  std::memmove(ip->in_buf, ip->in_buf + ip->in_start, static_cast<size_t>(len));
  ip->in_start = 0;
  ip->in_end = len;
  ip->in_buf[len] = '\0';
}

int skip_nuls(const interactive_t *ip, int p) {
  while (p < ip->in_end && ip->in_buf[p] == '\0') p++;
  return p;
}

bool nul_before_end(const interactive_t *ip, int p) {
  return std::memchr(ip->in_buf + p, '\0', static_cast<size_t>(ip->in_end - p)) != nullptr;
}

int telnet_room(const interactive_t *ip) { return (MAX_TEXT - ip->in_end) / 3; }

}  // namespace

int input_room(interactive_t *ip) {
  switch (ip->port_kind) {
    case PORT_TELNET: {
      int room = telnet_room(ip);
      if (room >= MIN_ROOM) return room;
      compact(ip);
      room = telnet_room(ip);
      if (room >= MIN_ROOM) return room;
      reset_buffer(ip);  // a line this long is given up rather than cut
      return ROOM_AFTER_DISCARD;
    }
    case PORT_ASCII: {
      compact(ip);
      // ascii_next_line never leaves a full buffer behind; should a caller
      // skip it, the stale text goes rather than the read size becoming 0.
      if (ip->in_end >= MAX_TEXT) reset_buffer(ip);
      return MAX_TEXT - ip->in_end;
    }
    default:
      return MAX_TEXT;
  }
}

bool cmd_in_buf(const interactive_t *ip) {
  int p = skip_nuls(ip, ip->in_start);
  if (p >= ip->in_end) return false;
  if (ip->conn_flags & C_CHAR_MODE) return true;
  if (nul_before_end(ip, p)) return true;
  return ip->in_end - p > MAX_PENDING_LINE;
}

char *first_cmd_in_buf(interactive_t *ip) {
  int p = skip_nuls(ip, ip->in_start);
  if (p >= ip->in_end) {
    reset_buffer(ip);
    return nullptr;
  }
  ip->in_start = p;
  if ((ip->conn_flags & C_CHAR_MODE) || nul_before_end(ip, p)) return ip->in_buf + p;
  compact(ip);
  if (ip->in_end > MAX_PENDING_LINE) {
    ip->in_buf[ip->in_end - 1] = '\0';
    ip->in_buf[ip->in_end - 2] = '\0';
    ip->in_end--;
    return ip->in_buf;
  }
  return nullptr;
}

void next_cmd_in_buf(interactive_t *ip) {
  int p = ip->in_start;
  while (p < ip->in_end && ip->in_buf[p] != '\0') p++;
  p = skip_nuls(ip, p);
  if (p >= ip->in_end)
    reset_buffer(ip);
  else
    ip->in_start = p;
}

bool take_command(interactive_t *ip, char *out, int now, telnet_peer &peer) {
  const char *cmd = first_cmd_in_buf(ip);
  if (!cmd) {
    ip->conn_flags &= ~C_COMMAND_READY;
    return false;
  }
  // The command is at most MAX_TEXT characters, so `out` always holds it.
  int n = 0;
  for (const char *s = cmd; *s; s++) {
    if (*s == '\b' || *s == '\x7f') {
      if (n > 0) n--;
    } else {
      out[n++] = *s;
    }
  }
  out[n] = '\0';
  next_cmd_in_buf(ip);
  if (!cmd_in_buf(ip)) ip->conn_flags &= ~C_COMMAND_READY;
  if (ip->conn_flags & C_NO_ECHO) {
    ip->conn_flags &= ~C_NO_ECHO;
    if (ip->port_kind == PORT_TELNET) peer.send(telnet_no_echo);
  }
  ip->last_input_time = now;
  return true;
}

bool escapes_to_spaces(char *command) {
  bool any = false;
  for (char *s = command; *s; s++) {
    if (*s == '\x1b') {
      *s = ' ';
      any = true;
    }
  }
  return any;
}

void ascii_append(interactive_t *ip, const unsigned char *bytes, int n) {
  for (int i = 0; i < n && ip->in_end < MAX_TEXT; i++) {
    if (bytes[i] != '\0') ip->in_buf[ip->in_end++] = static_cast<char>(bytes[i]);
  }
  ip->in_buf[ip->in_end] = '\0';
}

char *ascii_next_line(interactive_t *ip) {
  int p = ip->in_start;
  if (p >= ip->in_end) {
    reset_buffer(ip);
    return nullptr;
  }
  char *nl = static_cast<char *>(std::memchr(ip->in_buf + p, '\n', static_cast<size_t>(ip->in_end - p)));
  if (nl) {
    *nl = '\0';
    ip->in_start = static_cast<int>(nl - ip->in_buf) + 1;
    return ip->in_buf + p;
  }
  compact(ip);
  if (ip->in_end >= MAX_TEXT) {
    // No room is left for the rest of this line: it goes as it is.
    ip->in_start = ip->in_end;
    return ip->in_buf;
  }
  return nullptr;
}
