// Type 100: a reader over a ChunkBuffer.
//
// The stream keeps its own place (a chunk and an offset in it) and only reads
// the buffer, so several streams may read one buffer at once, on different
// threads too, each from its own place. The buffer's own current place is
// left alone.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/alloc.h"
#include "core/chunk_buffer.h"
#include "streams/url_stream.h"

namespace ondalyre {
namespace {

class ChunkbufStream final : public UrlStream {
 public:
  ChunkbufStream(ChunkBuffer* buffer, bool owns_source)
      : UrlStream(URL_CHUNKBUF), buffer_(buffer), chunk_(buffer->head) {
    if (owns_source) owned_.reset(buffer);
    has_getc = has_seek = has_tell = true;
  }

  ~ChunkbufStream() override {
    // Runs before the members are destroyed, so the buffer still exists; a borrowed buffer is left
    // alone.
    if (owned_) chunkbuf_clear(*owned_);
  }

  int read(void* to, int n) override { return static_cast<int>(move(to, static_cast<long>(n))); }

  int getc() override {
    unsigned char byte;
    return read(&byte, 1) == 1 ? byte : -1;
  }

  long seek(long offset, int whence) override {
    const long previous = position_;
    const long total = static_cast<long>(buffer_->total);
    long target = 0;
    if (whence == 0)
      target = offset;
    else if (whence == 1)
      target = seek_target(position_, offset);
    else if (whence == 2)
      target = seek_target(total, offset);
    target = std::clamp(target, 0L, total);
    if (target < position_) {
      chunk_ = buffer_->head;
      in_chunk_ = 0;
      position_ = 0;
    }
    move(nullptr, target - position_);
    return previous;
  }

  long tell() override { return position_; }

 private:
  // Moves up to n bytes on from this stream's place, copying them when `to`
  // is set; the bytes moved.
  long move(void* to, long n) {
    auto* out = static_cast<unsigned char*>(to);
    if (!chunk_) chunk_ = buffer_->head;
    long moved = 0;
    while (chunk_ && moved < n) {
      if (in_chunk_ == chunk_->size) {
        if (!chunk_->next) break;
        chunk_ = chunk_->next;
        in_chunk_ = 0;
        continue;
      }
      const size_t take =
          std::min<size_t>(static_cast<size_t>(n - moved), chunk_->size - in_chunk_);
      if (out) std::memcpy(out + moved, chunk_->data + in_chunk_, take);
      in_chunk_ += static_cast<uint32_t>(take);
      moved += static_cast<long>(take);
    }
    position_ += moved;
    return moved;
  }

  ChunkBuffer* buffer_;
  std::unique_ptr<ChunkBuffer> owned_;
  const Chunk* chunk_;     // null while the buffer is empty
  uint32_t in_chunk_ = 0;  // bytes of chunk_ before the place
  long position_ = 0;
};

}  // namespace

StreamPtr open_chunkbuf_stream(ChunkBuffer* buffer, bool owns_source) {
  if (!buffer) return nullptr;
  return StreamPtr(make_or_exit<ChunkbufStream>(buffer, owns_source).release());
}

}  // namespace ondalyre
