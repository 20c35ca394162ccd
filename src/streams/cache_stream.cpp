// Type 10: seek-back buffering over a stream that cannot seek. Everything
// read from the source is kept in a ChunkBuffer until caching is disabled and
// the kept bytes are used up; then reads pass through.
//
// The unread part of the current chunk is the getc window. Every operation
// first settles what was taken through the window into the chunk and the
// position, and opens the window again when it is done. A cache that owns
// its source fills the chunk buffer a block at a time for byte reads; one
// that does not reads no byte of the source before it is asked for.
#include <algorithm>
#include <cerrno>
#include <memory>

#include "core/alloc.h"
#include "core/chunk_buffer.h"
#include "streams/url_stream.h"

namespace ondalyre {
namespace {

constexpr int kReadAhead = 4096;

class CacheStream final : public UrlStream {
 public:
  CacheStream(UrlStream* source, bool owns_source) : UrlStream(URL_CACHE), source_(source) {
    if (owns_source) owned_.reset(source);
    start_caching(nullptr);
  }

  // Restarts caching at the current place. Cached bytes not read yet stay
  // readable: they become the start of the new cache.
  void restart() {
    settle();
    std::unique_ptr<ChunkBuffer> old = std::move(cache_);
    start_caching(old.get());
    open_window();
  }

  int read(void* to, int n) override {
    settle();
    const int got = read_settled(static_cast<unsigned char*>(to), n);
    open_window();
    return got;
  }

  int getc() override {
    settle();
    if (caching_ && has_seek && owned_ && position_ == static_cast<long>(cache_->total)) {
      // Take a block from the source into the cache and serve it through the window.
      unsigned char block[kReadAhead];
      const int got = stream_read(source_, block, kReadAhead);
      if (got <= 0) return -1;
      chunkbuf_append(*cache_, block, static_cast<size_t>(got));
      open_window();
      if (window_next != window_end) return *window_next++;
    }
    unsigned char byte;
    const int got = read_settled(&byte, 1);
    open_window();
    return got == 1 ? byte : -1;
  }

  long seek(long offset, int whence) override {
    settle();
    const long previous = position_;
    long target;
    if (whence == 0) {
      target = offset;
    } else if (whence == 1) {
      target = seek_target(position_, offset);
    } else if (whence == 2) {
      skip_cached(static_cast<long>(cache_->total) - position_);
      unsigned char block[kReadAhead];
      while (read_settled(block, kReadAhead) > 0) {
      }
      target = seek_target(static_cast<long>(cache_->total), offset);
    } else {
      errno = EPERM;
      stream_error() = EPERM;
      return -1;
    }
    if (target < 0) target = 0;
    if (target < position_) {
      chunkbuf_rewind(*cache_);
      position_ = 0;
    }
    skip_cached(target - position_);
    unsigned char block[kReadAhead];
    while (position_ < target && read_settled(block, static_cast<int>(std::min<long>(
                                                         target - position_, kReadAhead))) > 0) {
    }
    open_window();
    return previous;
  }

  long tell() override { return position_ + static_cast<long>(window_next - window_base_); }

  // A cache that may still be sought back keeps everything up to the end.
  const char* finish() override {
    if (caching_ && has_seek) seek(0, 2);
    return source_ ? stream_finish(source_) : nullptr;
  }

  void detach() {
    settle();
    owned_.reset();
    source_ = nullptr;
  }

 private:
  int read_settled(unsigned char* out, int n) {
    if (!source_) return 0;
    if (caching_) {
      if (position_ < static_cast<long>(cache_->total)) {
        const long cached = static_cast<long>(cache_->total) - position_;
        const size_t take =
            chunkbuf_read(*cache_, out, static_cast<size_t>(std::min<long>(n, cached)));
        position_ += static_cast<long>(take);
        return static_cast<int>(take);
      }
      if (has_seek) {
        const int got = stream_read(source_, out, n);
        if (got > 0) {
          chunkbuf_append(*cache_, out, static_cast<size_t>(got));
          chunkbuf_skip(*cache_, got);
          position_ += got;
        }
        return got;
      }
      stop_caching();
    }
    const int got = stream_read(source_, out, n);
    if (got > 0) position_ += got;
    return got;
  }

  // Moves what was taken through the window into the chunk and the position.
  void settle() {
    const long taken = static_cast<long>(window_next - window_base_);
    if (taken > 0) {
      cache_->current->position += static_cast<uint32_t>(taken);
      position_ += taken;
    }
    window_base_ = window_next = window_end = nullptr;
  }

  // The unread cached bytes of the current chunk (the next chunk's when the
  // current one is read to its end).
  void open_window() {
    window_base_ = window_next = window_end = nullptr;
    if (!caching_ || !source_ || position_ >= static_cast<long>(cache_->total)) return;
    if (!cache_->current) chunkbuf_rewind(*cache_);
    Chunk* chunk = cache_->current;
    if (chunk->position == chunk->size && chunk->next) {
      chunk = cache_->current = chunk->next;
      chunk->position = 0;
    }
    window_base_ = window_next = chunk->data + chunk->position;
    window_end = chunk->data + chunk->size;
  }

  void start_caching(ChunkBuffer* carry) {
    cache_ = make_or_exit<ChunkBuffer>();
    if (carry) {
      unsigned char block[kReadAhead];
      size_t got;
      while ((got = chunkbuf_read(*carry, block, sizeof block)) > 0)
        chunkbuf_append(*cache_, block, got);
      chunkbuf_rewind(*cache_);
    }
    position_ = 0;
    caching_ = true;
    has_getc = has_seek = has_tell = true;
  }

  void stop_caching() {
    cache_.reset();
    caching_ = false;
  }

  void skip_cached(long n) {
    if (!caching_ || n <= 0) return;
    position_ += chunkbuf_skip(*cache_, n);
  }

  UrlStream* source_ = nullptr;
  StreamPtr owned_;
  std::unique_ptr<ChunkBuffer> cache_;
  const unsigned char* window_base_ = nullptr;  // where the open window started
  long position_ = 0;                           // without the bytes taken through the window
  bool caching_ = false;
};

}  // namespace

StreamPtr open_cache_stream(UrlStream* source, bool owns_source) {
  if (!source) return nullptr;
  if (source->type == URL_CACHE && owns_source) {
    static_cast<CacheStream*>(source)->restart();
    return StreamPtr(source);
  }
  return StreamPtr(make_or_exit<CacheStream>(source, owns_source).release());
}

UrlStream* cache_stream_disable(UrlStream* stream) {
  if (stream && stream->type == URL_CACHE) stream->has_seek = false;
  return stream;
}

void cache_stream_detach(UrlStream* stream) {
  if (stream && stream->type == URL_CACHE) static_cast<CacheStream*>(stream)->detach();
}

}  // namespace ondalyre
