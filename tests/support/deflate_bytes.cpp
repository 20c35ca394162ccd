// Compresses a buffer in one call with zlib (see deflate_bytes.h).
#include "support/deflate_bytes.h"

#include <zlib.h>

namespace ondalyre::test {

std::vector<uint8_t> deflate_bytes(const uint8_t* data, size_t size, int level, int window_bits) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound covers the worst case for these parameters, so the single Z_FINISH call below
  // needs no output loop.
  std::vector<uint8_t> out(deflateBound(&z, size) + 32);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Cuts the buffer from the bound to the bytes actually produced.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace ondalyre::test
