#pragma once
// MemPool: many small allocations taken from large blocks and released all
// at once.
//
// Requests are rounded up to a multiple of 8 and taken from the newest block;
// when it has no room a new block is put in front (space left in older blocks
// is not used again). Standard blocks hold 8192 bytes; a larger request gets a
// block of exactly its size. pool_reuse (and the pool's destructor) gives
// standard blocks to a process-wide free list that every pool takes from;
// free_global_blocks returns them to the system. A pool is used by one thread
// at a time; the free list is unguarded.

#include <cstddef>

namespace ondalyre {

inline constexpr size_t MEM_POOL_BLOCK_SIZE = 8192;

struct MemBlock;

struct MemPool {
  MemPool() = default;
  ~MemPool();
  MemPool(const MemPool&) = delete;
  MemPool& operator=(const MemPool&) = delete;

  MemBlock* head = nullptr;  // newest block
  size_t total = 0;          // sum of the capacities of its blocks
};

void pool_init(MemPool& pool);
// Space of n bytes (8-byte aligned); never null.
void* pool_alloc(MemPool& pool, size_t n);
char* pool_strdup(MemPool& pool, const char* text);
void pool_reuse(MemPool& pool);
// Frees the blocks of the free list; returns how many.
int free_global_blocks();

// Free space left in the newest block (tests and diagnostics).
size_t pool_room(const MemPool& pool);
// Number of blocks on the free list.
int global_block_count();

}  // namespace ondalyre
