// PKZIP explode: three (or two) Shannon-Fano trees at the start of the data,
// then a flag bit per token: a literal, or a match of a distance (low bits
// plain, high bits coded) and a coded length.
#include "streams/explode_decoder.h"

#include <array>
#include <vector>

#include "core/alloc.h"
#include "streams/archive.h"
#include "streams/bit_input.h"
#include "streams/canonical_code.h"

namespace ondalyre {
namespace {

// A Shannon-Fano code as stored: canonical code lengths whose codes are sent
// inverted, most significant bit first.
class ShannonFano {
 public:
  // Reads the code lengths of `symbols` codes; false when they are broken.
  bool read(BitInput& in, int symbols) {
    const int bytes = in.next_byte();
    if (bytes < 0) return false;
    std::vector<unsigned char> lengths;
    lengths.reserve(static_cast<size_t>(symbols));
    for (int i = 0; i <= bytes; ++i) {
      const int b = in.next_byte();
      if (b < 0) return false;
      const int length = (b & 15) + 1;
      for (int n = (b >> 4) + 1; n > 0; --n) {
        if (static_cast<int>(lengths.size()) == symbols) return false;
        lengths.push_back(static_cast<unsigned char>(length));
      }
    }
    if (static_cast<int>(lengths.size()) != symbols) return false;
    return code_.build(lengths.data(), symbols);
  }

  // The next symbol, -1 when the input ends or no code matches.
  int decode(BitInput& in) const {
    int length = 0;
    return code_.decode(
        [&in](int) {
          const int bit = in.lsb_bits(1);
          return bit < 0 ? -1 : bit ^ 1;
        },
        &length);
  }

 private:
  CanonicalCode code_;
};

}  // namespace

struct ExplodeDecoder::State {
  State(Input input, int variant, long size)
      : in(std::move(input)),
        literal_tree(variant == IMPLODE_LIT_8K || variant == IMPLODE_LIT_4K),
        distance_low_bits(variant == IMPLODE_LIT_8K || variant == IMPLODE_NOLIT_8K ? 7 : 6),
        min_match(literal_tree ? 3 : 2),
        unpacked(size) {}

  BitInput in;
  bool literal_tree;
  int distance_low_bits;
  int min_match;
  long unpacked;  // -1: until the input ends
  long produced = 0;
  bool started = false;
  bool failed = false;
  bool ended = false;
  ShannonFano literals, lengths, distances;
  std::array<unsigned char, 8192> window{};  // zeros stand before the data
  unsigned pos = 0;
  int copy_left = 0;
  unsigned copy_from = 0;
};

ExplodeDecoder::ExplodeDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
ExplodeDecoder::~ExplodeDecoder() = default;

std::unique_ptr<ExplodeDecoder> ExplodeDecoder::create(Input input, int variant,
                                                       long unpacked_size) {
  if (variant < IMPLODE_LIT_8K || variant > IMPLODE_NOLIT_4K) return nullptr;
  return make_or_exit<ExplodeDecoder>(
      make_or_exit<State>(std::move(input), variant, unpacked_size));
}

int ExplodeDecoder::read(unsigned char* out, int n) {
  State& s = *state_;
  if (s.failed) return -1;
  if (!s.started) {
    s.started = true;
    if ((s.literal_tree && !s.literals.read(s.in, 256)) || !s.lengths.read(s.in, 64) ||
        !s.distances.read(s.in, 64)) {
      s.failed = true;
      return -1;
    }
  }
  constexpr unsigned kMask = 8191;
  int done = 0;
  while (done < n && !s.ended) {
    if (s.unpacked >= 0 && s.produced >= s.unpacked) {
      s.ended = true;
      break;
    }
    if (s.copy_left > 0) {
      const unsigned char byte = s.window[s.copy_from++ & kMask];
      s.window[s.pos++ & kMask] = byte;
      out[done++] = byte;
      --s.copy_left;
      ++s.produced;
      continue;
    }
    const int flag = s.in.lsb_bits(1);
    int value = -1;
    if (flag == 1) {
      value = s.literal_tree ? s.literals.decode(s.in) : s.in.lsb_bits(8);
      if (value >= 0) {
        const auto byte = static_cast<unsigned char>(value);
        s.window[s.pos++ & kMask] = byte;
        out[done++] = byte;
        ++s.produced;
        continue;
      }
    } else if (flag == 0) {
      const int low = s.in.lsb_bits(s.distance_low_bits);
      const int high = low < 0 ? -1 : s.distances.decode(s.in);
      int length = high < 0 ? -1 : s.lengths.decode(s.in);
      if (length == 63) {
        const int extra = s.in.lsb_bits(8);
        length = extra < 0 ? -1 : length + extra;
      }
      if (length >= 0) {
        const unsigned distance = static_cast<unsigned>(high << s.distance_low_bits | low);
        s.copy_left = length + s.min_match;
        s.copy_from = s.pos - distance - 1;
        continue;
      }
    }
    // The input ended or held no code: the end when the size was not given
    // and nothing was cut, else corrupt data.
    if (s.unpacked < 0 && flag < 0) {
      s.ended = true;
      break;
    }
    s.failed = true;
    return done > 0 ? done : -1;
  }
  return done;
}

}  // namespace ondalyre
