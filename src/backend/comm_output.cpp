// comm_output.cpp — add_message: text for an object's connection, through
// its shadows, into the output ring, and on to a snooper.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "backend/comm.h"
#include "backend/output_ring.h"
#include "driver/debug.h"
#include "driver/rc.h"
#include "interpreter/call.h"
#include "interpreter/frame.h"
#include "objects/add_message.h"
#include "objects/object.h"
#include "values/arith.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

// Pushes a Marl string of the `len` bytes of `text`.
void push_text(const char *text, int len) {
  char *s = int_new_string(static_cast<size_t>(len));
  std::memcpy(s, text, static_cast<size_t>(len));
  s[len] = '\0';
  push_malloced_string(s);
}

// The shadows of `ob` may take the text: from the topmost shadow, or from
// the one below the current object when that is one of them, down to `ob`.
// True when one of them had a catch_tell.
bool offered_to_shadows(object_t *ob, const char *text, int len) {
  object_t *start = ob;
  while (object_t *above = object_shadowed(start)) start = above;
  for (object_t *s = object_shadowed(ob); s; s = object_shadowed(s)) {
    if (s == current_object) {
      start = object_shadowing(s);
      break;
    }
  }
  for (object_t *s = start; s && s != ob; s = object_shadowing(s)) {
    push_text(text, len);
    if (apply("catch_tell", s, 1, ORIGIN_DRIVER)) return true;
  }
  return false;
}

// Queues text for a telnet connection: a data byte 255 goes out as IAC IAC,
// so that text can never pass for a telnet command.  The pair is queued
// whole or not at all.
void queue_telnet_text(interactive_t *ip, const char *text, int len) {
  output_writer &w = socket_writer();
  int start = 0;
  for (int i = 0; i <= len; i++) {
    if (i < len && static_cast<unsigned char>(text[i]) != 255) continue;
    if (i > start && output_add(ip, text + start, static_cast<size_t>(i - start), w) != OUTPUT_QUEUED) return;
    if (i == len) return;
    if (ip->out_count + 2 > MESSAGE_BUF_SIZE) {
      if (!flush_message(ip, w)) {
        debug_message("Broken connection during add_message.\n");
        return;
      }
      if (ip->out_count + 2 > MESSAGE_BUF_SIZE) return;
    }
    output_add(ip, "\xff\xff", 2, w);
    start = i + 1;
  }
}

}  // namespace

void add_message(object_t *ob, const char *text, int len) {
  interactive_t *ip = ob && !object_is_destructed(ob) ? object_interactive(ob) : nullptr;
  if (!ip || (ip->conn_flags & (C_CLOSING | C_NET_DEAD))) {
    std::fputc(']', stderr);
    std::fwrite(text, 1, static_cast<size_t>(len), stderr);
    return;
  }
  if (object_shadowed(ob) && offered_to_shadows(ob, text, len)) return;
  if (!conn_alive(ip, ob) || (ip->conn_flags & C_NET_DEAD)) return;
  if (ip->port_kind == PORT_TELNET)
    queue_telnet_text(ip, text, len);
  else
    output_add(ip, text, static_cast<size_t>(len), socket_writer());
  if (ip->snooped_by && ip->snooped_by->user) {
    push_text(text, len);
    safe_apply("receive_snoop", ip->snooped_by->user, 1, ORIGIN_DRIVER);
  }
  add_message_calls = marl_arith::inc(add_message_calls);
}

void add_vmessage(object_t *ob, const char *format, ...) {
  char buf[10240];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return;
  if (n >= static_cast<int>(sizeof buf)) n = static_cast<int>(sizeof buf) - 1;
  add_message(ob, buf, n);
  interactive_t *ip = ob && !object_is_destructed(ob) ? object_interactive(ob) : nullptr;
  if (ip && ip->out_count > 0) conn_flush(ip);
}
