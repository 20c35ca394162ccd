// LZH decompression: the adaptive-Huffman "-lh1-", the static-Huffman block
// methods and the two LArc methods, over one sliding dictionary that starts
// filled with spaces.
//
// A static-Huffman block starts with its count of codes (16 bits) and three
// code-length tables: a temporary one (19 codes), the literal/length one
// (510 codes, its lengths coded with the temporary table) and the distance
// one. Codes 0..255 are literals; code c above is a match of c - 253 bytes
// at a distance coded by its bit count and the bits below the top one.
#include "streams/lzh_decoder.h"

#include <array>
#include <cstring>
#include <memory>

#include "core/alloc.h"
#include "streams/archive.h"
#include "streams/bit_input.h"
#include "streams/canonical_code.h"
#include "streams/lzh_adaptive_huffman.h"

namespace ondalyre {
namespace {

constexpr int kMaxBits = CanonicalCode::kMaxBits;
constexpr int kCodes = 510;     // literals, and match lengths 3..256
constexpr int kTempCodes = 19;  // lengths of the code-length table
constexpr int kMaxDistanceCodes = 17;

// A canonical Huffman code, most significant bit first, or a code of one
// symbol that takes no bits.
class Huffman {
 public:
  void set_single(int symbol) { single_ = symbol; }

  // False when the lengths describe no prefix code.
  bool build(const unsigned char* lengths, int n) {
    single_ = -1;
    return code_.build(lengths, n);
  }

  // The next symbol; -1 when the input is cut or holds no code.
  int decode(BitInput& in) const {
    if (single_ >= 0) return single_;
    int available;
    const uint32_t bits = in.msb_peek(kMaxBits, &available);
    int length = 0;
    const int symbol = code_.decode(
        [bits](int len) { return static_cast<int>(bits >> (kMaxBits - len)) & 1; }, &length);
    if (symbol < 0 || length > available) return -1;
    in.msb_skip(length);
    return symbol;
  }

 private:
  int single_ = -1;
  CanonicalCode code_;
};

struct MethodInfo {
  int dictionary_bits;
  int distance_codes;  // static-Huffman methods: dictionary bits + 1
  int distance_count_bits;
};

bool method_info(int method, MethodInfo* info) {
  switch (method) {
    case LZH_LH1:
      *info = {12, 0, 0};
      return true;
    case LZH_LH4:
      *info = {12, 13, 4};
      return true;
    case LZH_LH5:
      *info = {13, 14, 4};
      return true;
    case LZH_LH6:
      *info = {15, 16, 5};
      return true;
    case LZH_LZS:
      *info = {11, 0, 0};
      return true;
    case LZH_LZ5:
      *info = {12, 0, 0};
      return true;
    default:
      return false;
  }
}

}  // namespace

struct LzhDecoder::State {
  State(Input input, int method, long size, const MethodInfo& info)
      : in(std::move(input)),
        method(method),
        info(info),
        unpacked(size),
        mask((1u << info.dictionary_bits) - 1) {
    window.fill(' ');
    if (method == LZH_LH1) {
      adaptive = std::make_unique<LzhAdaptiveHuffman>();
      // The upper six bits of a distance: a fixed code of 3 to 8 bits.
      std::array<unsigned char, 64> lengths{};
      for (int i = 0; i < 64; ++i)
        lengths[static_cast<size_t>(i)] = i < 1    ? 3
                                          : i < 4  ? 4
                                          : i < 12 ? 5
                                          : i < 24 ? 6
                                          : i < 48 ? 7
                                                   : 8;
      distances.build(lengths.data(), 64);
    }
    if (method == LZH_LZ5) {
      // The LArc dictionary's starting text: runs of each byte value, the
      // values up and down, zeros and spaces.
      unsigned at = 18;
      for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 13; ++k) window[at++ & mask] = static_cast<unsigned char>(i);
      for (int i = 0; i < 256; ++i) window[at++ & mask] = static_cast<unsigned char>(i);
      for (int i = 0; i < 256; ++i) window[at++ & mask] = static_cast<unsigned char>(255 - i);
      for (int i = 0; i < 128; ++i) window[at++ & mask] = 0;
    }
  }

