// xalloc_pool.cpp — size classes for small blocks.
#include "driver/xalloc_pool.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

uint8_t *small_block_pool::empty_top_[small_block_pool::TOP] = {};

// Walks the chunk map rather than the free lists, so blocks still handed out go too; afterwards
// the pool is empty and can be used again.
void small_block_pool::give_back_all() {
  if (top_ == empty_top_) return;
  for (size_t t = 0; t < TOP; t++) {
    uint8_t *leaf = top_[t];
    if (!leaf) continue;
    for (size_t i = 0; i < LEAF; i++) {
      if (!leaf[i]) continue;
      // The map position is the address: t = 1, i = 2 gives chunk number 65538, hence address
      // 0x100020000.
      void *chunk = reinterpret_cast<void *>((t * LEAF + i) * CHUNK);
      POOL_UNPOISON(chunk, CHUNK);
      put_(chunk);
    }
    std::free(leaf);
  }
  std::free(top_);
  top_ = empty_top_;
  for (size_class &c : classes_) c = size_class{};
  in_use_ = 0;
}

bool small_block_pool::add_chunk(size_class &c, size_t index) {
  char *chunk = static_cast<char *>(get_());
  if (!chunk) return false;
  uintptr_t k = reinterpret_cast<uintptr_t>(chunk) / CHUNK;
  if (k >= TOP * LEAF) {
    put_(chunk);
    return false;
  }
  // The shared empty table must stay all null, so a private one replaces it before the first leaf
  // is stored.
  if (top_ == empty_top_) {
    auto **top = static_cast<uint8_t **>(std::calloc(TOP, sizeof(uint8_t *)));
    if (!top) {
      put_(chunk);
      return false;
    }
    top_ = top;
  }
  uint8_t *&leaf = top_[k / LEAF];
  if (!leaf) {
    leaf = static_cast<uint8_t *>(std::calloc(LEAF, 1));
    if (!leaf) {
      put_(chunk);
      return false;
    }
  }
  // Stored one up because 0 means no chunk of ours: index 2 is kept as 3, which block_size turns
  // into 48 bytes.
  leaf[k % LEAF] = static_cast<uint8_t>(index + 1);
  POOL_POISON(chunk, CHUNK);
  c.bump = chunk;
  c.end = chunk + CHUNK;
  return true;
}

void *small_block_pool::allocate_slow(size_t index) {
  size_t bytes = (index + 1) * GRANULE;
  size_class &c = classes_[index];
  // The link lies inside the free block, so unpoisoning has to come before b->next is read.
  if (free_block *b = c.free) {
    POOL_UNPOISON(b, bytes);
    c.free = b->next;
    in_use_ += bytes;
    return b;
  }
  // The tail of a chunk too short for one more block stays unused.
  if (static_cast<size_t>(c.end - c.bump) < bytes && !add_chunk(c, index)) return nullptr;
  // For 48-byte blocks a chunk yields 1365 and leaves 16 bytes over.
  void *p = c.bump;
  c.bump += bytes;
  in_use_ += bytes;
  POOL_UNPOISON(p, bytes);
  return p;
}

void small_block_pool::release_poisoned(void *p, size_t bytes) {
  size_class &c = classes_[bytes / GRANULE - 1];
  auto *b = static_cast<free_block *>(p);
  b->next = c.free;
  c.free = b;
  in_use_ -= bytes;
  // Poisoning comes last, since the link above is written into the block itself.
  POOL_POISON(b, bytes);
}
