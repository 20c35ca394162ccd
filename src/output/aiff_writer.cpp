// 'a': AIFF, 54-byte big-endian header (FORM, COMM with the 80-bit rate,
// SSND); 16-bit or 8-bit signed linear, always big-endian.
#include <cstring>

#include "core/byte_order.h"
#include "output/file_writer.h"
#include "output/sample_convert.h"

namespace ondalyre {

namespace {

class AiffMode : public FileOutputMode {
 public:
  AiffMode() : FileOutputMode(44100, PE_SIGNED | PE_16BIT, "AIFF file", 'a', "output.aiff") {}

  // convert() alone fixes the byte order, so the swap flag is cleared, not honoured, and 8-bit
  // samples become signed too.
  void normalize_encoding() override {
    encoding &= ~(PE_ULAW | PE_ALAW | PE_BYTESWAP);
    encoding |= PE_SIGNED;
  }

 protected:
  bool write_header() override {
    unsigned char h[54];
    std::memcpy(h, "FORM", 4);
    // This and the two later 0xFFFFFFFF fields remain in the output when patch_header() is not run
    // or cannot seek.
    store_be32(h + 4, 0xFFFFFFFFu);
    std::memcpy(h + 8, "AIFFCOMM", 8);
    store_be32(h + 16, 18);
    store_be16(h + 20, static_cast<uint32_t>(channels()));
    store_be32(h + 22, 0xFFFFFFFFu);
    store_be16(h + 26, (encoding & PE_16BIT) ? 16 : 8);
    put_extended80(h + 28, rate);
    std::memcpy(h + 38, "SSND", 4);
    store_be32(h + 42, 0xFFFFFFFFu);
    store_be32(h + 46, 0);
    store_be32(h + 50, 0);
    return write_bytes(h, sizeof h);
  }

  void convert(int32_t* buffer, int32_t n) override {
    if (encoding & PE_16BIT)
      to_s16_swapped(buffer, n);
    else
      to_s8(buffer, n, channels());
  }

  // The form size leaves out the "FORM" tag and itself: 54 - 8 = 46.
  uint32_t header_overhead() const override { return 46; }

  // Rewrites the form size, frame count and sound chunk size. For 400 bytes of 16-bit stereo the
  // frame count goes 400, 200, 100. If the first seek or write fails, the other fields are left
  // alone.
  void patch_header() override {
    unsigned char field[4];
    store_be32(field, total32_plus(46));
    if (!write_at(4, field, 4)) return;
    uint32_t frames = total32();
    if (channels() == 2) frames /= 2;
    if (encoding & PE_16BIT) frames /= 2;
    store_be32(field, frames);
    write_at(22, field, 4);
    // The chunk size also covers the two zero words before the samples, 8 bytes.
    store_be32(field, total32_plus(8));
    write_at(42, field, 4);
  }
};

}  // namespace

std::unique_ptr<PlayMode> make_aiff_mode() { return std::make_unique<AiffMode>(); }

}  // namespace ondalyre
