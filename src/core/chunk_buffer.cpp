// ChunkBuffer: chunks from the buffer's pool, one standard block each.
#include "core/chunk_buffer.h"

#include <algorithm>
#include <cstring>

namespace ondalyre {
namespace {

// A chunk is as large as a standard block, so each one fills a pool block by itself. The data
// bytes stay uninitialised; size tells how many are valid.
Chunk* new_chunk(ChunkBuffer& buffer) {
  auto* chunk = static_cast<Chunk*>(pool_alloc(buffer.pool, sizeof(Chunk)));
  chunk->next = nullptr;
  chunk->size = 0;
  chunk->position = 0;
  return chunk;
}

}  // namespace

// The chunks live in the pool, so the three pointers must be dropped together with it. Standard
// blocks go to the shared free list, ready for the next append.
void chunkbuf_clear(ChunkBuffer& buffer) {
  pool_reuse(buffer.pool);
  buffer.head = buffer.tail = buffer.current = nullptr;
  buffer.total = 0;
}

void chunkbuf_init(ChunkBuffer& buffer) { chunkbuf_clear(buffer); }

// Only the first chunk's position is reset; chunkbuf_move resets each later one as it enters it.
void chunkbuf_rewind(ChunkBuffer& buffer) {
  buffer.current = buffer.head;
  if (buffer.current) buffer.current->position = 0;
}

void chunkbuf_append(ChunkBuffer& buffer, const void* bytes, size_t n) {
  // Returns before a chunk is made, so an empty append leaves an empty buffer without a head.
  if (n == 0) return;
  buffer.total += n;
  if (!buffer.head) buffer.head = buffer.current = buffer.tail = new_chunk(buffer);
  const auto* from = static_cast<const unsigned char*>(bytes);
  while (n > 0) {
    Chunk* tail = buffer.tail;
    // A new chunk is linked only when bytes remain to be stored. Appending 10000 bytes to an empty
    // buffer fills one chunk with 8176 and puts 1824 in a second. The reading place doesn't move.
    if (tail->size == CHUNK_DATA_SIZE) {
      tail->next = new_chunk(buffer);
      buffer.tail = tail = tail->next;
    }
    const size_t take = std::min(n, CHUNK_DATA_SIZE - tail->size);
    std::memcpy(tail->data + tail->size, from, take);
    tail->size += static_cast<uint32_t>(take);
    from += take;
    n -= take;
  }
}

// Moves up to n bytes from the current place, copying them when `to` is set.
static size_t chunkbuf_move(ChunkBuffer& buffer, unsigned char* to, size_t n) {
  if (!buffer.head) return 0;
  if (!buffer.current) chunkbuf_rewind(buffer);
  size_t moved = 0;
  Chunk* chunk = buffer.current;
  while (moved < n) {
    if (chunk->position == chunk->size) {
      // At the end of the data the current chunk stays the last one, so bytes appended later can
      // be read from there. The caller sees a count smaller than n.
      if (!chunk->next) break;
      chunk = chunk->next;
      // An earlier pass may have left this chunk marked as read.
      chunk->position = 0;
      continue;
    }
    const size_t take = std::min<size_t>(n - moved, chunk->size - chunk->position);
    if (to) std::memcpy(to + moved, chunk->data + chunk->position, take);
    chunk->position += static_cast<uint32_t>(take);
    moved += take;
  }
  buffer.current = chunk;
  return moved;
}

size_t chunkbuf_read(ChunkBuffer& buffer, void* destination, size_t n) {
  return chunkbuf_move(buffer, static_cast<unsigned char*>(destination), n);
}

long chunkbuf_skip(ChunkBuffer& buffer, long n) {
  // Stops a negative count from becoming a huge size_t.
  if (n <= 0) return 0;
  return static_cast<long>(chunkbuf_move(buffer, nullptr, static_cast<size_t>(n)));
}

}  // namespace ondalyre
