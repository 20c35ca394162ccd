// Type 13: quoted-printable ("=XX" escapes with upper-case hex digits, "="
// before LF or CR LF a soft line break).
#include "core/alloc.h"
#include "streams/decoder_stream.h"

namespace ondalyre {
namespace {

// Turns quoted-printable text into bytes, one block per decode_block call. Characters other than
// "=" are copied; after "=", the inner loop drops a line break or combines two characters through
// hex_digit, which gives 0 for a non-digit.
int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

class QpStream final : public DecoderStream<512> {
 public:
  using DecoderStream::DecoderStream;

 protected:
  size_t decode_block() override {
    if (source_done_) return 0;
    size_t fill = 0;
    bool ended = false;
    while (fill < buffer_.size() && !ended) {
      int c = source_getc();
      if (c < 0) break;
      if (c != '=') {
        buffer_[fill++] = static_cast<unsigned char>(c);
        continue;
      }
      // After "=": a CR followed by "=" starts the next escape at once.
      for (;;) {
        const int d = source_getc();
        if (d < 0) {
          ended = true;
          break;
        }
        if (d == '\n') break;
        if (d == '\r') {
          const int e = source_getc();
          if (e < 0) {
            ended = true;
          } else if (e == '=') {
            // Goes back to the inner loop with "=" consumed, so CR then "=41" after an "=" still
            // gives 0x41.
            continue;
          } else if (e != '\n') {
            buffer_[fill++] = static_cast<unsigned char>(e);
          }
          break;
        }
        const int e = source_getc();
        if (e < 0) {
          ended = true;
          break;
        }
        // Each outer pass stores at most one byte, so the check on fill is enough to protect the
        // buffer.
        buffer_[fill++] = static_cast<unsigned char>(hex_digit(d) * 16 + hex_digit(e));
        break;
      }
    }
    // Only the end of the source leaves a block short; the flag makes the next call return 0.
    if (fill < buffer_.size()) source_done_ = true;
    return fill;
  }
};

}  // namespace

StreamPtr open_qp_stream(UrlStream* source, bool owns_source) {
  if (!source) return nullptr;
  return StreamPtr(make_or_exit<QpStream>(URL_QP, source, owns_source).release());
}

}  // namespace ondalyre