  // Reads one block's tables; false when they are broken.
  bool read_block_header();
  bool read_temp_lengths(int count, int count_bits, int special, Huffman* table,
                         unsigned char* lengths);
  bool read_code_lengths();
  // The next token: a literal (< 256) or a match (copy set up); false on
  // corrupt or cut data.
  bool next_token(int* literal);

  BitInput in;
  int method;
  MethodInfo info;
  long unpacked;  // -1: until the input ends
  unsigned mask;
  long produced = 0;
  bool failed = false;
  bool ended = false;
  unsigned block_left = 0;
  Huffman temp, codes, distances;
  std::unique_ptr<LzhAdaptiveHuffman> adaptive;  // -lh1-
  std::array<unsigned char, kCodes> code_lengths{};
  int lz5_flags = 0;
  int lz5_flag_count = 0;
  std::array<unsigned char, 1u << 15> window{};
  unsigned pos = 0;
  int copy_left = 0;
  unsigned copy_from = 0;
};

bool LzhDecoder::State::read_temp_lengths(int count, int count_bits, int special, Huffman* table,
                                          unsigned char* lengths) {
  const int n = in.msb_bits(count_bits);
  if (n < 0 || n > count) return false;
  if (n == 0) {
    const int symbol = in.msb_bits(count_bits);
    if (symbol < 0 || symbol >= count) return false;
    table->set_single(symbol);
    return true;
  }
  std::memset(lengths, 0, static_cast<size_t>(count));
  int i = 0;
  while (i < n) {
    int length = in.msb_bits(3);
    if (length < 0) return false;
    if (length == 7) {
      for (;;) {
        const int bit = in.msb_bits(1);
        if (bit < 0) return false;
        if (bit == 0) break;
        if (++length > kMaxBits) return false;
      }
    }
    lengths[i++] = static_cast<unsigned char>(length);
    if (i == special) {
      int zeros = in.msb_bits(2);
      if (zeros < 0) return false;
      while (zeros-- > 0 && i < count) lengths[i++] = 0;
    }
  }
  return table->build(lengths, count);
}

bool LzhDecoder::State::read_code_lengths() {
  const int n = in.msb_bits(9);
  if (n < 0 || n > kCodes) return false;
  if (n == 0) {
    const int symbol = in.msb_bits(9);
    if (symbol < 0 || symbol >= kCodes) return false;
    codes.set_single(symbol);
    return true;
  }
  code_lengths.fill(0);
  int i = 0;
  while (i < n) {
    int c = temp.decode(in);
    if (c < 0) return false;
    if (c <= 2) {
      int zeros = 1;
      if (c == 1) {
        const int more = in.msb_bits(4);
        if (more < 0) return false;
        zeros = more + 3;
      } else if (c == 2) {
        const int more = in.msb_bits(9);
        if (more < 0) return false;
        zeros = more + 20;
      }
      if (i + zeros > kCodes) return false;
      i += zeros;  // already zero
    } else {
      code_lengths[static_cast<size_t>(i++)] = static_cast<unsigned char>(c - 2);
    }
  }
  return codes.build(code_lengths.data(), kCodes);
}

bool LzhDecoder::State::read_block_header() {
  const int size = in.msb_bits(16);
  if (size <= 0) return false;
  block_left = static_cast<unsigned>(size);
  std::array<unsigned char, kMaxDistanceCodes + 3> lengths{};
  return read_temp_lengths(kTempCodes, 5, 3, &temp, lengths.data()) && read_code_lengths() &&
         read_temp_lengths(info.distance_codes, info.distance_count_bits, -1, &distances,
                           lengths.data());
}

