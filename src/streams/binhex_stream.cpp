// Type 14: the data fork of a BinHex 4.0 file. The source stands just after
// the opening ":". Runs (0x90 and a count; 0x90 0 for the byte 0x90 itself)
// are expanded; CRCs are not checked.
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

  // The next byte of the six-bit decoding, -1 at the end of the data.
  int next_raw() {
    if (raw_at_ == raw_count_) {
      if (source_done_) return -1;
      int v[4];
      int n = 0;
      while (n < 4 && (v[n] = next_value()) >= 0) ++n;
      if (n < 4) source_done_ = true;
      raw_count_ = n >= 2 ? n - 1 : 0;
      raw_at_ = 0;
      raw_[0] = static_cast<unsigned char>(v[0] << 2 | (n >= 2 ? v[1] >> 4 : 0));
      if (n >= 3) raw_[1] = static_cast<unsigned char>(v[1] << 4 | v[2] >> 2);
      if (n == 4) raw_[2] = static_cast<unsigned char>(v[2] << 6 | v[3]);
      if (raw_count_ == 0) return -1;
    }
    return raw_[raw_at_++];
  }

  // The next byte with runs expanded, -1 at the end of the data.
  int next_byte() {
    if (repeat_left_ > 0) {
      --repeat_left_;
      return last_;
    }
    for (;;) {
      const int c = next_raw();
      if (c != 0x90) {
        if (c >= 0) last_ = c;
        return c;
      }
      const int count = next_raw();
      if (count < 0) return -1;
      if (count == 0) {
        last_ = 0x90;
        return last_;
      }
      // A run of one (the byte was sent already) or of nothing adds nothing.
      if (count >= 2 && last_ >= 0) {
        repeat_left_ = count - 2;
        return last_;
      }
    }
  }

  // Decodes up to `bytes` bytes into buffer_[fill...].
  size_t decode_bytes(size_t fill, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
      const int c = next_byte();
      if (c < 0) {
        ended_ = true;
        break;
      }
      buffer_[fill++] = static_cast<unsigned char>(c);
    }
    return fill;
  }

  size_t decode_block() override {
    if (!header_read_) {
      header_read_ = true;
      const size_t decoded = decode_bytes(0, 126);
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
    if (data_left_ <= 0 || ended_) return 0;
    size_t decoded = decode_bytes(0, 255);
    if (static_cast<long>(decoded) > data_left_) decoded = static_cast<size_t>(data_left_);
    data_left_ -= static_cast<long>(decoded);
    data_delivered_before_ += static_cast<long>(read_index()) - data_start_;
    data_start_ = 0;
    return decoded;
  }

 private:
  bool header_read_ = false;
  bool ended_ = false;
  unsigned char raw_[3] = {};
  int raw_count_ = 0;
  int raw_at_ = 0;
  int last_ = -1;
  int repeat_left_ = 0;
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
