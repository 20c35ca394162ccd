// The gzip member header (RFC 1952).
#include "streams/gzip_header.h"

namespace ondalyre {
namespace {

enum : int {
  kFlagHeaderCrc = 0x02,
  kFlagExtra = 0x04,
  kFlagName = 0x08,
  kFlagComment = 0x10,
  kFlagEncrypted = 0x20,
};

bool skip_bytes(UrlStream* stream, int n) {
  // A count of 0 succeeds without reading, as for an empty extra field.
  while (n-- > 0)
    if (stream_getc(stream) < 0) return false;
  return true;
}

bool skip_text(UrlStream* stream) {
  for (;;) {
    const int c = stream_getc(stream);
    if (c < 0) return false;
    if (c == 0) return true;
  }
}

}  // namespace

// Each -1 leaves the stream wherever reading stopped, so a caller that wants the data as it was
// must rewind.
int skip_gzip_header(UrlStream* stream) {
  int c = stream_getc(stream);
  if (c == 0) {
    // With the 0 byte already read, 127 more complete the 128-byte prefix, and the magic must
    // follow directly.
    if (!skip_bytes(stream, 127)) return -1;
    c = stream_getc(stream);
  }
  // The tests run left to right and stop at the first mismatch, each taking one byte; 8 is the
  // deflate method.
  if (c != 0x1F || stream_getc(stream) != 0x8B || stream_getc(stream) != 8) return -1;
  const int flags = stream_getc(stream);
  if (flags < 0 || (flags & kFlagEncrypted)) return -1;
  if (!skip_bytes(stream, 6)) return -1;  // time, extra flags, system
  // The optional fields in the order the format lays them out.
  if (flags & kFlagExtra) {
    const int low = stream_getc(stream);
    const int high = stream_getc(stream);
    // The length is little-endian: bytes 0x0A and 0x01 skip 266 bytes.
    if (low < 0 || high < 0 || !skip_bytes(stream, low | high << 8)) return -1;
  }
  if ((flags & kFlagName) && !skip_text(stream)) return -1;
  if ((flags & kFlagComment) && !skip_text(stream)) return -1;
  if ((flags & kFlagHeaderCrc) && !skip_bytes(stream, 2)) return -1;
  return GZIP_DEFLATE_CODE;
}

}  // namespace ondalyre
