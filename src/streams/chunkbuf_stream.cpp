// Type 100: a reader over a ChunkBuffer.
#include <algorithm>
#include <memory>

#include "core/alloc.h"
#include "core/chunk_buffer.h"
#include "streams/url_stream.h"

namespace ondalyre {
namespace {

// Reads, skips and rewinds through the cursor kept in the ChunkBuffer itself, with position_
// counting alongside it. The two must move together, so the constructor rewinds the buffer to
// match a count of zero. Other use of the same buffer's cursor would put them out of step.
class ChunkbufStream final : public UrlStream {
 public:
  ChunkbufStream(ChunkBuffer* buffer, bool owns_source) : UrlStream(URL_CHUNKBUF), buffer_(buffer) {
    if (owns_source) owned_.reset(buffer);
    chunkbuf_rewind(*buffer_);
    has_getc = has_seek = has_tell = true;
  }

  ~ChunkbufStream() override {
    // Runs before the members are destroyed, so the buffer still exists; a borrowed buffer is left
    // alone.
    if (owned_) chunkbuf_clear(*owned_);
  }

  int read(void* to, int n) override {
    const size_t got = chunkbuf_read(*buffer_, to, static_cast<size_t>(n));
    position_ += static_cast<long>(got);
    return static_cast<int>(got);
  }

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
    // Skipping goes forward only. From 100, a seek to 30 rewinds and skips 30, while one to 130
    // just skips 30.
    if (target < position_) {
      chunkbuf_rewind(*buffer_);
      position_ = 0;
    }
    position_ += chunkbuf_skip(*buffer_, target - position_);
    return previous;
  }

  long tell() override { return position_; }

 private:
  ChunkBuffer* buffer_;
  std::unique_ptr<ChunkBuffer> owned_;
  long position_ = 0;
};

}  // namespace

StreamPtr open_chunkbuf_stream(ChunkBuffer* buffer, bool owns_source) {
  if (!buffer) return nullptr;
  return StreamPtr(make_or_exit<ChunkbufStream>(buffer, owns_source).release());
}

}  // namespace ondalyre
