// 'w': RIFF WAVE, 44-byte little-endian header; 16-bit signed or 8-bit
// unsigned linear, u-law or A-law.
#include <cstring>

#include "core/byte_order.h"
#include "output/file_writer.h"
#include "output/sample_convert.h"

namespace ondalyre {

namespace {

class WaveMode : public FileOutputMode {
 public:
  WaveMode() : FileOutputMode(22050, PE_SIGNED | PE_16BIT, "RIFF WAVE file", 'w', "output.wav") {}

  void normalize_encoding() override {
    // The header written here is little-endian, so swapped data is ruled out. u-law wins over
    // A-law and either clears 16 bits; the signed bit then simply follows the 16-bit one, because
    // linear WAVE data is signed at 16 bits and unsigned at 8.
    encoding &= ~PE_BYTESWAP;
    if (encoding & PE_ULAW) encoding &= ~PE_ALAW;
    if (encoding & (PE_ULAW | PE_ALAW)) encoding &= ~PE_16BIT;
    if (encoding & PE_16BIT)
      encoding |= PE_SIGNED;
    else
      encoding &= ~PE_SIGNED;
  }

 protected:
  bool write_header() override {
    unsigned char h[44];
    int format = (encoding & PE_ULAW) ? 7 : (encoding & PE_ALAW) ? 6 : 1;
    uint32_t bytes = static_cast<uint32_t>(bytes_per_value());
    uint32_t ch = static_cast<uint32_t>(channels());
    std::memcpy(h, "RIFF", 4);
    // Both length fields start at the largest value and keep it when close() cannot patch them, as
    // on standard output.
    store_le32(h + 4, 0xFFFFFFFFu);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    store_le32(h + 16, 16);
    store_le16(h + 20, static_cast<uint32_t>(format));
    store_le16(h + 22, ch);
    store_le32(h + 24, static_cast<uint32_t>(rate));
    // Bytes per second: 22050 Hz in 16-bit stereo gives 22050 * 2 * 2 = 88200.
    store_le32(h + 28, static_cast<uint32_t>(rate) * ch * bytes);
    store_le16(h + 32, ch * bytes);
    store_le16(h + 34, bytes * 8);
    std::memcpy(h + 36, "data", 4);
    store_le32(h + 40, 0xFFFFFFFFu);
    return write_bytes(h, sizeof h);
  }

  void convert(int32_t* buffer, int32_t n) override {
    // Relies on normalize_encoding() having cleared the 16-bit flag for the companded forms.
    if (encoding & PE_16BIT)
      to_s16(buffer, n);
    else if (encoding & PE_ULAW)
      to_ulaw(buffer, n);
    else if (encoding & PE_ALAW)
      to_alaw(buffer, n);
    else
      to_u8(buffer, n, channels());
  }

  // The RIFF length counts the 44 header bytes less the 8 of its own tag and field.
  uint32_t header_overhead() const override { return 36; }

  void patch_header() override {
    unsigned char field[4];
    // After 1000 bytes of audio, offset 4 gets 1036 and offset 40 gets 1000.
    store_le32(field, total32_plus(36));
    if (!write_at(4, field, 4)) return;
    store_le32(field, total32());
    write_at(40, field, 4);
  }
};

}  // namespace

std::unique_ptr<PlayMode> make_wave_mode() { return std::make_unique<WaveMode>(); }

}  // namespace ondalyre
