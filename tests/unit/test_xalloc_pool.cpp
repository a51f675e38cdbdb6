// The small-block pool: size classes, reuse, block identification by
// address, and (under AddressSanitizer) poisoned free blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "driver/xalloc.h"
#include "driver/xalloc_pool.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

int chunks_out = 0;

void *test_chunk() {
  chunks_out++;
  return std::aligned_alloc(small_block_pool::CHUNK, small_block_pool::CHUNK);
}
void put_test_chunk(void *p) {
  chunks_out--;
  std::free(p);
}

}  // namespace

TEST(SmallBlockPool, ClassesAlignmentAndOwnership) {
  auto *pool = new small_block_pool(test_chunk, put_test_chunk);
  std::vector<void *> blocks;
  for (size_t size = 1; size <= small_block_pool::MAX_SMALL; size++) {
    void *p = pool->allocate(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    size_t room = pool->block_size(p);
    EXPECT_GE(room, size);
    EXPECT_LT(room, size + 16);  // the next multiple of 16
    std::memset(p, 0xab, room);
    blocks.push_back(p);
  }
  // Not the pool's: a block of the system allocator, a stack address, null.
  void *other = std::malloc(32);
  int local = 0;
  EXPECT_EQ(pool->block_size(other), 0u);
  EXPECT_EQ(pool->block_size(&local), 0u);
  EXPECT_EQ(pool->block_size(nullptr), 0u);
  std::free(other);
  EXPECT_EQ(chunks_out, 16);  // one chunk per class
  EXPECT_GT(pool->in_use(), 0u);
  for (void *p : blocks) pool->release(p);
  EXPECT_EQ(pool->in_use(), 0u);
  pool->give_back_all();
  delete pool;
  EXPECT_EQ(chunks_out, 0);
}

TEST(SmallBlockPool, ReleasedBlocksComeBackLastInFirstOutAndChunksFill) {
  auto *pool = new small_block_pool(test_chunk, put_test_chunk);
  void *a = pool->allocate(24);
  void *b = pool->allocate(30);
  EXPECT_NE(a, b);
  pool->release(a);
  pool->release(b);
  EXPECT_EQ(pool->allocate(17), b);
  EXPECT_EQ(pool->allocate(32), a);
  // 48-byte blocks do not divide a chunk: the short tail is skipped and
  // no block crosses into the next chunk.
  std::set<uintptr_t> seen;
  size_t n = 3 * small_block_pool::CHUNK / 48;
  for (size_t i = 0; i < n; i++) {
    auto p = reinterpret_cast<uintptr_t>(pool->allocate(48));
    EXPECT_EQ(p / small_block_pool::CHUNK, (p + 47) / small_block_pool::CHUNK);
    EXPECT_TRUE(seen.insert(p).second);
  }
  pool->give_back_all();
  delete pool;
  EXPECT_EQ(chunks_out, 0);
}

TEST(SmallBlockPool, NoChunkMeansNoBlock) {
  small_block_pool pool([]() -> void * { return nullptr; }, [](void *) {});
  EXPECT_EQ(pool.allocate(8), nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(SmallBlockPool, FreeBlocksArePoisoned) {
  auto *pool = new small_block_pool(test_chunk, put_test_chunk);
  char *p = static_cast<char *>(pool->allocate(40));
  EXPECT_FALSE(__asan_address_is_poisoned(p));
  EXPECT_FALSE(__asan_address_is_poisoned(p + 47));
  EXPECT_TRUE(__asan_address_is_poisoned(p + 48));  // not yet handed out
  pool->release(p);
  EXPECT_TRUE(__asan_address_is_poisoned(p));
  EXPECT_TRUE(__asan_address_is_poisoned(p + 47));
  EXPECT_EQ(pool->allocate(33), p);
  EXPECT_FALSE(__asan_address_is_poisoned(p + 47));
  pool->give_back_all();
  delete pool;
}
#endif

// Through xalloc: whatever serves a block, it holds what it was asked for,
// keeps its text through xrealloc across the pool's limit, and xfree takes
// it back.
TEST(Xalloc, ReallocAcrossSizesKeepsContents) {
  for (size_t first : {1, 15, 16, 100, 256, 257, 1000}) {
    char *p = static_cast<char *>(xalloc(first));
    for (size_t i = 0; i < first; i++) p[i] = static_cast<char>(i * 7);
    EXPECT_GE(xalloc_usable_size(p), first);
    size_t kept = first;
    for (size_t size : {first + 1, first / 2 + 1, size_t{300}, size_t{17}, size_t{5000}}) {
      p = static_cast<char *>(xrealloc(p, size));
      EXPECT_GE(xalloc_usable_size(p), size);
      kept = kept < size ? kept : size;
      for (size_t i = 0; i < kept; i++) ASSERT_EQ(p[i], static_cast<char>(i * 7)) << first << " -> " << size;
      for (size_t i = kept; i < size; i++) p[i] = static_cast<char>(i * 7);
      kept = size;
    }
    xfree(p);
  }
  xfree(nullptr);
}
