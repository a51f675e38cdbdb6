// addr_client.h — the driver's half of the address server wire protocol, and
// the cache of host names it fills.
//
// Owns: the host-name cache `iptable` (200 entries, overwritten in turn at
// `ipcur`).  Knows no objects, sockets or callbacks: it encodes requests,
// splits and checks replies, and caches names.  The connection itself, the
// pending resolve requests and their callbacks belong to the caller.
//
// Requests (driver to server), integers 32-bit in host byte order:
//   [type = 2][length = 4 + text length + 1][kind][text NUL]
// kind 0: the text is a dotted address, find its name; kind 1: the text is a
// name, find its address.
//
// Replies (server to driver): "<query> <answer>\n", the answer "0" when
// nothing was found.  The server may answer several requests in one write,
// and TCP may split a reply across reads, so replies are framed by their
// newline (addr_reply_reader) before they are checked (addr_parse_reply).
//
// Nothing here raises error().  The cache takes shared strings from
// stralloc.h.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t ADDR_MSG_NAMEBYIP = 2;  // the one message type the driver sends
constexpr int32_t ADDR_KIND_ADDRESS = 0;  // text is an address: find its name
constexpr int32_t ADDR_KIND_NAME = 1;     // text is a name: find its address
constexpr size_t ADDR_REQUEST_HEADER = 12;
// Longest text that resolve() hands to the server; longer ones are answered
// at once without a lookup.
constexpr size_t ADDR_MAX_QUERY = 87;

// The kind a text is sent with: an address when it begins with a digit.
int32_t addr_request_kind(const char *text);

// Size of the request for a text of `text_len` characters.
constexpr size_t addr_request_size(size_t text_len) { return ADDR_REQUEST_HEADER + text_len + 1; }

// Writes the request for `text` (no NUL inside; its length ends at the
// first NUL) into `buf`; returns its size, or 0 when it does not fit in
// `buf_len` bytes.
size_t addr_encode_request(const char *text, int32_t kind, char *buf, size_t buf_len);

// True for a strict dotted-quad IPv4 address ("a.b.c.d", each 0..255); the
// address goes to `*addr` in network byte order when `addr` is given.
bool addr_parse_dotted(const char *text, uint32_t *addr = nullptr);

// True when `text` can travel in a request and come back in a reply line
// unchanged: non-empty, and no space or control character (a space or a
// newline inside would let the text forge the framing of a reply).
bool addr_query_is_safe(const char *text);

struct addr_reply {
  const char *query;   // NUL-terminated, inside the caller's buffer
  const char *answer;  // NUL-terminated, inside the caller's buffer
  bool is_address;     // the query begins with a digit: an address lookup
};

// Checks one reply and cuts it in place: `buf` holds `len` bytes of reply
// text followed by a NUL (so buf[len] must be writable); the text counts up
// to its first NUL.  The query is the text before the first space; the
// answer runs from after it to the first newline (or the end).  Rejected
// (false): no space; or a query that begins with a digit when there is no
// newline or the query is not a valid dotted address.
bool addr_parse_reply(char *buf, size_t len, addr_reply *out);

// Frames the reply stream into lines.  Feed each read with push(), then take
// lines with next_line() until it returns null.  A line longer than
// ADDR_REPLY_LINE_MAX is dropped up to its newline (such a reply cannot come
// from a sane server; dropping keeps the stream in step).
constexpr size_t ADDR_REPLY_LINE_MAX = 512;

struct addr_reply_reader {
  char buf[ADDR_REPLY_LINE_MAX + 1];
  size_t have = 0;        // bytes of the unfinished line in buf
  bool skipping = false;  // inside an overlong line: drop until its newline
  bool line_out = false;  // buf holds the line last handed out
  const char *pending = nullptr;  // unread rest of the last push
  size_t pending_len = 0;

  // Hands a chunk of received bytes to the reader.  The chunk must stay
  // valid until next_line() has returned null.
  void push(const char *data, size_t len);
  // The next complete line with its newline, NUL-terminated in the reader's
  // own buffer (valid until the next call); its length in *len.  Null when
  // the data pushed so far holds no further complete line; an unfinished
  // line is kept for the next push.
  char *next_line(size_t *len);
  void reset();
};

// ---- the host-name cache ----

constexpr int IPSIZE = 200;

struct ipentry {
  uint32_t addr;  // IPv4 address, network byte order
  char *name;     // shared string with one reference, or null when unused
};

extern ipentry iptable[IPSIZE];
extern int ipcur;

// Caches `name` for `addr` unless the address is cached already: the entry
// at ipcur is overwritten (its old name released) and ipcur advances modulo
// IPSIZE.  Takes its own reference to a shared copy of `name`.
void add_ip_entry(uint32_t addr, const char *name);
// The cached name of `addr` (not refed), or null.
const char *query_ip_cache(uint32_t addr);
// Empties the cache, releasing every name, and resets ipcur.
void clear_ip_table();
