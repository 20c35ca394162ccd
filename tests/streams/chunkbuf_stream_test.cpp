// The type-100 stream over a ChunkBuffer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/chunk_buffer.h"
#include "streams/url_stream.h"

namespace ondalyre {
namespace {

// Runs a chain of seeks on a stream over a 20000-byte chunk buffer, checking the returned
// position, the landing and the byte found there. pattern repeats only every 251 bytes.
std::string pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(i * 13 % 251);
  return s;
}

TEST(ChunkBufStreamTest, SeeksWithinTheBuffer) {
  auto buffer = std::make_unique<ChunkBuffer>();
  const std::string data = pattern(20000);
  chunkbuf_append(*buffer, data.data(), data.size());
  StreamPtr s = open_chunkbuf_stream(buffer.release(), true);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->type, URL_CHUNKBUF);
  struct Case {
    long offset;
    int whence;
    long previous;
    long landed;
  } cases[] = {{9000, 0, 0, 9000}, {5, 2, 9000, 20000},  {-19990, 1, 20000, 10},
               {-3, 0, 10, 0},     {16400, 1, 0, 16400}, {100, 9, 16400, 0}};
  // stream_seek returns the old position, so each case's previous is the landed value before it;
  // the step back after a successful getc keeps that true. Targets outside the data are clamped,
  // as 5 past the end gives 20000, and the unknown whence 9 lands on 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.landed);
    EXPECT_EQ(stream_seek(s.get(), c.offset, c.whence), c.previous);
    EXPECT_EQ(stream_tell(s.get()), c.landed);
    const int byte = stream_getc(s.get());
    if (c.landed < 20000) {
      EXPECT_EQ(byte, static_cast<unsigned char>(data[static_cast<size_t>(c.landed)]));
      stream_seek(s.get(), -1, 1);
    } else {
      EXPECT_EQ(byte, -1);
    }
  }
}

}  // namespace
}  // namespace ondalyre
