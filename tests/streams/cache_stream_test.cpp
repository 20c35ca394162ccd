// The seek-back cache over a source that cannot seek.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "streams/stream_test_util.h"
#include "streams/url_stream.h"

namespace ondalyre {
namespace {

using test::getc_all;
using test::plain_source;
using test::read_all;

// Puts the cache stream over a source that cannot seek and checks reading, seeking, disabling,
// reuse and detaching against 20000 bytes of known data. The data repeats every 23 letters, so a
// landing that is off by anything but a multiple of 23 shows up. Most tests hand the source over
// with release() and true; the detach test passes false and keeps it.
std::string long_data() {
  std::string data;
  for (int i = 0; i < 20000; ++i) data += static_cast<char>('A' + i % 23);
  return data;
}

TEST(CacheStreamTest, ReadsTwiceAndSeeksAnywhere) {
  const std::string data = long_data();
  StreamPtr cache = open_cache_stream(plain_source(data, 1000).release(), true);
  EXPECT_TRUE(read_all(cache.get(), 300) == data);
  struct Case {
    long offset;
    // The seeks build on each other: from 8180, moving by -5 lands on 8175. Going 50000 back from
    // 19900 stops at 0.
    int whence;
    long landed;
  } seeks[] = {{0, 0, 0},        {8180, 0, 8180}, {-5, 1, 8175},
               {-100, 2, 19900}, {-50000, 1, 0},  {0, 2, 20000}};
  for (const Case& c : seeks) {
    SCOPED_TRACE(c.landed);
    stream_seek(cache.get(), c.offset, c.whence);
    EXPECT_EQ(stream_tell(cache.get()), c.landed);
    std::string next(30, '\0');
    // A negative result from the read would turn into a huge size in the cast, so it is raised to
    // 0. At offset 20000 nothing is read, and substr at the very end also gives an empty string.
    next.resize(static_cast<size_t>(std::max(0, stream_read_full(cache.get(), next.data(), 30))));
    EXPECT_EQ(next, data.substr(static_cast<size_t>(c.landed), 30));
    // Undoes the 30-byte read, so that the next relative seek starts from the landing point.
    stream_seek(cache.get(), c.landed, 0);
  }
  EXPECT_EQ(stream_seek(cache.get(), 0, 7), -1);
  EXPECT_EQ(stream_error(), EPERM);
}

TEST(CacheStreamTest, SeekFromEndReadsSourceFirst) {
  const std::string data = long_data();
  StreamPtr cache = open_cache_stream(plain_source(data).release(), true);
  // A seek returns the position before it, hence 0. The end is known only once the whole source
  // has been read into the cache.
  EXPECT_EQ(stream_seek(cache.get(), 0, 2), 0);
  EXPECT_EQ(stream_tell(cache.get()), 20000);
  stream_rewind(cache.get());
  EXPECT_TRUE(read_all(cache.get(), 4096) == data);
}

TEST(CacheStreamTest, DisabledCachePassesThroughAfterCachedBytes) {
  const std::string data = long_data();
  StreamPtr cache = open_cache_stream(plain_source(data).release(), true);
  std::string head(100, '\0');
  ASSERT_EQ(stream_read_full(cache.get(), head.data(), 100), 100);
  stream_seek(cache.get(), 10, 0);
  cache_stream_disable(cache.get());
  EXPECT_FALSE(cache->has_seek);
  // Bytes 10 to 99 were read before, so they must come from the cache, and the rest follows from
  // the source without a gap.
  EXPECT_TRUE(read_all(cache.get(), 64) == data.substr(10));
}

TEST(CacheStreamTest, ReusedCacheKeepsUnreadBytes) {
  const std::string data = long_data();
  StreamPtr cache = open_cache_stream(plain_source(data).release(), true);
  std::string head(500, '\0');
  ASSERT_EQ(stream_read_full(cache.get(), head.data(), 500), 500);
  stream_seek(cache.get(), 200, 0);
  UrlStream* same = cache.get();
  // Opening a cache over a cache returns the same object, so ownership passes from cache to again.
  // Position 200 becomes the new 0, and a later rewind cannot reach the bytes before it.
  StreamPtr again = open_cache_stream(cache.release(), true);
  EXPECT_EQ(again.get(), same);
  EXPECT_EQ(stream_tell(again.get()), 0);
  EXPECT_TRUE(read_all(again.get(), 77) == data.substr(200));
  stream_rewind(again.get());
  EXPECT_TRUE(getc_all(again.get()) == data.substr(200));
}

TEST(CacheStreamTest, DetachedSourceReadsAsEnd) {
  StreamPtr source = plain_source("abcdef");
  StreamPtr cache = open_cache_stream(source.get(), false);
  EXPECT_EQ(stream_getc(cache.get()), 'a');
  cache_stream_detach(cache.get());
  EXPECT_EQ(stream_getc(cache.get()), -1);
  EXPECT_EQ(read_all(source.get()), "bcdef");  // still the caller's
}

}  // namespace
}  // namespace ondalyre
