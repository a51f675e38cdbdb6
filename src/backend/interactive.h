// interactive.h — the connection record of a connected object.
//
// Owns: the record layout, its buffer sizes and the connection flags `C_...`.
// The record is plain data: the telnet decoder and the line builder
// (telnet.h, input_lines.h) and the output ring (output_ring.h) work on its
// byte fields alone; the connection layer that binds it to a socket and an
// object owns the pointer fields and releases what they hold.
//
// References held by the record (released by whoever closes it):
//   user           one reference to the bound object
//   input_request  the pending input request's sentence (the sentence holds
//                  the reference to the object to call)
//   fail_message   a shared string, or a counted function pointer when
//                  C_FAIL_FUNCTION is set
//   carry_args     `num_carry_args` owned values (xalloc'd block)
// `prompt` is never owned; `snooping`/`snooped_by` link records, not objects.
//
// A fresh record is all zero bytes except the fields the accept step sets
// (port kind, descriptor, slot, address, port, prompt, last input time); the byte
// state machines need nothing else initialised.  The nominal size that
// reports show is nominal::INTERACTIVE, never sizeof.
#pragma once

#include <netinet/in.h>

struct object_t;
struct sentence_t;
struct funptr_t;
struct ed_buffer_t;
struct svalue;

// Input buffer: received text, commands separated by NUL characters.  The
// last byte is kept for the terminator, so at most IN_BUF_SIZE - 1 bytes of
// text are ever held.
constexpr int IN_BUF_SIZE = 2048;
// Output ring (the build's message buffer size).
constexpr int MESSAGE_BUF_SIZE = 4096;
// Subnegotiation bytes kept; later ones are dropped.
constexpr int SUBNEG_MAX = 100;

// Connection flags (conn_flags).  The values are fixed: input_to's flag
// argument uses the first two bits as they stand.
enum : int {
  C_NO_ECHO = 0x001,        // pending input request asked for no echo
  C_NO_ESCAPE = 0x002,      // pending input request refuses "!" escapes
  C_CHAR_MODE = 0x004,      // single-character input (get_char)
  C_WAS_CHAR_MODE = 0x008,  // character mode left for a while by a "!" escape
  C_PROCESS_INPUT = 0x010,  // offer every command to process_input
  C_WRITE_PROMPT = 0x020,   // ask the object for its prompt (write_prompt)
  C_CLOSING = 0x040,        // being closed
  C_COMMAND_READY = 0x080,  // a complete command waits in in_buf
  C_NET_DEAD = 0x100,       // a send failed; to be closed as lost
  C_FAIL_FUNCTION = 0x200,  // fail_message holds a function pointer
  C_TELNET_SEEN = 0x400,    // the client has sent WILL, WONT or DONT
};

// Telnet decoder states (telnet_state).
enum : int {
  TS_DATA = 0,
  TS_IAC = 1,
  TS_WILL = 2,
  TS_WONT = 3,
  TS_DO = 4,
  TS_DONT = 5,
  TS_SB = 6,
  TS_SB_IAC = 7,
};

struct interactive_t {
  object_t *user;             // bound object (one reference)
  sentence_t *input_request;  // pending input_to / get_char, or null
  int port_kind;              // PORT_TELNET, PORT_BINARY or PORT_ASCII (driver/rc.h)
  int socket_fd;
  int slot;                   // its index in the connection table, set on
                              // accept; the slot marks (slot_marks.h) use it
  sockaddr_in remote_addr;    // the peer's address and port
  int port;                   // number of the listening port used
  const char *prompt;         // not owned; "> " for every new connection
  char in_buf[IN_BUF_SIZE];
  int in_end;                 // end of the valid text in in_buf
  int in_start;               // start of the first unconsumed command
  interactive_t *snooping;    // the connection this user snoops
  interactive_t *snooped_by;  // the connection snooping this user
  int last_input_time;        // seconds; time of the last command taken
  union {
    char *string;             // shared string
    funptr_t *function;       // counted; C_FAIL_FUNCTION set
  } fail_message;             // both null when there is none
  ed_buffer_t *editor;        // open line-editor buffer, or null
  int out_head;               // next write position in out_buf
  int out_tail;               // next position to send from out_buf
  int out_count;              // bytes waiting in out_buf
  unsigned char *out_buf;     // MESSAGE_BUF_SIZE bytes (owned) while output
                              // waits; null once it has all been sent, so an
                              // idle connection holds no ring (output_ring.h)
  int conn_flags;
  svalue *carry_args;         // extra arguments of input_to / get_char
  int num_carry_args;
  int urgent;                 // 1: the next send goes out as urgent data
  int telnet_state;           // TS_DATA .. TS_SB_IAC
  int subneg_count;           // bytes collected in subneg_data
  unsigned char subneg_data[SUBNEG_MAX + 1];  // raw bytes, plus a terminator
};
