// InflateDecoder over zlib's raw inflate.
#include "streams/inflate_decoder.h"

#include <zlib.h>

#include <array>

#include "core/alloc.h"

namespace ondalyre {

struct InflateDecoder::State {
  // Zeroed fields make zlib use its default allocators. zlib also keeps a pointer back to this
  // struct, so it must not change address; the decoder therefore moves only the pointer to State.
  z_stream z{};
  Input input;
  std::array<unsigned char, 16384> in{};
  bool input_ended = false;
  bool ended = false;  // end of the deflate data, or an error
  bool failed = false;
};

std::unique_ptr<InflateDecoder> InflateDecoder::create(Input input) {
  auto state = make_or_exit<State>();
  state->input = std::move(input);
  // Negative window bits select raw deflate, with no zlib or gzip wrapper expected.
  if (inflateInit2(&state->z, -MAX_WBITS) != Z_OK) return nullptr;
  return make_or_exit<InflateDecoder>(std::move(state));
}

InflateDecoder::InflateDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

InflateDecoder::~InflateDecoder() { inflateEnd(&state_->z); }

int InflateDecoder::read(unsigned char* out, int n) {
  State& s = *state_;
  if (n <= 0) return 0;
  // The end and a failure both stick: later calls return the same result without touching zlib.
  if (s.ended) return s.failed ? -1 : 0;
  s.z.next_out = out;
  s.z.avail_out = static_cast<uInt>(n);
  while (s.z.avail_out > 0) {
    if (s.z.avail_in == 0 && !s.input_ended) {
      const int got = s.input(s.in.data(), static_cast<int>(s.in.size()));
      // An input error is treated like the end of input; if the deflate data is not complete by
      // then, the checks below turn it into a failure.
      if (got <= 0) {
        s.input_ended = true;
      } else {
        s.z.next_in = s.in.data();
        s.z.avail_in = static_cast<uInt>(got);
      }
    }
    const uInt before_out = s.z.avail_out;
    const uInt before_in = s.z.avail_in;
    // This runs even without new input, since zlib may still hold output that did not fit earlier.
    const int status = inflate(&s.z, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      s.ended = true;
      break;
    }
    // Z_BUF_ERROR alone is not fatal, as the next round can supply input. It is fatal once no more
    // input can come.
    const bool stuck = status == Z_BUF_ERROR && s.input_ended && s.z.avail_in == 0;
    if ((status != Z_OK && status != Z_BUF_ERROR) || stuck ||
        (s.input_ended && before_out == s.z.avail_out && before_in == s.z.avail_in)) {
      // Corrupt data, or the input ended inside the deflate data.
      s.ended = true;
      s.failed = true;
      break;
    }
  }
  // Bytes made before a failure are delivered first: 40 good bytes return 40, and the next call
  // returns -1.
  const int produced = n - static_cast<int>(s.z.avail_out);
  if (produced == 0 && s.failed) return -1;
  return produced;
}

int InflateDecoder::read_after_end(unsigned char* out, int n) {
  State& s = *state_;
  if (n <= 0 || !s.ended || s.failed) return 0;
  int taken = 0;
  // zlib is fed in blocks, so it may hold bytes past the deflate data. If 5 of 8 trailer bytes are
  // in the buffer, they are copied here and 3 come from the input.
  while (taken < n && s.z.avail_in > 0) {
    out[taken++] = *s.z.next_in++;
    --s.z.avail_in;
  }
  if (taken < n && !s.input_ended) {
    const int got = s.input(out + taken, n - taken);
    if (got > 0) taken += got;
  }
  return taken;
}

}  // namespace ondalyre
