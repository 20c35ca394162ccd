#pragma once
// ChunkBuffer: a byte buffer that grows by appending 8176-byte chunks taken
// from its own pool, read and skipped from a current place and rewound to its
// start.

#include <cstddef>
#include <cstdint>

#include "core/mem_pool.h"

namespace ondalyre {

inline constexpr size_t CHUNK_DATA_SIZE = MEM_POOL_BLOCK_SIZE - 16;

// One standard pool block exactly.
struct Chunk {
  Chunk* next;
  uint32_t size;      // bytes stored
  uint32_t position;  // bytes read
  unsigned char data[CHUNK_DATA_SIZE];
};
static_assert(sizeof(Chunk) == MEM_POOL_BLOCK_SIZE);

class ChunkBuffer {
 public:
  ChunkBuffer() = default;
  ChunkBuffer(const ChunkBuffer&) = delete;
  ChunkBuffer& operator=(const ChunkBuffer&) = delete;

  Chunk* head = nullptr;
  Chunk* tail = nullptr;
  Chunk* current = nullptr;
  size_t total = 0;  // bytes appended
  MemPool pool;
};

void chunkbuf_init(ChunkBuffer& buffer);
void chunkbuf_clear(ChunkBuffer& buffer);
void chunkbuf_rewind(ChunkBuffer& buffer);
void chunkbuf_append(ChunkBuffer& buffer, const void* bytes, size_t n);
// Bytes copied (0 with no chunk).
size_t chunkbuf_read(ChunkBuffer& buffer, void* destination, size_t n);
// Bytes skipped (n <= 0 gives 0).
long chunkbuf_skip(ChunkBuffer& buffer, long n);

}  // namespace ondalyre
