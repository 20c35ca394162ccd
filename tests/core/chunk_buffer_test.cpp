// ChunkBuffer across chunk boundaries.
#include "core/chunk_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ondalyre {
namespace {

std::string pattern(size_t n) {
  std::string s;
  // 13 and 251 share no factor, so the bytes repeat only every 251 positions and a read from a
  // slightly wrong offset gives different data.
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(i * 13 % 251);
  return s;
}

TEST(ChunkBufferTest, AppendSplitsIntoChunksAndReadsBack) {
  ChunkBuffer buffer;
  const std::string data = pattern(10000);
  chunkbuf_append(buffer, data.data(), 6000);
  chunkbuf_append(buffer, data.data() + 6000, 4000);
  EXPECT_EQ(buffer.total, 10000u);
  ASSERT_NE(buffer.head, buffer.tail);
  EXPECT_EQ(buffer.head->size, CHUNK_DATA_SIZE);
  EXPECT_EQ(buffer.tail->size, 10000 - CHUNK_DATA_SIZE);
  EXPECT_EQ(buffer.head->next, buffer.tail);

  std::string back(10000, '\0');
  EXPECT_EQ(chunkbuf_read(buffer, back.data(), 3), 3u);
  EXPECT_EQ(chunkbuf_skip(buffer, 8000), 8000);
  // 3 bytes read and 8000 skipped leave 10000 - 8003 = 1997, so a request for 5000 comes back
  // short.
  EXPECT_EQ(chunkbuf_read(buffer, back.data() + 8003, 5000), 1997u);
  EXPECT_EQ(back.substr(8003, 1997), data.substr(8003));
  EXPECT_EQ(chunkbuf_read(buffer, back.data(), 10), 0u);
  // A negative count is reported as 0 bytes skipped.
  EXPECT_EQ(chunkbuf_skip(buffer, -4), 0);

  chunkbuf_rewind(buffer);
  EXPECT_EQ(chunkbuf_read(buffer, back.data(), 10000), 10000u);
  EXPECT_EQ(back, data);

  // Bytes appended after everything was read are read next.
  chunkbuf_append(buffer, "xyz", 3);
  char tail[4] = {};
  EXPECT_EQ(chunkbuf_read(buffer, tail, 3), 3u);
  EXPECT_STREQ(tail, "xyz");

  // After a clear the total is 0 and a read finds nothing, although the buffer held 10003 bytes
  // just before.
  chunkbuf_clear(buffer);
  EXPECT_EQ(buffer.total, 0u);
  EXPECT_EQ(chunkbuf_read(buffer, tail, 3), 0u);
}

}  // namespace
}  // namespace ondalyre
