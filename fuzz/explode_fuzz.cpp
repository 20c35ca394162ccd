// Fuzzes the explode decompressor. The first input byte picks the variant
// (low two bits) and the unpacked size it is told (bits 2-3: unknown, the
// input's size times 4, 1, or a huge size); the rest is the imploded data.
// Output is read up to a bound, in blocks whose size the byte also varies.

#include <cstdint>

#include "fuzz_support.h"
#include "streams/explode_decoder.h"

using namespace ondalyre;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int variant = data[0] & 3;
  const long sizes[] = {-1, static_cast<long>(size) * 4, 1, 0x7FFFFFFF};
  const long unpacked = sizes[(data[0] >> 2) & 3];
  const int block = data[0] & 0x80 ? 1 : 4093;
  auto decoder = ExplodeDecoder::create(fuzz::ByteFeed(data + 1, size - 1), variant, unpacked);
  if (decoder) fuzz::drain_decoder(*decoder, block);
  return 0;
}
