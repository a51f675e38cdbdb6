// xalloc.cpp — allocation that never returns null, with the emergency reserve.
#include "driver/xalloc.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "driver/debug.h"
#include "driver/xalloc_pool.h"

void *reserved_area = nullptr;
int reserved_size = 0;
int going_to_exit = 0;
int slow_shut_down_to_do = 0;

void init_reserve() {
  if (reserved_size > 0) reserved_area = std::malloc(static_cast<size_t>(reserved_size));
}

namespace {

// Called when the system allocator failed: spend the reserve once, then give up.
void out_of_memory() {
  if (reserved_area) {
    std::free(reserved_area);
    reserved_area = nullptr;
    static const char msg[] = "Temporarily out of MEMORY. Freeing reserve.\n";
    // Straight to descriptor 1: stdio may itself need memory.
    ssize_t ignored = write(1, msg, sizeof msg - 1);
    (void)ignored;
    slow_shut_down_to_do = 6;
    return;
  }
  going_to_exit = 1;
  fatal("Totally out of MEMORY.\n");
}

}  // namespace

namespace {

// Blocks of up to small_block_pool::MAX_SMALL bytes come from the pool,
// except under AddressSanitizer: there every block is the sanitizer's own,
// so that overruns and uses after free are caught with full precision.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool use_pool = false;
#else
constexpr bool use_pool = true;
#endif

void *system_alloc(size_t size) {
  for (;;) {
    if (going_to_exit) std::exit(3);
    void *p = std::malloc(size ? size : 1);
    if (p) return p;
    out_of_memory();
  }
}

// Chunks come from the system an arena (16 of them) at a time, aligned by
// trimming a mapping one chunk larger than the arena.  Untouched chunks
// cost address space only.
constexpr size_t ARENA = 16 * small_block_pool::CHUNK;

void *get_chunk() {
  static char *next = nullptr, *end = nullptr;
  constexpr size_t CHUNK = small_block_pool::CHUNK;
  while (next == end) {
    if (going_to_exit) std::exit(3);
    size_t span = ARENA + CHUNK;
    void *m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
      out_of_memory();
      continue;
    }
    uintptr_t from = reinterpret_cast<uintptr_t>(m);
    uintptr_t start = (from + CHUNK - 1) & ~(CHUNK - 1);
    if (start > from) munmap(m, start - from);
    size_t tail = from + span - (start + ARENA);
    if (tail) munmap(reinterpret_cast<void *>(start + ARENA), tail);
    next = reinterpret_cast<char *>(start);
    end = next + ARENA;
  }
  void *p = next;
  next += CHUNK;
  return p;
}

void put_chunk(void *p) { munmap(p, small_block_pool::CHUNK); }

// Constant-initialised and never given back: blocks may be freed by
// static destructors at exit.
constinit small_block_pool the_pool(get_chunk, put_chunk);

inline small_block_pool &pool() { return the_pool; }

}  // namespace

void *xalloc(size_t size) {
  if (use_pool && size <= small_block_pool::MAX_SMALL) {
    if (void *p = pool().allocate(size)) return p;
  }
  return system_alloc(size);
}

void *xrealloc(void *old, size_t size) {
  if (!old) return xalloc(size);
  if (use_pool) {
    if (size_t room = pool().block_size(old)) {
      if (size <= room) return old;
      void *p = xalloc(size);
      std::memcpy(p, old, room);
      pool().release(old, room);
      return p;
    }
  }
  for (;;) {
    if (going_to_exit) std::exit(3);
    void *p = std::realloc(old, size ? size : 1);
    if (p) return p;
    out_of_memory();
  }
}

void xfree(void *p) {
  if (use_pool) {
    // Null is no pool block: no chunk lies at address 0.
    if (size_t room = pool().block_size(p)) {
      pool().release(p, room);
      return;
    }
  }
  std::free(p);
}

size_t xalloc_usable_size(void *p) {
  if (use_pool) {
    if (size_t room = pool().block_size(p)) return room;
  }
  return malloc_usable_size(p);
}

size_t xalloc_pool_in_use() { return use_pool ? pool().in_use() : 0; }
