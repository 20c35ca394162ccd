// Type 10: seek-back buffering over a stream that cannot seek. Everything
// read from the source is kept in a ChunkBuffer until caching is disabled and
// the kept bytes are used up; then reads pass through.
#include <cerrno>
#include <memory>

#include "core/alloc.h"
#include "core/chunk_buffer.h"
#include "streams/url_stream.h"

namespace ondalyre {
namespace {

class CacheStream final : public UrlStream {
 public:
  CacheStream(UrlStream* source, bool owns_source) : UrlStream(URL_CACHE) {
    adopt(source, owns_source);
    start_caching(nullptr);
  }

  // Restarts caching at the current place. Cached bytes not read yet stay
  // readable: they become the start of the new cache.
  void restart() {
    std::unique_ptr<ChunkBuffer> old = std::move(cache_);
    start_caching(old.get());
  }

  int read(void* to, int n) override {
    auto* out = static_cast<unsigned char*>(to);
    if (!source_) return 0;
    if (caching_) {
      if (position_ < static_cast<long>(cache_->total)) {
        const long cached = static_cast<long>(cache_->total) - position_;
        const size_t take = chunkbuf_read(*cache_, out, static_cast<size_t>(std::min<long>(n, cached)));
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

  int getc() override {
    unsigned char byte;
    return read(&byte, 1) == 1 ? byte : -1;
  }

  long seek(long offset, int whence) override {
    const long previous = position_;
    long target;
    if (whence == 0) {
      target = offset;
    } else if (whence == 1) {
      target = position_ + offset;
    } else if (whence == 2) {
      skip_cached(static_cast<long>(cache_->total) - position_);
      while (getc() != -1) {
      }
      target = static_cast<long>(cache_->total) + offset;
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
    while (position_ < target && getc() != -1) {
    }
    return previous;
  }

  long tell() override { return position_; }

  void detach() {
    owned_.reset();
    source_ = nullptr;
  }

 private:
  void adopt(UrlStream* source, bool owns_source) {
    source_ = source;
    if (owns_source) owned_.reset(source);
  }

  void start_caching(ChunkBuffer* carry) {
    cache_ = make_or_exit<ChunkBuffer>();
    if (carry) {
      unsigned char block[4096];
      size_t got;
      while ((got = chunkbuf_read(*carry, block, sizeof block)) > 0) chunkbuf_append(*cache_, block, got);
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
  long position_ = 0;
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
