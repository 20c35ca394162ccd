// Fuzzes the LZH decompressors. The first input byte picks the method (low
// three bits: -lh1-, -lh4-, -lh5-, -lh6-, -lzs-, -lz5-) and the unpacked size it is
// told (bits 3-4: unknown, the input's size times 8, 1, or a huge size); the
// rest is the packed data. Output is read up to a bound.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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
  size_t at = 1;
  auto decoder = LzhDecoder::create(
      [&](unsigned char* buffer, int n) {
        const size_t take = std::min(static_cast<size_t>(n), size - at);
        std::memcpy(buffer, data + at, take);
        at += take;
        return static_cast<int>(take);
      },
      method, unpacked);
  if (!decoder) return 0;
  std::vector<unsigned char> out(4093);
  long total = 0;
  int got;
  while (total < (1 << 22) && (got = decoder->read(out.data(), block)) > 0) total += got;
  return 0;
}
