// lex_input.cpp — the lexer's input buffers: file reads by whole lines and
// text pushed back in front of the read position.
//
// A file frame keeps DEFMAX bytes of room in front of the unread text, so
// pushed-back text (macro expansions, block conversions, #if arguments)
// normally goes straight in front of outp; when a chained buffer is full, a
// further buffer is stacked on top and dropped when consumed.  Refills
// happen only at line boundaries, so a whole line is always in memory: the
// directive parser and the error context rely on that.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "compiler/compile_msg.h"
#include "compiler/lex_internal.h"
#include "driver/xalloc.h"

namespace lexi {

namespace {

// An empty frame used when nothing is open, so that reads see end of file.
char idle_text[2] = {static_cast<char>(LEX_EOF), 0};
input_frame idle_frame = {nullptr, idle_text, 2, idle_text, idle_text + 1, 0, idle_text + 1, -1, true};

}  // namespace

char *outp = idle_text;
input_frame *cur_frame = &idle_frame;
int num_chunks = 0;

namespace {

constexpr size_t FILE_FRAME_SIZE = DEFMAX + 3 * READ_SIZE + 16;

// Reads up to READ_SIZE bytes into the file frame after data_end.  Returns
// the count read (0 at end of file).
size_t read_some(input_frame *f, size_t want) {
  size_t got = 0;
  while (got < want) {
    ssize_t r = read(f->fd, f->data_end + got, want - got);
    if (r <= 0) {
      f->eof = true;
      break;
    }
    got += static_cast<size_t>(r);
    if (memchr(f->data_end + got - r, '\n', static_cast<size_t>(r))) break;
  }
  // A 0xFF byte ends the file; a NUL byte would end a buffer, so it becomes
  // an (illegal) control character instead.
  for (size_t i = 0; i < got; i++) {
    unsigned char c = static_cast<unsigned char>(f->data_end[i]);
    if (c == LEX_EOF) {
      got = i;
      f->eof = true;
      break;
    }
    if (c == 0) f->data_end[i] = '\001';
  }
  return got;
}

// Called when the read position reached the sentinel of a file frame.
void refill(input_frame *f) {
  if (f->eof) return;  // the 0xFF before the sentinel is read instead
  *f->limit = f->saved_byte;
  // Move the unread rest (an incomplete line) to the front.
  size_t rest = static_cast<size_t>(f->data_end - f->limit);
  char *start = f->mem + DEFMAX;
  memmove(start, f->limit, rest);
  f->data_end = start + rest;
  outp = start;
  size_t got = read_some(f, READ_SIZE);
  char *new_data = f->data_end;
  f->data_end += got;
  char *nl = nullptr;
  for (char *p = f->data_end; p > new_data;) {
    if (*--p == '\n') {
      nl = p;
      break;
    }
  }
  if (f->eof) {
    *f->data_end = static_cast<char>(LEX_EOF);
    f->limit = f->data_end + 1;
  } else {
    if (!nl) {
      // The whole read held no newline: force one so the line ends here.
      yyerror("Line too long.");
      *f->data_end++ = '\n';
      nl = f->data_end - 1;
    }
    f->limit = nl + 1;
  }
  f->saved_byte = *f->limit;
  *f->limit = 0;
}

void pop_frame() {
  input_frame *f = cur_frame;
  cur_frame = f->prev ? f->prev : &idle_frame;
  outp = cur_frame->saved_outp;
  if (f->fd >= 0) {
    close(f->fd);
  } else {
    num_chunks--;
  }
  xfree(f->mem);
  xfree(f);
}

}  // namespace

int slow_getc() {
  for (;;) {
    char *at = outp - 1;
    input_frame *f = cur_frame;
    if (at != f->limit) {
      // Cannot happen for file text (NULs are replaced on reading); keep
      // going as if it were a blank.
      return ' ';
    }
    if (f->fd < 0) {
      if (f == &idle_frame) {
        outp = at;
        return LEX_EOF;
      }
      pop_frame();
    } else if (f->eof) {
      // Past the end marker: keep answering end of file.
      outp = at;
      return LEX_EOF;
    } else {
      outp = at;
      refill(f);
    }
    unsigned char c = static_cast<unsigned char>(*outp++);
    if (c) return c;
  }
}

void add_input(const char *text, size_t len) {
  if (len > MAX_PUSHBACK) {
    lexerror("Macro expansion buffer overflow");
    return;
  }
  if (cur_frame == &idle_frame) return;
  if (static_cast<size_t>(outp - cur_frame->mem) >= len) {
    outp -= len;
    memcpy(outp, text, len);
    return;
  }
  if (num_chunks >= MAX_CHUNKS) {
    lexerror("Macro expansion buffer overflow");
    return;
  }
  auto *f = static_cast<input_frame *>(xalloc(sizeof(input_frame)));
  f->cap = CHUNK_SIZE;
  f->mem = static_cast<char *>(xalloc(f->cap));
  f->limit = f->mem + f->cap - 1;
  *f->limit = 0;
  f->saved_byte = 0;
  f->data_end = f->limit;
  f->fd = -1;
  f->eof = false;
  f->prev = cur_frame;
  cur_frame->saved_outp = outp;
  cur_frame = f;
  num_chunks++;
  outp = f->limit - len;
  memcpy(outp, text, len);
}

void add_input(const char *text) { add_input(text, strlen(text)); }

void push_file_frame(int fd) {
  auto *f = static_cast<input_frame *>(xalloc(sizeof(input_frame)));
  f->cap = FILE_FRAME_SIZE;
  f->mem = static_cast<char *>(xalloc(f->cap));
  f->fd = fd;
  f->eof = false;
  f->data_end = f->mem + DEFMAX;
  f->limit = f->data_end;
  f->saved_byte = 0;
  *f->limit = 0;
  f->prev = cur_frame == &idle_frame ? nullptr : cur_frame;
  if (cur_frame) cur_frame->saved_outp = outp;
  cur_frame = f;
  outp = f->limit;  // the first read hits the sentinel and refills
}

void pop_file_frame() {
  while (cur_frame != &idle_frame && cur_frame->fd < 0) pop_frame();
  if (cur_frame != &idle_frame) pop_frame();
}

void drop_all_frames() {
  if (!cur_frame) cur_frame = &idle_frame;
  while (cur_frame != &idle_frame) pop_frame();
  idle_frame.saved_outp = idle_text;
  outp = idle_text;
  num_chunks = 0;
}

void error_context(char *buf, size_t size) {
  // Up to 20 characters of what is left of the current line.
  char text[24];
  int n = 0;
  const char *p = outp;
  if (!p) {
    snprintf(buf, size, "the end of file");
    return;
  }
  while (n < 20) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == 0 || c == '\n' || c == LEX_EOF) break;
    text[n++] = static_cast<char>(c);
    p++;
  }
  text[n] = 0;
  if (n > 0) {
    snprintf(buf, size, "%s", text);
  } else if (static_cast<unsigned char>(*p) == LEX_EOF) {
    snprintf(buf, size, "the end of file");
  } else {
    snprintf(buf, size, "the end of line");
  }
}

}  // namespace lexi