bool LzhDecoder::State::next_token(int* literal) {
  *literal = -1;
  if (method == LZH_LZS) {
    const int flag = in.msb_bits(1);
    if (flag < 0) return false;
    if (flag == 1) {
      *literal = in.msb_bits(8);
      return *literal >= 0;
    }
    const int where = in.msb_bits(11);
    const int length = where < 0 ? -1 : in.msb_bits(4);
    if (length < 0) return false;
    copy_left = length + 2;
    copy_from = static_cast<unsigned>(where) + 17;
    return true;
  }
  if (method == LZH_LZ5) {
    if (lz5_flag_count == 0) {
      lz5_flags = in.next_byte();
      if (lz5_flags < 0) return false;
      lz5_flag_count = 8;
    }
    --lz5_flag_count;
    const bool is_literal = lz5_flags & 1;
    lz5_flags >>= 1;
    const int first = in.next_byte();
    if (first < 0) return false;
    if (is_literal) {
      *literal = first;
      return true;
    }
    const int second = in.next_byte();
    if (second < 0) return false;
    copy_left = (second & 0x0F) + 3;
    copy_from = static_cast<unsigned>(first | (second & 0xF0) << 4) + 18;
    return true;
  }
  if (method == LZH_LH1) {
    int node = adaptive->son(LzhAdaptiveHuffman::kRoot);
    while (node < LzhAdaptiveHuffman::kNodes) {
      const int bit = in.msb_bits(1);
      if (bit < 0) return false;
      node = adaptive->son(node + bit);
    }
    const int c = node - LzhAdaptiveHuffman::kNodes;
    adaptive->update(c);
    if (c < 256) {
      *literal = c;
      return true;
    }
    const int upper = distances.decode(in);
    const int lower = upper < 0 ? -1 : in.msb_bits(6);
    if (lower < 0) return false;
    copy_left = c - 253;
    copy_from = pos - static_cast<unsigned>(upper << 6 | lower) - 1;
    return true;
  }
  if (block_left == 0 && !read_block_header()) return false;
  --block_left;
  const int c = codes.decode(in);
  if (c < 0) return false;
  if (c < 256) {
    *literal = c;
    return true;
  }
  int distance = distances.decode(in);
  if (distance < 0) return false;
  if (distance > 1) {
    const int low = in.msb_bits(distance - 1);
    if (low < 0) return false;
    distance = (1 << (distance - 1)) + low;
  }
  copy_left = c - 253;
  copy_from = pos - static_cast<unsigned>(distance) - 1;
  return true;
}

LzhDecoder::LzhDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
LzhDecoder::~LzhDecoder() = default;

bool LzhDecoder::supports(int method) {
  MethodInfo info;
  return method_info(method, &info);
}

std::unique_ptr<LzhDecoder> LzhDecoder::create(Input input, int method, long unpacked_size) {
  MethodInfo info;
  if (!method_info(method, &info)) return nullptr;
  return make_or_exit<LzhDecoder>(
      make_or_exit<State>(std::move(input), method, unpacked_size, info));
}

int LzhDecoder::read(unsigned char* out, int n) {
  State& s = *state_;
  if (s.failed) return -1;
  int done = 0;
  while (done < n && !s.ended) {
    if (s.unpacked >= 0 && s.produced >= s.unpacked) {
      s.ended = true;
      break;
    }
    if (s.copy_left > 0) {
      const unsigned char byte = s.window[s.copy_from++ & s.mask];
      s.window[s.pos++ & s.mask] = byte;
      out[done++] = byte;
      --s.copy_left;
      ++s.produced;
      continue;
    }
    int literal;
    if (!s.next_token(&literal)) {
      if (s.unpacked < 0) {
        s.ended = true;
        break;
      }
      s.failed = true;
      return done > 0 ? done : -1;
    }
    if (literal >= 0) {
      const auto byte = static_cast<unsigned char>(literal);
      s.window[s.pos++ & s.mask] = byte;
      out[done++] = byte;
      ++s.produced;
    }
  }
  return done;
}

}  // namespace ondalyre
