// The stream operations: limits, line and byte reads, seeks and skips, the
// module list and the file, directory and memory streams.
#include "streams/url_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "core/chunk_buffer.h"
#include "streams/stream_test_util.h"

namespace ondalyre {
namespace {

using test::getc_all;
using test::plain_source;
using test::read_all;
using test::TempDir;

// Runs the same reads, seeks and skips over memory, file, directory, cache and read-only streams
// and compares bytes, positions and error codes. The text here is shared by the tests that go
// through the stream kinds: its first line is 9 bytes long with the newline, so a limit of 10
// falls one byte into the second. Reads use up both position and limit, so those tests open a
// fresh stream for each way of reading. Seek results differ by kind: memory streams return the
// previous position, file streams 0.
const std::string kText = "line one\nline two\nthe third line without end";

// Each kind of stream the limit must hold for: window (memory, file),
// plain read slot, and a stacked stream.
StreamPtr open_kind(int kind, const TempDir& dir) {
  // Kinds 0 and 1 can seek; the last one hands out at most 7 bytes a call, so a read up to the
  // limit needs several calls.
  switch (kind) {
    case 0:
      return open_memory_stream(kText.data(), static_cast<long>(kText.size()), false);
    case 1:
      return open_file_stream(dir.file("limit.txt", kText).c_str());
    default:
      return plain_source(kText);
  }
}

TEST(UrlStreamTest, LimitStopsEveryKindOfRead) {
  TempDir dir;
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    char buffer[100];
    StreamPtr s = open_kind(kind, dir);
    stream_set_limit(s.get(), 10);
    EXPECT_EQ(read_all(s.get()), kText.substr(0, 10));
    // At the limit a read gives 0, like an end of data, and not -1.
    EXPECT_EQ(stream_read(s.get(), buffer, 100), 0);

    s = open_kind(kind, dir);
    stream_set_limit(s.get(), 10);
    EXPECT_EQ(stream_read_full(s.get(), buffer, 100), 10);

    s = open_kind(kind, dir);
    stream_set_limit(s.get(), 10);
    ASSERT_NE(stream_gets(s.get(), buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "line one\n");
    // The second line read stops at the limit after one byte, without a newline, and still counts
    // as a line. The next one has nothing left and returns null.
    ASSERT_NE(stream_gets(s.get(), buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "l");
    EXPECT_EQ(stream_gets(s.get(), buffer, sizeof buffer), nullptr);

    s = open_kind(kind, dir);
    stream_set_limit(s.get(), 10);
    EXPECT_EQ(getc_all(s.get()), kText.substr(0, 10));

    // A new limit starts a new count.
    stream_set_limit(s.get(), -1);
    EXPECT_EQ(s->delivery_limit, STREAM_NO_LIMIT);
    // Reading goes on at byte 10, so the limited reads took nothing from the source that they did
    // not deliver.
    EXPECT_EQ(read_all(s.get()), kText.substr(10));
  }
}

// A line read counts the bytes it took, not the length of the text: a NUL
// inside the bytes must not let reads run past the limit.
TEST(UrlStreamTest, LimitHoldsForLinesWithNulBytes) {
  TempDir dir;
  // The explicit length of 14 keeps the NUL in the middle and takes in the literal's own
  // terminator as the last byte.
  const std::string bytes("ab\0cdefgh\nij\n", 14);
  StreamPtr kinds[] = {open_memory_stream(bytes.data(), static_cast<long>(bytes.size()), false),
                       open_file_stream(dir.file("nul.txt", bytes).c_str())};
  for (StreamPtr& s : kinds) {
    SCOPED_TRACE(s->type);
    // The five bytes are "ab", the NUL and "cd". The text looks two characters long, yet the count
    // must be 5; counting 2 would let three more bytes through.
    stream_set_limit(s.get(), 5);
    char buffer[100];
    ASSERT_NE(stream_gets(s.get(), buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(s->delivered_count, 5u);
    EXPECT_EQ(stream_gets(s.get(), buffer, sizeof buffer), nullptr);
    stream_set_limit(s.get(), -1);
    EXPECT_EQ(getc_all(s.get()), bytes.substr(5));
  }
}

// Seeks by offsets at the ends of the range of long land at the ends of the
// data instead of wrapping.
TEST(UrlStreamTest, ExtremeSeekOffsetsClamp) {
  const std::string data = "0123456789";
  auto chunks = std::make_unique<ChunkBuffer>();
  chunkbuf_append(*chunks, data.data(), data.size());
  StreamPtr kinds[] = {open_memory_stream(data.data(), 10, false),
                       open_chunkbuf_stream(chunks.release(), true),
                       open_cache_stream(plain_source(data).release(), true)};
  for (StreamPtr& s : kinds) {
    SCOPED_TRACE(s->type);
    EXPECT_EQ(stream_getc(s.get()), '0');
    // The position is 1 here, so adding LONG_MAX to it would overflow. The cache stream has to
    // read its source to the end to find where 10 is.
    stream_seek(s.get(), LONG_MAX, 1);
    EXPECT_EQ(stream_tell(s.get()), 10);
    stream_seek(s.get(), LONG_MIN, 1);
    EXPECT_EQ(stream_tell(s.get()), 0);
    stream_seek(s.get(), LONG_MAX, 2);
    EXPECT_EQ(stream_tell(s.get()), 10);
  }
}

TEST(UrlStreamTest, GetsSizeZeroAndOne) {
  TempDir dir;
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    StreamPtr s = open_kind(kind, dir);
    char buffer[4] = {'x', 'y', 'z', '\0'};
    // With size 0 there is no room even for the terminator, so the buffer must stay as it was.
    EXPECT_EQ(stream_gets(s.get(), buffer, 0), buffer);
    EXPECT_STREQ(buffer, "xyz");
    // Size 1 holds just the terminator. No byte may be taken from the stream, which the next read
    // shows by starting at "lin".
    EXPECT_EQ(stream_gets(s.get(), buffer, 1), buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(stream_gets(s.get(), buffer, 4), buffer);
    EXPECT_STREQ(buffer, "lin");
  }
}

TEST(UrlStreamTest, LongLineSplits) {
  const std::string text = std::string(300, 'a') + "\nb";
  // 300 letters, a newline and "b" make 302 bytes. A 256-byte buffer takes 255 of them and the
  // terminator, which leaves 45 letters and the newline for the second read.
  StreamPtr s = open_memory_stream(text.data(), 302, false);
  char buffer[256];
  ASSERT_NE(stream_gets(s.get(), buffer, sizeof buffer), nullptr);
  EXPECT_EQ(std::strlen(buffer), 255u);
  ASSERT_NE(stream_gets(s.get(), buffer, sizeof buffer), nullptr);
  EXPECT_EQ(std::string(buffer), std::string(45, 'a') + "\n");
}

TEST(UrlStreamTest, MemorySeekClampsAndReturnsPreviousPosition) {
  const std::string data = "0123456789";
  StreamPtr s = open_memory_stream(data.data(), 10, false);
  // The cases run in order on one stream, so each previous position is the one the case before
  // left. Offset 15 from the end clamps to 10, -3 from there gives 7, the unknown whence 5 moves
  // nothing, and -2 from the end gives 8.
  struct Case {
    long offset;
    int whence;
    long previous;
    long after;
  } cases[] = {{4, 0, 0, 4},   {-5, 0, 4, 0}, {15, 2, 0, 10},
               {-3, 1, 10, 7}, {2, 5, 7, 7},  {-2, 2, 7, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(stream_seek(s.get(), c.offset, c.whence), c.previous);
    EXPECT_EQ(stream_tell(s.get()), c.after);
  }
  EXPECT_EQ(getc_all(s.get()), "89");
}

TEST(UrlStreamTest, SeekWithoutSlotOnlyMovesForward) {
  StreamPtr s = plain_source("abcdefghij");
  EXPECT_EQ(stream_getc(s.get()), 'a');
  EXPECT_EQ(stream_seek(s.get(), 3, 0), 1);  // forward to 3 by skipping
  EXPECT_EQ(stream_getc(s.get()), 'd');
  errno = 0;
  EXPECT_EQ(stream_seek(s.get(), 0, 0), -1);  // tell restarted at 0 after the move: 1 byte read
  // A seek by 0 from the current position works as a tell and is allowed even without a seek slot.
  EXPECT_EQ(stream_seek(s.get(), 0, 1), 1);
  EXPECT_EQ(stream_seek(s.get(), -1, 1), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(stream_error(), EPERM);
  EXPECT_EQ(stream_seek(s.get(), 0, 2), -1);
  // The forward move ignores a limit and restores it.
  stream_set_limit(s.get(), 2);
  // Setting the limit restarted the count, so the previous position is 0. The move passes "efgh"
  // although the limit is 2, and the two bytes still allowed are "ij".
  EXPECT_EQ(stream_seek(s.get(), 4, 1), 0);
  EXPECT_EQ(s->delivery_limit, 2u);
  EXPECT_EQ(getc_all(s.get()), "ij");
}

TEST(UrlStreamTest, SkipRespectsLimit) {
  const std::string data = "0123456789";
  StreamPtr s = open_memory_stream(data.data(), 10, false);
  stream_set_limit(s.get(), 5);
  stream_skip(s.get(), 3);
  EXPECT_EQ(s->delivered_count, 3u);
  // Three of five bytes are used, so two go and the next read meets the limit. Once it is lifted,
  // reading continues at "5".
  stream_skip(s.get(), 100);  // cut to the two bytes still allowed
  EXPECT_EQ(stream_getc(s.get()), -1);
  stream_set_limit(s.get(), -1);
  EXPECT_EQ(stream_getc(s.get()), '5');

  StreamPtr plain = plain_source("0123456789");
  // Eight bytes are more than one call of this source gives, so the skip has to read repeatedly.
  stream_skip(plain.get(), 8);
  EXPECT_EQ(getc_all(plain.get()), "89");
}

TEST(UrlStreamTest, FileStreamMixesReadsAndSeeks) {
  TempDir dir;
  std::string data;
  // The pattern repeats after 251 bytes and has no equal bytes within that span, so a position
  // that is off by a few shows up as a wrong byte. Values above 127 are why later checks compare
  // as unsigned char.
  for (int i = 0; i < 200000; ++i) data += static_cast<char>(i * 7 % 251);
  StreamPtr s = open_file_stream(("file:" + dir.file("big.bin", data)).c_str());
  ASSERT_TRUE(s);
  EXPECT_EQ(stream_getc(s.get()), static_cast<unsigned char>(data[0]));
  std::string block(100000, '\0');
  ASSERT_EQ(stream_read_full(s.get(), block.data(), 100000), 100000);
  EXPECT_EQ(block, data.substr(1, 100000));
  EXPECT_EQ(stream_tell(s.get()), 100001);
  stream_skip(s.get(), 50000);
  EXPECT_EQ(stream_tell(s.get()), 150001);
  EXPECT_EQ(stream_getc(s.get()), static_cast<unsigned char>(data[150001]));
  // The read before left the position at 150002, so ten back is 149992.
  EXPECT_EQ(stream_seek(s.get(), -10, 1), 0);
  EXPECT_EQ(stream_getc(s.get()), static_cast<unsigned char>(data[149992]));
  const long at = stream_tell(s.get());
  EXPECT_EQ(stream_seek(s.get(), -1000000, 1), -1);  // before the start: nothing moves
  EXPECT_EQ(stream_tell(s.get()), at);
  EXPECT_EQ(stream_getc(s.get()), static_cast<unsigned char>(data[149993]));
  EXPECT_EQ(stream_seek(s.get(), -1, 2), 0);
  EXPECT_EQ(read_all(s.get()), data.substr(data.size() - 1));
}

TEST(UrlStreamTest, FileOpenErrors) {
  TempDir dir;
  struct Case {
    std::string name;
    int error;
  } cases[] = {{"file:", ENOENT},
               {(dir.path() / "missing").string(), ENOENT},
               {dir.path().string(), EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(open_file_stream(c.name.c_str()));
    EXPECT_EQ(stream_error(), c.error);
  }
}

TEST(UrlStreamTest, ModulesChooseByName) {
  // The prefix is matched without regard to case, and a slash at the end selects a directory. A
  // colon behind a slash, as in "sub/dir/x:y", belongs to the file name. A name no module takes
  // gives -1.
  struct Case {
    const char* name;
    int type;
  } cases[] = {{"song.mid", URL_FILE}, {"-", URL_FILE},           {"/abs/song.mid", URL_FILE},
               {"FILE:x", URL_FILE},   {"sub/dir/x:y", URL_FILE}, {"dir:", URL_DIR},
               {"DIR:/tmp", URL_DIR},  {"music/", URL_DIR},       {"http://host/x.mid", -1}};
  for (const Case& c : cases) EXPECT_EQ(stream_module_type_of(c.name), c.type) << c.name;
  errno = 0;
  EXPECT_FALSE(stream_open("http://host/x.mid"));
  // The stream error says more than errno here: it has its own code for an unknown URL, while
  // errno gets the nearest system value.
  EXPECT_EQ(stream_error(), URL_ERR_UNKNOWN);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_STREQ(stream_strerror(URL_ERR_UNKNOWN), "Unknown URL");
}

TEST(UrlStreamTest, DirectoryListsOrdinaryFiles) {
  TempDir dir;
  dir.file("b_long_name.mid", "x");
  dir.file("a.cfg", "x");
  dir.file(".hidden", "x");
  dir.file("sub/inner.mid", "x");
  const std::string path = dir.path().string();
  for (const std::string& name : {path + "/", "dir:" + path, "dir:" + path + "/"}) {
    SCOPED_TRACE(name);
    StreamPtr s = stream_open(name.c_str());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, URL_DIR);
    // The "dir:" prefix is dropped from the reported name, but a slash at the end stays.
    EXPECT_STREQ(dir_stream_name(s.get()), name.substr(name[0] == 'd' ? 4 : 0).c_str());
    std::string names;
    // Room for five characters, so "b_long_name.mid" comes in three pieces, while "a.cfg" just
    // fits in one.
    char part[6];
    while (stream_gets(s.get(), part, sizeof part)) names += std::string(part) + "|";
    EXPECT_EQ(names, "a.cfg|b_lon|g_nam|e.mid|");
    // 5 and 15 bytes of names; nothing is counted for the gaps between them.
    EXPECT_EQ(stream_tell(s.get()), 20);
  }
  StreamPtr file = stream_open(path.c_str());  // without the slash: a file
  EXPECT_FALSE(file);
  EXPECT_EQ(stream_error(), EISDIR);
  EXPECT_FALSE(open_dir_stream((path + "/missing/").c_str()));

  // An empty directory name and a null one both mean the current directory.
  for (const char* dot : {"dir:", static_cast<const char*>(nullptr)}) {
    StreamPtr s = open_dir_stream(dot);
    ASSERT_TRUE(s);
    EXPECT_STREQ(dir_stream_name(s.get()), ".");
  }
}

TEST(UrlStreamTest, CloseKeepsErrno) {
  StreamPtr s = open_memory_stream("ab", 2, false);
  errno = ENOSPC;
  stream_close(std::move(s));
  EXPECT_EQ(errno, ENOSPC);
}

// Standard input replaced by a pipe for the length of a test.
class PipedStdin {
 public:
  explicit PipedStdin(const std::string& bytes) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // Written before there is a reader, so the bytes must fit in the pipe's buffer or this call
    // would block.
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // With the last write end closed, the reader gets an end of file after the bytes instead of
    // waiting.
    close(fds[1]);
    // Keeps the real standard input alive under another descriptor, so the destructor can put it
    // back for the tests that follow.
    saved_ = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
  }
  ~PipedStdin() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(UrlStreamTest, StandardInputThroughCacheReadsTwice) {
  const std::string data = "MThd and more bytes of a song on a pipe";
  PipedStdin in(data);
  StreamPtr raw = stream_open("-");
  ASSERT_TRUE(raw);
  EXPECT_FALSE(raw->has_seek);
  EXPECT_EQ(stream_getc(raw.get()), 'M');
  // From position 1, four bytes forward lead to 5, the "a" of "and".
  EXPECT_EQ(stream_seek(raw.get(), 4, 1), 1);  // forward by skipping
  EXPECT_EQ(stream_getc(raw.get()), 'a');
  EXPECT_EQ(stream_seek(raw.get(), 0, 0), -1);  // backwards fails
  EXPECT_EQ(stream_error(), EPERM);
  // The cache takes over the raw stream where it stands, so its position 0 is byte 6 of the data
  // and nothing before that can be reached again.
  StreamPtr cached = open_cache_stream(raw.release(), true);
  const std::string first = read_all(cached.get(), 4);
  EXPECT_EQ(first, data.substr(6));
  EXPECT_EQ(stream_seek(cached.get(), 0, 0), static_cast<long>(first.size()));
  EXPECT_EQ(getc_all(cached.get()), first);
}

}  // namespace
}  // namespace ondalyre
