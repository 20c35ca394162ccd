// MemPool blocks and the free list of standard blocks.
#include "core/mem_pool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/synth.h"

namespace ondalyre {

// Header of a block; the data follows at kDataOffset.
struct MemBlock {
  // Data bytes only; the header isn't counted.
  size_t capacity;
  // Stays a multiple of 8, because pool_alloc rounds each request up.
  size_t used;
  // Links the block into either one pool or the free list, never both.
  MemBlock* next;
};

namespace {

constexpr size_t kDataOffset = 32;  // keeps the data 16-byte aligned
static_assert(sizeof(MemBlock) <= kDataOffset);

// Standard blocks given back by pools, kept for the next pool of the same
// synthesizer; they go with it.
struct FreeList {
  MemBlock* head = nullptr;
  int count = 0;

  FreeList() = default;
  FreeList(const FreeList&) = delete;
  FreeList& operator=(const FreeList&) = delete;
  ~FreeList() {
    while (head) {
      MemBlock* next = head->next;
      std::free(head);
      head = next;
    }
  }
};

FreeList& free_list() { return synth_state<FreeList>(); }

unsigned char* block_data(MemBlock* block) {
  return reinterpret_cast<unsigned char*>(block) + kDataOffset;
}

MemBlock* new_block(size_t capacity) {
  // Without this check the sum below could wrap round to a small allocation.
  if (capacity > SIZE_MAX - kDataOffset) allocation_failed(capacity);
  auto* block = static_cast<MemBlock*>(alloc_large_or_exit(kDataOffset + capacity));
  block->capacity = capacity;
  block->used = 0;
  block->next = nullptr;
  return block;
}

}  // namespace

MemPool::~MemPool() { pool_reuse(*this); }

// A constructed pool is already empty; an initialised one gives its blocks
// back first instead of losing them.
void pool_init(MemPool& pool) { pool_reuse(pool); }

void* pool_alloc(MemPool& pool, size_t n) {
  if (n > SIZE_MAX - 7) allocation_failed(n);
  // Rounds up to a multiple of 8: 13 becomes 20 and then 16. Sizes within 7 of SIZE_MAX would wrap
  // to 0, so they are refused first.
  n = (n + 7) & ~static_cast<size_t>(7);
  MemBlock* block = pool.head;
  // Only the head block is tried. Space left in older blocks stays unused until the pool is
  // reused, and an oversized block that becomes the head is full at once.
  if (!block || block->capacity - block->used < n) {
    FreeList& list = free_list();
    if (n <= MEM_POOL_BLOCK_SIZE && list.head) {
      block = list.head;
      list.head = block->next;
      --list.count;
    } else {
      block = new_block(n <= MEM_POOL_BLOCK_SIZE ? MEM_POOL_BLOCK_SIZE : n);
    }
    // A block from the free list still holds the count of its previous use.
    block->used = 0;
    block->next = pool.head;
    pool.head = block;
    pool.total += block->capacity;
  }
  void* space = block_data(block) + block->used;
  block->used += n;
  return space;
}

char* pool_strdup(MemPool& pool, const char* text) {
  if (!text) text = "";
  const size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(pool_alloc(pool, length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

// Invalidates every pointer handed out by the pool. Standard blocks are kept for reuse, while
// oversized ones are freed. The next link is saved first because both paths destroy it.
void pool_reuse(MemPool& pool) {
  FreeList& list = free_list();
  MemBlock* block = pool.head;
  while (block) {
    MemBlock* next = block->next;
    if (block->capacity == MEM_POOL_BLOCK_SIZE) {
      block->next = list.head;
      list.head = block;
      ++list.count;
    } else {
      std::free(block);
    }
    block = next;
  }
  pool.head = nullptr;
  pool.total = 0;
}

// Frees only blocks that no pool holds, so live pools aren't affected. Returns how many were
// freed.
int free_global_blocks() {
  FreeList& list = free_list();
  int freed = 0;
  while (list.head) {
    MemBlock* next = list.head->next;
    std::free(list.head);
    list.head = next;
    ++freed;
  }
  list.count = 0;
  return freed;
}

// The room in the head block, which is what pool_alloc can still serve without taking another
// block.
size_t pool_room(const MemPool& pool) {
  return pool.head ? pool.head->capacity - pool.head->used : 0;
}

int global_block_count() { return free_list().count; }

}  // namespace ondalyre
