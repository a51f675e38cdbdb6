// xalloc_pool.h — size classes for small blocks, behind xalloc.
//
// Most of the driver's blocks are small and short-lived (the pieces of an
// exploded string, string headers, value records).  The pool serves every
// request of up to MAX_SMALL bytes from one of 16 size classes (multiples of
// 16 bytes), each a LIFO free list over 64 KiB chunks that hold only that
// class, so a block costs a pointer pop and a push with no per-block header.
// Chunks are never given back: freed blocks wait on their class's list.
//
// Which blocks are the pool's is told by the address alone: a two-level map
// from chunk number to class, so xfree can tell a pool block from one of the
// system allocator without reading the block.
//
// Blocks are aligned to 16 bytes, like malloc's.  The pool is not
// thread-safe (the driver allocates on one thread).  Under AddressSanitizer
// free blocks and unused chunk space are poisoned, so a use after release
// is reported (until the block is handed out again).
#pragma once

#include <cstddef>
#include <cstdint>

class small_block_pool {
 public:
  static constexpr size_t GRANULE = 16;
  static constexpr size_t CLASSES = 16;
  static constexpr size_t MAX_SMALL = GRANULE * CLASSES;
  static constexpr size_t CHUNK = 64 * 1024;

  // Gets CHUNK bytes aligned to CHUNK (null when there are none); gives
  // back such a chunk.
  using chunk_source = void *(*)();
  using chunk_sink = void (*)(void *);

  // Constant-initialised, so a pool with static storage is ready before
  // any constructor runs.  The destructor gives nothing back (blocks may
  // still be freed by static destructors at exit); give_back_all does.
  constexpr small_block_pool(chunk_source get, chunk_sink put) : get_(get), put_(put) {}
  small_block_pool(const small_block_pool &) = delete;
  small_block_pool &operator=(const small_block_pool &) = delete;

  // Returns every chunk to the sink and forgets them: every block of the
  // pool is gone.  For a pool that is itself going away.
  void give_back_all();

  // A block of at least `size` bytes (1..MAX_SMALL); null when no chunk
  // could be had (the caller then uses the system allocator).
  void *allocate(size_t size) {
    size_t index = size ? (size - 1) / GRANULE : 0;
    size_class &c = classes_[index];
    free_block *b = c.free;
    if (!b || POISONED) return allocate_slow(index);
    c.free = b->next;
    in_use_ += (index + 1) * GRANULE;
    return b;
  }
  // The usable size of `p` when it is a block of this pool, else 0.  Any
  // address may be asked about.
  size_t block_size(const void *p) const {
    uintptr_t k = reinterpret_cast<uintptr_t>(p) / CHUNK;
    if (k >= TOP * LEAF) return 0;
    const uint8_t *leaf = top_[k / LEAF];
    return leaf ? leaf[k % LEAF] * GRANULE : 0;
  }
  // Returns a block of this pool to its class.
  void release(void *p) { release(p, block_size(p)); }
  // The same when its block_size is known.
  void release(void *p, size_t bytes) {
    if (POISONED) return release_poisoned(p, bytes);
    size_class &c = classes_[bytes / GRANULE - 1];
    auto *b = static_cast<free_block *>(p);
    b->next = c.free;
    c.free = b;
    in_use_ -= bytes;
  }
  // Bytes of the blocks handed out and not released (class sizes).
  size_t in_use() const { return in_use_; }

 private:
  // Chunk numbers below 2^31: addresses below 2^47, the user half of an
  // x86_64 or AArch64 address space.  A chunk above that is not used.
  static constexpr size_t LEAF = 1 << 16;
  static constexpr size_t TOP = 1 << 15;

  struct free_block {
    free_block *next;
  };
  struct size_class {
    free_block *free = nullptr;
    char *bump = nullptr;  // the unused rest of the newest chunk
    char *end = nullptr;
  };

  // Under AddressSanitizer every free block is poisoned: the out-of-line
  // paths unpoison and poison around the list.
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool POISONED = true;
#else
  static constexpr bool POISONED = false;
#endif

  void *allocate_slow(size_t index);
  void release_poisoned(void *p, size_t bytes);
  bool add_chunk(size_class &c, size_t index);

  chunk_source get_;
  chunk_sink put_;
  size_class classes_[CLASSES];
  size_t in_use_ = 0;
  // Chunk number -> class index + 1 (0: not ours), in leaves of LEAF
  // chunks.  The top level is allocated with the first chunk; until then
  // it is the shared empty one (so that the pool itself stays small and
  // its static instance needs no space in the program file).
  static uint8_t *empty_top_[TOP];
  uint8_t **top_ = empty_top_;
};
