// 'r': raw sample data without a header, in any encoding.
#include "output/file_writer.h"
#include "output/sample_convert.h"

namespace ondalyre {

namespace {

class RawMode : public FileOutputMode {
 public:
  RawMode() : FileOutputMode(22050, PE_SIGNED | PE_16BIT, "raw waveform data", 'r', "output.raw") {}

  void normalize_encoding() override {
    // u-law wins over A-law, either one rules out 16 bits, and the byte swap survives only with
    // 16-bit values. With u-law, A-law, 16-bit and swap all set, u-law alone is left.
    if (encoding & PE_ULAW) encoding &= ~PE_ALAW;
    if (encoding & (PE_ULAW | PE_ALAW)) encoding &= ~PE_16BIT;
    if (!(encoding & PE_16BIT)) encoding &= ~PE_BYTESWAP;
  }

 protected:
  bool write_header() override { return true; }
  // Without a header there is no length field that the data could outgrow.
  bool has_length_limit() const override { return false; }

  void convert(int32_t* buffer, int32_t n) override {
    bool swapped = (encoding & PE_BYTESWAP) != 0;
    // Testing 16 bits first works only because normalize_encoding() clears that bit for u-law and
    // A-law.
    if (encoding & PE_16BIT) {
      if (encoding & PE_SIGNED)
        swapped ? to_s16_swapped(buffer, n) : to_s16(buffer, n);
      else
        swapped ? to_u16_swapped(buffer, n) : to_u16(buffer, n);
    } else if (encoding & PE_ULAW) {
      to_ulaw(buffer, n);
    } else if (encoding & PE_ALAW) {
      to_alaw(buffer, n);
    } else if (encoding & PE_SIGNED) {
      to_s8(buffer, n, channels());
    } else {
      to_u8(buffer, n, channels());
    }
  }
};

}  // namespace

std::unique_ptr<PlayMode> make_raw_mode() { return std::make_unique<RawMode>(); }

}  // namespace ondalyre
