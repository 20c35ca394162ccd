// Type 8: a block of memory. The whole block is the getc window; the window's
// read position is the stream's position.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "streams/url_stream.h"

namespace ondalyre {
namespace {

// Serves reads, lines and seeks straight from one block, which is borrowed, freed with std::free,
// or held in a vector. The methods share window_next, which has to stay between data_ and
// window_end; reading advances it and seek clamps it, so no separate position is kept.
class MemoryStream final : public UrlStream {
 public:
  MemoryStream(const unsigned char* data, long size, bool owns_data, std::vector<unsigned char> own)
      : UrlStream(URL_MEMORY), owned_(std::move(own)), owns_malloc_(owns_data) {
    // The pointer is taken from the vector after its move into the member, so it refers to the
    // storage this object keeps alive.
    if (!owned_.empty()) data = owned_.data();
    data_ = data;
    size_ = std::max(size, 0L);
    window_next = data_;
    window_end = data_ + size_;
    has_gets = has_getc = has_seek = has_tell = true;
  }

  ~MemoryStream() override {
    if (owns_malloc_) std::free(const_cast<unsigned char*>(data_));
  }

  int read(void* to, int n) override {
    const long take = std::min<long>(n, window_end - window_next);
    // Covers the end of the block as well as a zero or negative n.
    if (take <= 0) return 0;
    std::memcpy(to, window_next, static_cast<size_t>(take));
    window_next += take;
    return static_cast<int>(take);
  }

  char* gets(char* line, int size) override {
    if (window_next == window_end) return nullptr;
    if (size <= 0) return line;
    if (size == 1) {
      line[0] = '\0';
      return line;
    }
    size_t take = static_cast<size_t>(std::min<long>(size - 1, window_end - window_next));
    // The newline is kept in the line: with size 5 and "ab\ncd" left, three bytes are taken.
    if (const void* newline = std::memchr(window_next, '\n', take))
      take = static_cast<size_t>(static_cast<const unsigned char*>(newline) - window_next) + 1;
    std::memcpy(line, window_next, take);
    line[take] = '\0';
    window_next += take;
    gets_consumed = static_cast<int>(take);
    return line;
  }

  int getc() override { return window_next == window_end ? -1 : *window_next++; }

  long seek(long offset, int whence) override {
    const long previous = position();
    long target = previous;
    if (whence == 0)
      target = offset;
    else if (whence == 1)
      target = seek_target(previous, offset);
    else if (whence == 2)
      target = seek_target(size_, offset);
    // An unknown whence keeps the position. In a 100-byte block a target of 500 becomes 100, the
    // end. The return value is the old position, not the new one.
    target = std::clamp(target, 0L, size_);
    window_next = data_ + target;
    return previous;
  }

  long tell() override { return position(); }

 private:
  long position() const { return static_cast<long>(window_next - data_); }

  std::vector<unsigned char> owned_;
  bool owns_malloc_;
  const unsigned char* data_;
  long size_;
};

}  // namespace

StreamPtr open_memory_stream(const void* data, long size, bool owns_data) {
  // Null data gives an empty stream and is not freed.
  if (!data) size = 0;
  return StreamPtr(make_or_exit<MemoryStream>(static_cast<const unsigned char*>(data), size,
                                              owns_data && data, std::vector<unsigned char>{})
                       .release());
}

StreamPtr open_memory_stream(std::vector<unsigned char> data) {
  // The size is taken first because the call below moves the vector away.
  const long size = static_cast<long>(data.size());
  return StreamPtr(make_or_exit<MemoryStream>(nullptr, size, false, std::move(data)).release());
}

}  // namespace ondalyre
