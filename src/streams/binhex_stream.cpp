// Type 14: the data fork of a BinHex 4.0 file. The source stands just after
// the opening ":". No run-length expansion and no CRC check.
#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "core/byte_order.h"
#include "streams/decoder_stream.h"

namespace ondalyre {
namespace {

constexpr char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

struct BinhexTable {
  signed char value[256];
  BinhexTable() {
    std::memset(value, 0, sizeof value);
    for (int i = 0; i < 64; ++i)
      value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  }
};

class BinhexStream final : public DecoderStream<256> {
 public:
  using DecoderStream::DecoderStream;

  long tell() override {
    return data_delivered_before_ + static_cast<long>(read_index()) - data_start_;
  }

  long data_fork_length = 0;
  long resource_fork_length = 0;

 protected:
  int next_value() {
    static const BinhexTable table;
    int c;
    do {
      c = source_getc();
    } while (c == '\r' || c == '\n');
    if (c < 0 || c == ':') return -1;
    return table.value[c];
  }

  // Decodes up to `groups` groups of four values into buffer_[fill...].
  size_t decode_groups(size_t fill, size_t groups) {
    for (size_t g = 0; g < groups && !source_done_; ++g) {
      int v[4];
      int n = 0;
      while (n < 4 && (v[n] = next_value()) >= 0) ++n;
      if (n < 4) source_done_ = true;
      if (n >= 2) buffer_[fill++] = static_cast<unsigned char>(v[0] << 2 | v[1] >> 4);
      if (n >= 3) buffer_[fill++] = static_cast<unsigned char>(v[1] << 4 | v[2] >> 2);
      if (n == 4) buffer_[fill++] = static_cast<unsigned char>(v[2] << 6 | v[3]);
    }
    return fill;
  }

  size_t decode_block() override {
    if (!header_read_) {
      header_read_ = true;
      const size_t decoded = decode_groups(0, 42);
      const size_t name_length = decoded > 0 ? buffer_[0] : 0;
      const size_t header = name_length + 22;
      if (decoded == 0 || decoded < header) return 0;
      const unsigned char* after_name = buffer_.data() + 1 + name_length + 1 + 4 + 4 + 2;
      data_fork_length = load_be32(after_name);
      resource_fork_length = load_be32(after_name + 4);
      data_left_ = data_fork_length;
      const size_t data = std::min<size_t>(decoded - header, static_cast<size_t>(data_left_));
      if (data == 0) return 0;
      data_left_ -= static_cast<long>(data);
      // The header bytes stay at the front of this first buffer.
      block_start_ = header;
      data_start_ = static_cast<long>(header);
      return header + data;
    }
    if (data_left_ <= 0 || source_done_) return 0;
    size_t decoded = decode_groups(0, 85);
    if (static_cast<long>(decoded) > data_left_) decoded = static_cast<size_t>(data_left_);
    data_left_ -= static_cast<long>(decoded);
    data_delivered_before_ += static_cast<long>(read_index()) - data_start_;
    data_start_ = 0;
    return decoded;
  }

 private:
  bool header_read_ = false;
  long data_left_ = 0;
  long data_start_ = 0;
  long data_delivered_before_ = 0;
};

}  // namespace

StreamPtr open_binhex_stream(UrlStream* source, bool owns_source) {
  if (!source) return nullptr;
  return StreamPtr(make_or_exit<BinhexStream>(URL_BINHEX, source, owns_source).release());
}

}  // namespace ondalyre
