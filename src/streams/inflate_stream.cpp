// Type 99: deflate-compressed data from another stream, optionally limited to
// a compressed size.
#include "core/alloc.h"
#include "streams/inflate_decoder.h"
#include "streams/url_stream.h"

namespace ondalyre {
namespace {

class InflateStream final : public UrlStream {
 public:
  InflateStream(UrlStream* source, long compressed_size, bool owns_source)
      : UrlStream(URL_INFLATE), source_(source), compressed_left_(compressed_size) {
    if (owns_source) owned_.reset(source);
    has_tell = true;
  }

  bool start() {
    decoder_ = InflateDecoder::create([this](unsigned char* buffer, int n) { return take_input(buffer, n); });
    return decoder_ != nullptr;
  }

  int read(void* to, int n) override {
    const int got = decoder_->read(static_cast<unsigned char*>(to), n);
    if (got > 0) position_ += got;
    return got;
  }

  long tell() override { return position_; }

 private:
  int take_input(unsigned char* buffer, int n) {
    if (compressed_left_ == 0) return 0;
    if (compressed_left_ > 0 && n > compressed_left_) n = static_cast<int>(compressed_left_);
    const int got = stream_read(source_, buffer, n);
    if (got > 0 && compressed_left_ > 0) compressed_left_ -= got;
    return got;
  }

  UrlStream* source_;
  StreamPtr owned_;
  long compressed_left_;  // -1: read the source to its end
  std::unique_ptr<InflateDecoder> decoder_;
  long position_ = 0;
};

}  // namespace

StreamPtr open_inflate_stream(UrlStream* source, long compressed_size, bool owns_source) {
  if (!source) return nullptr;
  if (compressed_size < -1) compressed_size = 0;
  auto stream = make_or_exit<InflateStream>(source, compressed_size, owns_source);
  if (!stream->start()) return nullptr;  // closes the source when owned
  return StreamPtr(stream.release());
}

}  // namespace ondalyre
