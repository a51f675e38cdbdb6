// outbuf.h — a growable text accumulator capped at 65535 characters.
//
// Used by status reports, error messages and formatting.  The text is a
// malloc'd string (stralloc.h); outbuf_push hands it to the value stack.
// Text beyond the cap is silently dropped.  Nothing here raises, except
// outbuf_push's stack-overflow check.
#pragma once

#include <cstdint>

constexpr int32_t OUTBUF_MAX = 65535;

struct outbuffer_t {
  int32_t real_size;
  char *buffer;  // text of a malloc'd string, or null while empty
};

void outbuf_zero(outbuffer_t *ob);
// Ensures room for `len` more characters; returns how many may be added.
int outbuf_extend(outbuffer_t *ob, int len);
void outbuf_add(outbuffer_t *ob, const char *text);
void outbuf_addchar(outbuffer_t *ob, char c);
// Formats into a bounded area of 10,240 characters and appends the result
// (cut there); a null `ob` only formats.
void outbuf_addv(outbuffer_t *ob, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Shrinks the string to real_size.
void outbuf_fix(outbuffer_t *ob);
// Shrinks the string and pushes it as a malloc'd string value (an empty
// buffer pushes the constant ""); the buffer is left empty.
void outbuf_push(outbuffer_t *ob);
// Releases the text (for a caller that gives up on the report).
void outbuf_free(outbuffer_t *ob);
