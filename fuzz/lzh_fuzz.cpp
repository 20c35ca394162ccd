// Fuzzes the LZH decompressors. The first input byte picks the method (low
// three bits: -lh1-, -lh4-, -lh5-, -lh6-, -lzs-, -lz5-) and the unpacked size it is
// told (bits 3-4: unknown, the input's size times 8, 1, or a huge size); the
// rest is the packed data. Output is read up to a bound.

#include <cstdint>

#include "fuzz_support.h"
#include "streams/archive.h"
#include "streams/lzh_decoder.h"

using namespace ondalyre;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int methods[] = {LZH_LH1, LZH_LH4, LZH_LH5, LZH_LH6, LZH_LZS, LZH_LZ5};
  const int method = methods[(data[0] & 7) % 6];
  const long sizes[] = {-1, static_cast<long>(size) * 8, 1, 0x7FFFFFFF};
  const long unpacked = sizes[(data[0] >> 3) & 3];
  const int block = data[0] & 0x80 ? 1 : 4093;
  auto decoder = LzhDecoder::create(fuzz::ByteFeed(data + 1, size - 1), method, unpacked);
  if (decoder) fuzz::drain_decoder(*decoder, block);
  return 0;
}
