// addr_client.cpp — address server requests, replies and the host-name
// cache.  See addr_client.h.
#include "backend/addr_client.h"

#include <arpa/inet.h>

#include <cstring>

#include "values/stralloc.h"

ipentry iptable[IPSIZE];
int ipcur = 0;

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

void put_int32(char *p, int32_t v) {
  std::memcpy(p, &v, 4);  // host byte order: both ends run on the same kind of host
}

}  // namespace

int32_t addr_request_kind(const char *text) {
  return is_digit(text[0]) ? ADDR_KIND_ADDRESS : ADDR_KIND_NAME;
}

size_t addr_encode_request(const char *text, int32_t kind, char *buf, size_t buf_len) {
  size_t len = std::strlen(text);
  size_t size = addr_request_size(len);
  if (size > buf_len || size > 0x7fffffff) return 0;
  put_int32(buf, ADDR_MSG_NAMEBYIP);
  put_int32(buf + 4, static_cast<int32_t>(4 + len + 1));
  put_int32(buf + 8, kind);
  std::memcpy(buf + ADDR_REQUEST_HEADER, text, len + 1);
  return size;
}

bool addr_parse_dotted(const char *text, uint32_t *addr) {
  // inet_pton accepts exactly four decimal parts of 0..255 (no "127.1", no
  // hex), unlike inet_addr, which also cannot tell 255.255.255.255 from an
  // error.
  in_addr a{};
  if (inet_pton(AF_INET, text, &a) != 1) return false;
  if (addr) *addr = a.s_addr;
  return true;
}

bool addr_query_is_safe(const char *text) {
  if (!*text) return false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
    if (*p <= ' ' || *p == 0x7f) return false;
  return true;
}

bool addr_parse_reply(char *buf, size_t len, addr_reply *out) {
  buf[len] = '\0';
  char *space = std::strchr(buf, ' ');
  if (!space) return false;
  *space = '\0';
  char *answer = space + 1;
  char *nl = std::strchr(answer, '\n');
  bool address = is_digit(buf[0]);
  if (nl) {
    *nl = '\0';
  } else if (address) {
    return false;
  }
  if (address && !addr_parse_dotted(buf)) return false;
  out->query = buf;
  out->answer = answer;
  out->is_address = address;
  return true;
}

// ---- reply framing ----

void addr_reply_reader::push(const char *data, size_t len) {
  pending = data;
  pending_len = len;
}

char *addr_reply_reader::next_line(size_t *len) {
  if (line_out) {
    have = 0;
    line_out = false;
  }
  while (pending_len > 0) {
    char c = *pending++;
    pending_len--;
    if (skipping) {
      if (c == '\n') skipping = false;
      continue;
    }
    if (have == ADDR_REPLY_LINE_MAX) {  // overlong: drop what we have and the rest
      have = 0;
      skipping = (c != '\n');
      continue;
    }
    buf[have++] = c;
    if (c == '\n') {
      buf[have] = '\0';
      *len = have;
      line_out = true;
      return buf;
    }
  }
  pending = nullptr;
  return nullptr;
}

void addr_reply_reader::reset() {
  have = 0;
  skipping = false;
  line_out = false;
  pending = nullptr;
  pending_len = 0;
}

// ---- the host-name cache ----

void add_ip_entry(uint32_t addr, const char *name) {
  if (query_ip_cache(addr)) return;
  ipentry &e = iptable[ipcur];
  char *copy = make_shared_string(name);  // before the release: name may be e.name
  if (e.name) free_string(e.name);
  e.addr = addr;
  e.name = copy;
  ipcur = (ipcur + 1) % IPSIZE;
}

const char *query_ip_cache(uint32_t addr) {
  for (const ipentry &e : iptable)
    if (e.name && e.addr == addr) return e.name;
  return nullptr;
}

void clear_ip_table() {
  for (ipentry &e : iptable) {
    if (e.name) free_string(e.name);
    e = ipentry{};
  }
  ipcur = 0;
}
