// Fuzzes the decoder streams. The first input byte picks the decoder (low
// three bits) and the way the result is read (the other bits: block reads of
// several sizes, byte reads, line reads, and seeks through a cache stream);
// the rest is the encoded data, read from a memory stream. Output is read up
// to a bound so that a small input that inflates enormously still ends.

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "streams/gzip_header.h"
#include "streams/url_stream.h"

using namespace ondalyre;

namespace {

constexpr long kMaxOutput = 1 << 22;

StreamPtr open_decoder(int which, StreamPtr source) {
  switch (which) {
    case 0:
      return open_uudecode_stream(source.release(), true);
    case 1:
      return open_base64_stream(source.release(), true);
    case 2:
      return open_qp_stream(source.release(), true);
    case 3:
      return open_binhex_stream(source.release(), true);
    case 4:
      return open_inflate_stream(source.release(), -1, true);
    case 5: {
      if (skip_gzip_header(source.get()) != GZIP_DEFLATE_CODE) return nullptr;
      StreamPtr inflate = open_inflate_stream(source.release(), -1, true);
      if (inflate) inflate_stream_verify_gzip_trailer(inflate.get());
      return inflate;
    }
    case 6: {
      // A deflate stream of a given compressed size, then the rest.
      return open_inflate_stream(source.release(), 64, true);
    }
    default: {
      // Two decoders stacked: base64 over quoted-printable.
      StreamPtr qp = open_qp_stream(source.release(), true);
      if (!qp) return nullptr;
      return open_base64_stream(qp.release(), true);
    }
  }
}

void drain(UrlStream* stream, int how) {
  long total = 0;
  switch (how) {
    case 0:
    case 1: {
      const int block = how == 0 ? 1 : 4096;
      std::vector<unsigned char> buffer(block);
      int got;
      while (total < kMaxOutput && (got = stream_read(stream, buffer.data(), block)) > 0)
        total += got;
      break;
    }
    case 2:
      while (total < kMaxOutput && stream_getc(stream) != -1) ++total;
      break;
    case 3: {
      char line[80];
      while (total < kMaxOutput && stream_gets(stream, line, sizeof line) != nullptr) total += 80;
      break;
    }
    case 4: {
      std::vector<unsigned char> buffer(100);
      stream_read_full(stream, buffer.data(), 100);
      stream_tell(stream);
      stream_skip(stream, 1000);
      stream_getc(stream);
      break;
    }
    default: {
      // Through a cache stream: read, seek back and forth, read again.
      StreamPtr cache = open_cache_stream(stream, false);
      if (!cache) return;
      std::vector<unsigned char> buffer(333);
      int got;
      while (total < kMaxOutput && (got = stream_read(cache.get(), buffer.data(), 333)) > 0)
        total += got;
      stream_seek(cache.get(), 7, SEEK_SET);
      stream_read(cache.get(), buffer.data(), 333);
      stream_seek(cache.get(), -3, SEEK_CUR);
      stream_getc(cache.get());
      stream_rewind(cache.get());
      stream_read(cache.get(), buffer.data(), 333);
      stream_seek(cache.get(), 0, SEEK_END);
      stream_tell(cache.get());
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::reset_reader_state();
  const int which = data[0] & 7;
  const int how = (data[0] >> 3) % 6;
  StreamPtr source = open_memory_stream(std::vector<unsigned char>(data + 1, data + size));
  if (StreamPtr decoder = open_decoder(which, std::move(source))) drain(decoder.get(), how);
  return 0;
}
