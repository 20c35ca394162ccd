// 'u': Sun audio, 24-byte big-endian header followed by the output file name
// as annotation; u-law, A-law, 16-bit or 8-bit signed linear.
#include <cstring>

#include "core/byte_order.h"
#include "output/file_writer.h"
#include "output/sample_convert.h"

namespace ondalyre {

namespace {

class AuMode : public FileOutputMode {
 public:
  AuMode()
      : FileOutputMode(8000, PE_ULAW | PE_SIGNED | PE_MONO, "Sun audio file", 'u', "output.au") {}

  void normalize_encoding() override {
    encoding &= ~PE_BYTESWAP;
    encoding |= PE_SIGNED;
    // u-law wins when both companding flags are set. Companded samples take one byte, so the
    // 16-bit flag must go too.
    if (encoding & PE_ULAW) encoding &= ~PE_ALAW;
    if (encoding & (PE_ULAW | PE_ALAW)) encoding &= ~PE_16BIT;
  }

 protected:
  bool write_header() override {
    std::string annotation = to_stdout() ? std::string() : output_name;
    unsigned char h[24];
    // The tests run in the same order as in convert(), so the code in the header describes the
    // samples actually written. Keep the two in step.
    uint32_t code = (encoding & PE_ULAW)    ? 1
                    : (encoding & PE_ALAW)  ? 27
                    : (encoding & PE_16BIT) ? 3
                                            : 2;
    std::memcpy(h, ".snd", 4);
    // This is the offset of the first sample, so it must count the annotation: the name
    // "output.au" has 9 characters and gives 33.
    store_be32(h + 4, static_cast<uint32_t>(24 + annotation.size()));
    // All ones is the format's mark for an unknown data size, so the header is still meaningful if
    // patch_header() cannot replace it.
    store_be32(h + 8, 0xFFFFFFFFu);
    store_be32(h + 12, code);
    store_be32(h + 16, static_cast<uint32_t>(rate));
    store_be32(h + 20, static_cast<uint32_t>(channels()));
    if (!write_bytes(h, sizeof h)) return false;
    return annotation.empty() || write_bytes(annotation.data(), annotation.size());
  }

  void convert(int32_t* buffer, int32_t n) override {
    if (encoding & PE_ULAW)
      to_ulaw(buffer, n);
    else if (encoding & PE_ALAW)
      to_alaw(buffer, n);
    else if (encoding & PE_16BIT)
      to_s16_swapped(buffer, n);
    else
      to_s8(buffer, n, channels());
  }

  void patch_header() override {
    unsigned char field[4];
    // The size field counts sample data alone, so neither header nor annotation is added.
    store_be32(field, total32());
    write_at(8, field, 4);
  }
};

}  // namespace

std::unique_ptr<PlayMode> make_au_mode() { return std::make_unique<AuMode>(); }

}  // namespace ondalyre
