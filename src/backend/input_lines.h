// input_lines.h — commands in a connection's input buffer.
//
// Owns: the room left for the next read, the marking and extraction of
// commands in interactive_t::in_buf (commands are runs of non-NUL text, each
// ended by a NUL before in_end), line editing with backspace and DEL, and
// the line splitting of ascii ports.  Knows no objects and calls no Marl
// code.  Nothing here raises error().
//
// Invariants kept by every routine: 0 <= in_start <= in_end <= IN_BUF_SIZE
// - 1 and in_buf[in_end] is NUL, so a command pointer into in_buf is always
// a terminated C string.
#pragma once

#include "backend/interactive.h"
#include "backend/telnet.h"

// Size of the buffer that take_command copies a command into.
constexpr int COMMAND_BUF_SIZE = IN_BUF_SIZE;

// How many bytes to read now.  Telnet ports: (IN_BUF_SIZE - 1 - in_end) / 3,
// since a line end grows to three bytes; when that is below 128 the
// unconsumed text moves to the start of in_buf, and when it is still below
// 128 all buffered input is discarded and 682 bytes may be read.  Binary
// ports: IN_BUF_SIZE - 1 (the bytes never enter in_buf).  Ascii ports: what
// fits after the partial line kept at the start (never 0, see
// ascii_next_line).
int input_room(interactive_t *ip);

// True when first_cmd_in_buf would give a command: in character mode any
// text; otherwise a NUL-ended run, or an unended run too long to wait for.
// Does not change the buffer.
bool cmd_in_buf(const interactive_t *ip);

// The first command, NUL-terminated in place, or null.  NULs at in_start
// are skipped; an empty buffer is reset (both indexes 0).  In character
// mode all the text from there on is the command.  Otherwise an unended run
// is moved to the start of in_buf to wait for its end; one longer than
// IN_BUF_SIZE - 2 characters is cut: its last two characters become NULs,
// in_end goes back by one, and it is the command.
char *first_cmd_in_buf(interactive_t *ip);

// Advances in_start past the current command and the NULs after it; the
// buffer is reset when nothing is left.
void next_cmd_in_buf(interactive_t *ip);

// Takes the first command of a telnet connection into `out`
// (COMMAND_BUF_SIZE bytes): each backspace (8) or DEL (127) removes the
// character before it (none at the start of the line), the command is
// consumed, C_COMMAND_READY is cleared when no further command can be
// taken, the echo comes back (WONT ECHO) if the request had turned it off,
// and last_input_time becomes `now`.  Returns false, clearing
// C_COMMAND_READY, when there was no command after all.
bool take_command(interactive_t *ip, char *out, int now, telnet_peer &peer);

// Every ESC (27) becomes a space, in place.  Returns true if there was one.
bool escapes_to_spaces(char *command);

// Ascii ports.  ascii_append adds bytes read to in_buf at in_end, as many
// as fit (the caller reads at most input_room() bytes, so all of them);
// NUL bytes are dropped, since the lines become Marl strings.
void ascii_append(interactive_t *ip, const unsigned char *bytes, int n);
// The next complete line without its LF, NUL-terminated in place, or null.
// When only a partial line is left it moves to the start of in_buf to wait
// for the rest; a partial line that fills the whole buffer is given as a
// line of its own (cut).  When everything is taken both indexes go back to
// 0.  The pointer is valid until the next call on this record.
char *ascii_next_line(interactive_t *ip);
