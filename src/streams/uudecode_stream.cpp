// Type 11: uudecode, one encoded line per refill, with the repair of lines
// whose "<", ">" and "&" an HTML converter turned into entities.
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "streams/decoder_stream.h"

namespace ondalyre {
namespace {

// Replaces "&lt;", "&gt;" and "&amp;" in line[0..length) up to the fourth-last
// position; the last three characters are copied unchanged. Returns the new
// length.
size_t repair_entities(char* line, size_t length) {
  size_t out = 0;
  size_t i = 0;
  while (i + 3 < length) {
    if (line[i] == '&') {
      if (std::strncmp(line + i + 1, "lt;", 3) == 0) {
        line[out++] = '<';
        i += 4;
        continue;
      }
      if (std::strncmp(line + i + 1, "gt;", 3) == 0) {
        line[out++] = '>';
        i += 4;
        continue;
      }
      if (i + 4 < length && std::strncmp(line + i + 1, "amp;", 4) == 0) {
        line[out++] = '&';
        i += 5;
        continue;
      }
    }
    line[out++] = line[i++];
  }
  while (i < length) line[out++] = line[i++];
  line[out] = '\0';
  return out;
}

class UudecodeStream final : public DecoderStream<128> {
 public:
  using DecoderStream::DecoderStream;

 protected:
  size_t decode_block() override {
    char line[512];
    if (!source_ || !stream_gets(source_, line, sizeof line)) return 0;
    size_t length = std::strlen(line);
    const size_t count = static_cast<size_t>((line[0] - 32) & 63);
    if (count == 0) return 0;
    if (uudecode_entity_repair()) {
      while (length > 0 && std::strchr("\r\n\t ", line[length - 1])) line[--length] = '\0';
      if (length == 0 || 4 * count != 3 * (length - 1)) length = repair_entities(line, length);
    }
    // Characters beyond the line (trailing blanks removed above) count as 0.
    auto value = [&](size_t i) {
      return i < length ? static_cast<unsigned>((line[i] - 32) & 63) : 0u;
    };
    size_t produced = 0;
    for (size_t i = 1; produced < count; i += 4) {
      const unsigned a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
      const unsigned char bytes[3] = {static_cast<unsigned char>(a << 2 | b >> 4),
                                      static_cast<unsigned char>(b << 4 | c >> 2),
                                      static_cast<unsigned char>(c << 6 | d)};
      for (int k = 0; k < 3 && produced < count; ++k) buffer_[produced++] = bytes[k];
    }
    return produced;
  }
};

}  // namespace

StreamPtr open_uudecode_stream(UrlStream* source, bool owns_source) {
  if (!source) return nullptr;
  return StreamPtr(make_or_exit<UudecodeStream>(URL_UUDECODE, source, owns_source).release());
}

}  // namespace ondalyre
