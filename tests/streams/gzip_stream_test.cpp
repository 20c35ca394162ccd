// ".gz" files through open_file: made by the gzip program and by zlib with
// every optional header field; plain data under a ".gz" name; cut and corrupt
// data; the inflate stream over a source that cannot seek.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "streams/file_open.h"
#include "streams/gzip_header.h"
#include "streams/stream_test_util.h"
#include "streams/url_stream.h"
#include "support/fresh_synth.h"
#include "support/script_ctl.h"

namespace ondalyre {
namespace {

using test::plain_source;
using test::read_all;
using test::TempDir;

std::string song_bytes() {
  std::string data = "MThd\0\0\0\6\0\0\0\1\0\x60";
  for (int i = 0; i < 50000; ++i) data += static_cast<char>((static_cast<int64_t>(i) * i) % 97);
  return data;
}

// gzip data made by zlib with a header carrying the fields asked for.
std::string zlib_gzip(const std::string& data, bool fields) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header header{};
  unsigned char extra[] = "xy-extra";
  unsigned char name[] = "song.mid";
  unsigned char comment[] = "a comment";
  if (fields) {
    header.extra = extra;
    header.extra_len = sizeof extra;
    header.name = name;
    header.comment = comment;
    header.hcrc = 1;
    EXPECT_EQ(deflateSetHeader(&z, &header), Z_OK);
  }
  std::string out(data.size() + 1024, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string read_file(const std::string& name) {
  OpenedFilePtr file = open_file(name.c_str(), true, 0);
  EXPECT_TRUE(file) << name;
  return file ? read_all(file->stream.get(), 4096) : std::string();
}

TEST(GzipStreamTest, OpenFileDecompressesGzipFiles) {
  TempDir dir;
  const std::string data = song_bytes();
  const std::string plain = dir.file("song.mid", data);
  ASSERT_EQ(std::system(("gzip -k -9 " + plain).c_str()), 0);
  EXPECT_TRUE(read_file(plain + ".gz") == data);
  EXPECT_TRUE(read_file(dir.file("fields.mid.gz", zlib_gzip(data, true))) == data);
  EXPECT_TRUE(read_file(dir.file("bare.MID.GZ", zlib_gzip(data, false))) == data);
  EXPECT_TRUE(read_file(dir.file("prefixed.mid.gz",
                                 std::string(128, '\0') + zlib_gzip(data, false))) == data);
  // Not gzip data: the file as it is, from its first byte.
  EXPECT_TRUE(read_file(dir.file("plain.mid.gz", data)) == data);
  // A trailer that does not match the data turns the end into an error.
  std::string bad_crc = zlib_gzip(data, false);
  bad_crc[bad_crc.size() - 6] = static_cast<char>(bad_crc[bad_crc.size() - 6] ^ 1);
  for (const std::string& bytes : {bad_crc, bad_crc.substr(0, bad_crc.size() - 3)}) {
    OpenedFilePtr file = open_file(dir.file("bad.mid.gz", bytes).c_str(), true, 0);
    ASSERT_TRUE(file);
    EXPECT_TRUE(read_all(file->stream.get(), 4096) == data);
    char byte;
    EXPECT_EQ(stream_read(file->stream.get(), &byte, 1), -1);
  }
  // Without the decompress flag the bytes stay compressed.
  OpenedFilePtr raw = open_file((plain + ".gz").c_str(), false, 0);
  ASSERT_TRUE(raw);
  EXPECT_EQ(stream_getc(raw->stream.get()), 0x1F);
}

// A pipe opened by name cannot seek: probing its first bytes for a gzip
// header must not lose them when it holds plain data.
TEST(GzipStreamTest, PipeNamedGzKeepsPlainData) {
  TempDir dir;
  const std::string data = song_bytes();
  for (const std::string& bytes : {data, zlib_gzip(data, true)}) {
    const std::string fifo = (dir.path() / "pipe.mid.gz").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes; });
    OpenedFilePtr file = open_file(fifo.c_str(), true, 0);
    ASSERT_TRUE(file);
    EXPECT_TRUE(read_all(file->stream.get(), 4096) == data);
    file.reset();
    writer.join();
    unlink(fifo.c_str());
  }
}

TEST(GzipStreamTest, HeaderCheckRefuses) {
  const std::string good = zlib_gzip("abc", true);
  struct Case {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"encrypted flag", good.substr(0, 3) + static_cast<char>(good[3] | 0x20) + good.substr(4)},
      {"other method", good.substr(0, 2) + '\x07' + good.substr(3)},
      {"bad magic", "\x1F\x8C" + good.substr(2)},
      {"cut in the name", good.substr(0, 20)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StreamPtr s = open_memory_stream(c.bytes.data(), static_cast<long>(c.bytes.size()), false);
    EXPECT_EQ(skip_gzip_header(s.get()), -1);
  }
}

TEST(GzipStreamTest, CutOrCorruptDataEndsTheStream) {
  const std::string data = song_bytes();
  std::string cut = zlib_gzip(data, false);
  cut.resize(cut.size() / 2);
  std::string corrupt = zlib_gzip(data, false);
  corrupt[10] = static_cast<char>(0xFF);  // block type 3 does not exist
  for (const std::string& bytes : {cut, corrupt}) {
    StreamPtr s = open_memory_stream(bytes.data(), static_cast<long>(bytes.size()), false);
    ASSERT_EQ(skip_gzip_header(s.get()), GZIP_DEFLATE_CODE);
    StreamPtr inflated = open_inflate_stream(s.release(), -1, true);
    const std::string got = read_all(inflated.get(), 1000);
    EXPECT_LT(got.size(), data.size());
    EXPECT_TRUE(got == data.substr(0, got.size()));
    char byte;
    EXPECT_EQ(stream_read(inflated.get(), &byte, 1), -1);
  }
}

// A reader that stops at -1 must be able to tell damage from the end: the
// failure sets errno and stream_error, by read and by getc alike.
TEST(GzipStreamTest, DamagedDataIsAnErrorNotAnEnd) {
  const std::string data = song_bytes();
  std::string cut = zlib_gzip(data, false);
  cut.resize(cut.size() / 2);
  std::string corrupt = zlib_gzip(data, false);
  corrupt[10] = static_cast<char>(0xFF);
  std::string bad_crc = zlib_gzip(data, false);
  bad_crc[bad_crc.size() - 8] ^= 1;
  for (bool by_getc : {false, true}) {
    for (const std::string* bytes : {&cut, &corrupt, &bad_crc}) {
      SCOPED_TRACE(std::string(by_getc ? "getc " : "read ") + (bytes == &cut       ? "cut"
                                                               : bytes == &corrupt ? "corrupt"
                                                                                   : "crc"));
      StreamPtr s = open_memory_stream(bytes->data(), static_cast<long>(bytes->size()), false);
      ASSERT_EQ(skip_gzip_header(s.get()), GZIP_DEFLATE_CODE);
      StreamPtr inflated = open_inflate_stream(s.release(), -1, true);
      inflate_stream_verify_gzip_trailer(inflated.get());
      errno = 0;
      stream_error() = 0;
      if (by_getc) {
        while (stream_getc(inflated.get()) != -1) {
        }
      } else {
        char buffer[1000];
        while (stream_read(inflated.get(), buffer, sizeof buffer) > 0) {
        }
      }
      EXPECT_NE(errno, 0);
      EXPECT_NE(stream_error(), 0);
    }
  }
}

// Song readers stop at the song's end, often before the end of the deflate
// data: finishing the file reads the rest and checks the trailer, also
// through a cache stream a reader put over it.
TEST(GzipStreamTest, FinishingAFileChecksTheTrailerAReaderNeverReached) {
  test::FreshSynth synth;
  test::ScriptCtl ctl;
  ctl.install();
  TempDir dir;
  const std::string data = song_bytes();
  const std::string good = zlib_gzip(data, true);
  const auto changed = [&](size_t from_end, char bits) {
    std::string bytes = good;
    bytes[bytes.size() - from_end] = static_cast<char>(bytes[bytes.size() - from_end] ^ bits);
    return bytes;
  };
  struct Case {
    const char* label;
    std::string bytes;
    const char* damage;  // null: whole
  } cases[] = {
      {"whole", good, nullptr},
      {"CRC", changed(8, 0x40), "gzip data is damaged (CRC mismatch)"},
      {"length", changed(2, 0x01), "gzip data is damaged (length mismatch)"},
      {"trailer cut", good.substr(0, good.size() - 5), "gzip data is damaged (trailer missing)"},
      {"deflate data cut", good.substr(0, good.size() / 2),
       "gzip data is damaged (corrupt deflate data)"},
  };
  for (const Case& c : cases) {
    for (bool cached : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (cached ? ", under a cache" : ""));
      ctl.clear_calls();
      const std::string name = dir.file("song.mid.gz", c.bytes);
      OpenedFilePtr file = open_file(name.c_str(), true, 0);
      ASSERT_TRUE(file);
      if (cached) file->stream = open_cache_stream(file->stream.release(), true);
      char head[100];
      ASSERT_EQ(stream_read_full(file->stream.get(), head, sizeof head), 100);
      EXPECT_EQ(finish_file(*file, name.c_str()), c.damage ? -1 : 0);
      EXPECT_EQ(ctl.messages_containing(name + ": ").size(), c.damage ? 1u : 0u);
      if (c.damage) {
        EXPECT_EQ(ctl.messages_containing(name + ": " + c.damage).size(), 1u);
      }
    }
  }
}

TEST(GzipStreamTest, InflateOverCacheOfUnseekableSourceWithSizeLimit) {
  const std::string data = song_bytes();
  const std::string gz = zlib_gzip(data, true);
  StreamPtr cached = open_cache_stream(plain_source(gz + "trailing junk").release(), true);
  ASSERT_EQ(skip_gzip_header(cached.get()), GZIP_DEFLATE_CODE);
  const long header = stream_tell(cached.get());
  // The compressed size stops input before the trailer and the junk.
  StreamPtr inflated =
      open_inflate_stream(cached.get(), static_cast<long>(gz.size()) - header - 8, false);
  EXPECT_TRUE(read_all(inflated.get(), 333) == data);
  EXPECT_EQ(stream_tell(inflated.get()), static_cast<long>(data.size()));
  inflated.reset();
  char trailer[8];
  EXPECT_EQ(stream_read_full(cached.get(), trailer, 8), 8);
  EXPECT_EQ(read_all(cached.get()), "trailing junk");
}

}  // namespace
}  // namespace ondalyre
