#pragma once
// The engine shared by the decoder streams (uudecode, base64,
// quoted-printable, BinHex): a fixed buffer refilled a block at a time from
// the source. A type supplies `decode_block`, which fills the buffer and
// returns the bytes decoded (0 = no more data). Corrupt or cut data ends the
// stream; nothing is read outside the buffer. The decoded bytes not yet read
// are the getc window, so byte reads need no call until the next refill.

#include <algorithm>
#include <array>
#include <cstring>

#include "streams/url_stream.h"

namespace ondalyre {

template <size_t kBufferSize>
class DecoderStream : public UrlStream {
 public:
  DecoderStream(int type, UrlStream* source, bool owns_source) : UrlStream(type), source_(source) {
    if (owns_source) owned_.reset(source);
    window_next = window_end = buffer_.data();
    has_getc = true;
    has_tell = true;
  }

  int read(void* to, int n) override {
    if (finished_) return 0;
    auto* out = static_cast<unsigned char*>(to);
    int copied = 0;
    while (copied < n) {
      if (window_next == window_end && !refill()) break;
      const size_t take = std::min<size_t>(static_cast<size_t>(n - copied),
                                           static_cast<size_t>(window_end - window_next));
      std::memcpy(out + copied, window_next, take);
      window_next += take;
      copied += static_cast<int>(take);
    }
    return copied;
  }

  int getc() override {
    if (finished_) return -1;
    if (window_next == window_end && !refill()) return -1;
    return *window_next++;
  }

  long tell() override { return decoded_before_ + static_cast<long>(read_index()); }

 protected:
  // Fills buffer_ from its start; returns the bytes decoded, 0 at the end.
  virtual size_t decode_block() = 0;

  // Byte from the source, -1 at its end or on error.
  int source_getc() { return source_ ? stream_getc(source_) : -1; }

  bool refill() {
    if (finished_) return false;
    const size_t count = decode_block();
    if (count == 0) {
      finished_ = true;
      return false;
    }
    decoded_before_ += static_cast<long>(read_index());
    window_next = buffer_.data() + std::min(block_start_, count);
    window_end = buffer_.data() + count;
    block_start_ = 0;
    return true;
  }

  // Read index into the buffer.
  size_t read_index() const { return static_cast<size_t>(window_next - buffer_.data()); }

  UrlStream* source_;
  StreamPtr owned_;
  long decoded_before_ = 0;
  size_t block_start_ = 0;  // where reading starts in the block just decoded
  bool finished_ = false;
  bool source_done_ = false;
  std::array<unsigned char, kBufferSize> buffer_{};
};

}  // namespace ondalyre
