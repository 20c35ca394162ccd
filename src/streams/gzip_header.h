#pragma once
// The gzip member header: checked and skipped so that the deflate data that
// follows can be handed to open_inflate_stream.

#include "streams/url_stream.h"

namespace ondalyre {

inline constexpr int GZIP_DEFLATE_CODE = 4;

// Reads the header from the stream's current place (a 128-byte prefix that
// starts with a 0 byte is skipped first). Returns GZIP_DEFLATE_CODE when the
// stream now stands at deflate data, -1 when this is no gzip data (bad magic,
// another method, encrypted, or cut short).
int skip_gzip_header(UrlStream* stream);

// Makes an inflate stream (type 99) over gzip data check the trailer after
// the deflate data: a CRC or length that does not match the delivered bytes,
// or a missing trailer, turns the end into an error (-1, EILSEQ), and
// stream_finish, which reads on to that end, says what is wrong.
void inflate_stream_verify_gzip_trailer(UrlStream* stream);

}  // namespace ondalyre
