// scratchpad.cpp — a compile-long arena for lexer texts.
#include "compiler/scratchpad.h"

#include <cstring>

#include "driver/xalloc.h"

namespace {

constexpr size_t SCRATCH_BLOCK = 4096;

// Small texts share blocks; a text that does not fit gets a block of its own.
struct scratch_block {
  scratch_block *next;
  size_t used;
  size_t cap;
  char text[1];
};
scratch_block *blocks = nullptr;

char *scratch_alloc(size_t n) {
  if (!blocks || blocks->cap - blocks->used < n) {
    size_t cap = n > SCRATCH_BLOCK / 4 ? n : SCRATCH_BLOCK;
    auto *b = static_cast<scratch_block *>(xalloc(sizeof(scratch_block) + cap));
    b->used = 0;
    b->cap = cap;
    if (cap == SCRATCH_BLOCK || !blocks) {
      b->next = blocks;
      blocks = b;
    } else {
      // Keep the shared block on top so small texts go on filling it.
      b->next = blocks->next;
      blocks->next = b;
      b->used = n;
      return b->text;
    }
  }
  char *p = blocks->text + blocks->used;
  blocks->used += n;
  return p;
}

}  // namespace

char *scratch_copy(const char *text, size_t len) {
  char *p = scratch_alloc(len + 1);
  memcpy(p, text, len);
  p[len] = 0;
  return p;
}

char *scratch_copy(const char *text) { return scratch_copy(text, strlen(text)); }

char *scratch_join(const char *a, const char *b) {
  size_t la = strlen(a), lb = strlen(b);
  char *p = scratch_alloc(la + lb + 1);
  memcpy(p, a, la);
  memcpy(p + la, b, lb + 1);
  return p;
}

void scratch_reset() {
  while (blocks) {
    scratch_block *n = blocks->next;
    xfree(blocks);
    blocks = n;
  }
}
