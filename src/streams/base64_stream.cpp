// Type 12: base64 (line breaks skipped, "=" or the source's end ends the data).
#include "core/alloc.h"
#include "streams/decoder_stream.h"

namespace ondalyre {
namespace {

// Decodes base64 text a block at a time. next_value turns source characters into six-bit values,
// and decode_block packs each four of them into three bytes of the inherited buffer. Once the data
// ends, source_done_ makes later calls return 0 without reading the source again.
class Base64Stream final : public DecoderStream<255> {
 public:
  using DecoderStream::DecoderStream;

 protected:
  // 0..63, or -1 at the end of the data. Characters outside the alphabet
  // count as 0.
  int next_value() {
    int c;
    do {
      c = source_getc();
    } while (c == '\r' || c == '\n');
    if (c < 0 || c == '=') return -1;
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
  }

  size_t decode_block() override {
    if (source_done_) return 0;
    size_t fill = 0;
    // Room is tested once per group of three bytes, so the block size must be a multiple of three;
    // 255 is 85 groups.
    while (fill < buffer_.size()) {
      const int a = next_value();
      const int b = a < 0 ? -1 : next_value();
      // One value alone holds only six bits and yields no byte.
      if (b < 0) {
        source_done_ = true;
        break;
      }
      // "TWFu" gives 19, 22, 5 and 46, which pack to 77, 97 and 110, or "Man"; the casts drop the
      // bits above eight. "TQ==" stops after its first byte, "M".
      buffer_[fill++] = static_cast<unsigned char>(a << 2 | b >> 4);
      const int c = next_value();
      if (c < 0) {
        source_done_ = true;
        break;
      }
      buffer_[fill++] = static_cast<unsigned char>(b << 4 | c >> 2);
      const int d = next_value();
      if (d < 0) {
        source_done_ = true;
        break;
      }
      buffer_[fill++] = static_cast<unsigned char>(c << 6 | d);
    }
    return fill;
  }
};

}  // namespace

StreamPtr open_base64_stream(UrlStream* source, bool owns_source) {
  if (!source) return nullptr;
  return StreamPtr(make_or_exit<Base64Stream>(URL_BASE64, source, owns_source).release());
}

}  // namespace ondalyre
