// outbuf.cpp — the capped, growable text accumulator.
#include "values/outbuf.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "values/stack.h"
#include "values/stralloc.h"

void outbuf_zero(outbuffer_t *ob) {
  ob->real_size = 0;
  ob->buffer = nullptr;
}

// Reserves room only: real_size stays put and the caller advances it after writing. A request past
// the cap is granted in part, so at 65530 characters a request for 10 returns 5.
int outbuf_extend(outbuffer_t *ob, int len) {
  if (len <= 0) return 0;
  int room = OUTBUF_MAX - ob->real_size;
  if (room <= 0) return 0;
  if (len > room) len = room;
  if (!ob->buffer) {
    ob->buffer = int_new_string(static_cast<size_t>(len));
    ob->buffer[0] = '\0';
    return len;
  }
  int need = ob->real_size + len;
  // While text is being built, the string header's size field holds the capacity, not the text
  // length; outbuf_fix makes the two agree again.
  int cap = static_cast<int>(COUNTED_STRLEN(ob->buffer));
  if (need > cap) {
    // Doubling keeps repeated appends cheap: at 80 of 80 characters, one more gives need 81 and a
    // new capacity of 162.
    long long grown = 2LL * need;
    if (grown > OUTBUF_MAX) grown = OUTBUF_MAX;
    ob->buffer = extend_string(ob->buffer, static_cast<size_t>(grown));
  }
  return len;
}

namespace {

void add_n(outbuffer_t *ob, const char *text, int len) {
  int n = outbuf_extend(ob, len);
  if (n <= 0) return;
  std::memcpy(ob->buffer + ob->real_size, text, static_cast<size_t>(n));
  ob->real_size += n;
  ob->buffer[ob->real_size] = '\0';
}

}  // namespace

void outbuf_add(outbuffer_t *ob, const char *text) {
  size_t len = std::strlen(text);
  // Clamped while still a size_t, so a huge length cannot turn negative when narrowed to int.
  add_n(ob, text, len > static_cast<size_t>(OUTBUF_MAX) ? OUTBUF_MAX : static_cast<int>(len));
}

void outbuf_addchar(outbuffer_t *ob, char c) {
  if (c == '\0') return;  // a Marl string never holds a NUL
  if (!ob->buffer) {
    // Starts with 80 characters of room, where outbuf_extend would reserve just one for a
    // single-character request.
    ob->buffer = int_new_string(80);
    ob->buffer[0] = '\0';
  } else if (outbuf_extend(ob, 1) < 1) {
    return;
  }
  ob->buffer[ob->real_size++] = c;
  ob->buffer[ob->real_size] = '\0';
}

void outbuf_addv(outbuffer_t *ob, const char *fmt, ...) {
  char area[10240];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(area, sizeof area, fmt, ap);
  va_end(ap);
  if (!ob || n <= 0) return;
  // vsnprintf returns the untruncated length: for a 12000-character result, n drops to the 10239
  // that area really holds.
  if (n >= static_cast<int>(sizeof area)) n = static_cast<int>(sizeof area) - 1;
  // A NUL formatted through %c ends the text early, hence the strlen.
  add_n(ob, area, static_cast<int>(std::strlen(area)) < n ? static_cast<int>(std::strlen(area)) : n);
}

void outbuf_fix(outbuffer_t *ob) {
  if (ob->buffer && COUNTED_STRLEN(ob->buffer) != static_cast<uint32_t>(ob->real_size))
    ob->buffer = extend_string(ob->buffer, static_cast<size_t>(ob->real_size));
}

void outbuf_push(outbuffer_t *ob) {
  // Checked first, so that on overflow the text still belongs to `ob` and outbuf_free can release
  // it.
  check_stack_room(1);
  if (!ob->buffer) {
    push_constant_string("");
    return;
  }
  outbuf_fix(ob);
  // extend_string writes no NUL, so the text is terminated again after a resize.
  ob->buffer[ob->real_size] = '\0';
  push_malloced_string(ob->buffer);
  // The stack now owns the reference; forgetting the pointer keeps a later outbuf_free from
  // dropping it a second time.
  outbuf_zero(ob);
}

void outbuf_free(outbuffer_t *ob) {
  if (ob->buffer) free_malloced_string(ob->buffer);
  outbuf_zero(ob);
}
