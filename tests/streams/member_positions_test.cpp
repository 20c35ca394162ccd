// Streams opened together on the same bytes each keep their own place: two
// streams over one ChunkBuffer, and two member streams of one member.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/chunk_buffer.h"
#include "streams/archive.h"
#include "streams/archive_test_util.h"
#include "support/deflate_bytes.h"

namespace ondalyre {
namespace {

using test::Bytes;
using test::text_of;

// Checks that streams sharing the same bytes do not share a position. One test puts two streams
// over a single ChunkBuffer and moves them in turn; the other opens one archive member twice and
// reads both streams alternately to the end. The buffer or archive is declared before its streams,
// so it outlives them.
TEST(MemberPositionsTest, ChunkbufStreamsOverOneBufferSeekApart) {
  const Bytes data = test::sample_data(20000, 5);
  ChunkBuffer buffer;
  chunkbuf_append(buffer, data.data(), data.size());
  StreamPtr a = open_chunkbuf_stream(&buffer, false);
  StreamPtr b = open_chunkbuf_stream(&buffer, false);
  // Moves a before b has read anything: with a shared position, b's first read would start at 9000
  // instead of 0.
  stream_seek(a.get(), 9000, SEEK_SET);
  char head[100];
  ASSERT_EQ(stream_read(b.get(), head, sizeof head), 100);
  EXPECT_EQ(std::string(head, sizeof head), text_of(Bytes(data.begin(), data.begin() + 100)));
  EXPECT_EQ(stream_tell(a.get()), 9000);
  EXPECT_EQ(stream_tell(b.get()), 100);
  EXPECT_EQ(stream_getc(a.get()), data[9000]);
  stream_rewind(b.get());
  EXPECT_EQ(stream_getc(b.get()), data[0]);
  // b's rewind must not pull a back, so a goes on at 9001 after its earlier getc.
  EXPECT_EQ(stream_getc(a.get()), data[9001]);
}

TEST(MemberPositionsTest, TwoStreamsOnOneMemberReadInterleavedGetItAll) {
  const Bytes song = test::sample_data(20000, 7);  // more than two chunks
  const Bytes other = test::sample_data(3000, 8);
  const Bytes tar = test::tar_archive({{"other.mid", other}, {"tune.mid", song}});
  struct Case {
    const char* what;
    Bytes bytes;
    int kind;
    bool seekable;
  };
  const Case cases[] = {
      {"tgz", test::deflate_bytes(tar.data(), tar.size(), 6, 31), ARCHIVE_TGZ, true},
      {"tar read once", tar, ARCHIVE_TAR, false},
      {"zip", test::zip_archive({{"other.mid", other}, {"tune.mid", song, test::ZIP_DEFLATE}}),
       ARCHIVE_ZIP, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchivePtr archive = test::archive_of(c.bytes, c.kind, c.seekable);
    ASSERT_TRUE(archive);
    StreamPtr a = open_archive_member_name(archive.get(), "tune.mid");
    StreamPtr b = open_archive_member_name(archive.get(), "tune.mid");
    ASSERT_TRUE(a && b);
    std::string got_a, got_b;
    char block[1500];
    // Blocks of 1500 and 700 bytes make the two positions drift apart. The loop runs until both
    // streams give nothing in the same round, since a finishes well before b.
    for (bool more = true; more;) {
      const int n_a = stream_read(a.get(), block, sizeof block);
      if (n_a > 0) got_a.append(block, static_cast<size_t>(n_a));
      // Both streams use the same block, so a's bytes must be appended before this read overwrites
      // them.
      const int n_b = stream_read(b.get(), block, 700);
      if (n_b > 0) got_b.append(block, static_cast<size_t>(n_b));
      more = n_a > 0 || n_b > 0;
    }
    EXPECT_TRUE(got_a == text_of(song)) << got_a.size() << " bytes";
    EXPECT_TRUE(got_b == text_of(song)) << got_b.size() << " bytes";
    EXPECT_EQ(stream_tell(a.get()), static_cast<long>(song.size()));
    EXPECT_EQ(stream_tell(b.get()), static_cast<long>(song.size()));
  }
}

}  // namespace
}  // namespace ondalyre
