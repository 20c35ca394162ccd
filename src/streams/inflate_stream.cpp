// Type 99: deflate-compressed data from another stream, optionally limited to
// a compressed size; for gzip data the trailer's CRC and length are checked
// at the end of the deflate data, which `finish` reaches for a reader that
// stopped before it. Decompressed bytes not yet read are the getc window.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/alloc.h"
#include "core/byte_order.h"
#include "streams/gzip_header.h"
#include "streams/inflate_decoder.h"
#include "streams/url_stream.h"

namespace ondalyre {
namespace {

class InflateStream final : public UrlStream {
 public:
  InflateStream(UrlStream* source, long compressed_size, bool owns_source)
      : UrlStream(URL_INFLATE), source_(source), compressed_left_(compressed_size) {
    if (owns_source) owned_.reset(source);
    window_next = window_end = out_.data();
    has_getc = true;
    has_tell = true;
  }

  bool start() {
    decoder_ = InflateDecoder::create(
        [this](unsigned char* buffer, int n) { return take_input(buffer, n); });
    return decoder_ != nullptr;
  }

  int read(void* to, int n) override {
    auto* out = static_cast<unsigned char*>(to);
    if (window_next == window_end) {
      if (static_cast<size_t>(n) >= out_.size()) return decode(out, n);
      if (!refill()) return damage_ ? -1 : 0;
    }
    const int take = static_cast<int>(std::min<long>(n, window_end - window_next));
    std::memcpy(out, window_next, static_cast<size_t>(take));
    window_next += take;
    return take;
  }

  int getc() override {
    if (window_next == window_end && !refill()) return -1;
    return *window_next++;
  }

  void verify_gzip_trailer() { gzip_ = true; }

  long tell() override { return position_ - static_cast<long>(window_end - window_next); }

  const char* finish() override {
    window_next = window_end;
    unsigned char rest[4096];
    while (decode(rest, sizeof rest) > 0) {
    }
    window_next = window_end = out_.data();
    return damage_;
  }

 private:
  // Decompresses into `to`: bytes, 0 at the end, -1 (EILSEQ) on corrupt or
  // cut data or a gzip trailer that does not match.
  int decode(unsigned char* to, int n) {
    if (!damage_ && !ended_) {
      const int got = decoder_->read(to, n);
      if (got > 0) {
        position_ += got;
        if (gzip_) crc_ = crc32(crc_, to, static_cast<uInt>(got));
        return got;
      }
      ended_ = true;
      if (got < 0)
        damage_ = gzip_ ? "gzip data is damaged (corrupt deflate data)" : "deflate data is corrupt";
      else if (gzip_)
        damage_ = trailer_damage();
    }
    if (!damage_) return 0;
    errno = EILSEQ;
    stream_error() = EILSEQ;
    return -1;
  }

  // Fills the window with decompressed bytes; false at the end or on error.
  bool refill() {
    const int got = decode(out_.data(), static_cast<int>(out_.size()));
    window_next = out_.data();
    window_end = out_.data() + std::max(got, 0);
    return got > 0;
  }

  int take_input(unsigned char* buffer, int n) {
    if (compressed_left_ == 0) return 0;
    if (compressed_left_ > 0 && n > compressed_left_) n = static_cast<int>(compressed_left_);
    const int got = stream_read(source_, buffer, n);
    if (got > 0 && compressed_left_ > 0) compressed_left_ -= got;
    return got;
  }

  // The 8 trailer bytes, CRC-32 and length modulo 2^32 (little-endian),
  // against what was delivered: null when they match.
  const char* trailer_damage() {
    unsigned char trailer[8];
    int have = 0;
    while (have < 8) {
      const int got = decoder_->read_after_end(trailer + have, 8 - have);
      if (got <= 0) return "gzip data is damaged (trailer missing)";
      have += got;
    }
    if (load_le32(trailer) != static_cast<uint32_t>(crc_))
      return "gzip data is damaged (CRC mismatch)";
    if (load_le32(trailer + 4) != static_cast<uint32_t>(position_))
      return "gzip data is damaged (length mismatch)";
    return nullptr;
  }

  UrlStream* source_;
  StreamPtr owned_;
  long compressed_left_;          // -1: read the source to its end
  bool gzip_ = false;             // check the gzip trailer after the deflate data
  bool ended_ = false;            // the decompressor has ended (or failed)
  const char* damage_ = nullptr;  // what is wrong with the data, once known
  uLong crc_ = 0;
  std::unique_ptr<InflateDecoder> decoder_;
  long position_ = 0;  // bytes decompressed
  std::array<unsigned char, 16384> out_{};
};

}  // namespace

void inflate_stream_verify_gzip_trailer(UrlStream* stream) {
  if (stream && stream->type == URL_INFLATE)
    static_cast<InflateStream*>(stream)->verify_gzip_trailer();
}

StreamPtr open_inflate_stream(UrlStream* source, long compressed_size, bool owns_source) {
  if (!source) return nullptr;
  if (compressed_size < -1) compressed_size = 0;
  auto stream = make_or_exit<InflateStream>(source, compressed_size, owns_source);
  if (!stream->start()) return nullptr;  // closes the source when owned
  return StreamPtr(stream.release());
}

}  // namespace ondalyre
