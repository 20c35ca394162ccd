// MemPool rounding, dedicated blocks, and block reuse through the free list.
#include "core/mem_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/fresh_synth.h"

namespace ondalyre {
namespace {

class MemPoolTest : public ::testing::Test {
 protected:
  test::FreshSynth synth_;
};

TEST_F(MemPoolTest, RoundsToEightAndAligns) {
  MemPool pool;
  struct Case {
    size_t request;
    size_t taken;
  } cases[] = {{1, 8}, {8, 8}, {9, 16}, {0, 0}, {100, 104}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    pool_alloc(pool, 1);  // make sure there is a block
    const size_t before = pool_room(pool);
    void* p = pool_alloc(pool, c.request);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(before - pool_room(pool), c.taken);
  }
  EXPECT_EQ(pool.total, MEM_POOL_BLOCK_SIZE);
}

TEST_F(MemPoolTest, LargeRequestGetsItsOwnBlock) {
  MemPool pool;
  pool_alloc(pool, 16);
  auto* big = static_cast<unsigned char*>(pool_alloc(pool, 8193));
  std::memset(big, 0xAB, 8193);  // the whole request is usable
  EXPECT_EQ(pool.total, MEM_POOL_BLOCK_SIZE + 8200);
  EXPECT_EQ(pool_room(pool), 0u);
  pool_reuse(pool);
  EXPECT_EQ(global_block_count(), 1);  // the dedicated block went back to the system
  EXPECT_EQ(pool.total, 0u);
}

TEST_F(MemPoolTest, FullBlockIsNeverRevisited) {
  MemPool pool;
  auto* old_block = static_cast<unsigned char*>(pool_alloc(pool, MEM_POOL_BLOCK_SIZE - 96));
  ASSERT_EQ(pool_room(pool), 96u);
  auto* fresh = static_cast<unsigned char*>(pool_alloc(pool, 100));  // takes 104 > 96
  EXPECT_EQ(pool.total, 2 * MEM_POOL_BLOCK_SIZE);
  EXPECT_EQ(pool_room(pool), MEM_POOL_BLOCK_SIZE - 104);
  auto* small = static_cast<unsigned char*>(pool_alloc(pool, 8));
  EXPECT_EQ(small, fresh + 104);  // the old block's 96 bytes stay unused
  EXPECT_NE(small, old_block + MEM_POOL_BLOCK_SIZE - 96);
}

TEST_F(MemPoolTest, StandardBlocksAreSharedBetweenPools) {
  {
    MemPool a;
    pool_alloc(a, 5000);
    pool_alloc(a, 5000);
    char* text = pool_strdup(a, "kept text");
    EXPECT_STREQ(text, "kept text");
  }  // the destructor gives the blocks back
  EXPECT_EQ(global_block_count(), 2);
  MemPool b;
  pool_alloc(b, 10);
  EXPECT_EQ(global_block_count(), 1);
  pool_reuse(b);
  EXPECT_EQ(free_global_blocks(), 2);
  EXPECT_EQ(global_block_count(), 0);
}

}  // namespace
}  // namespace ondalyre
