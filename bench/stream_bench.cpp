// Byte and block reads over a file stream and a memory stream, in bytes per
// second: the paths the song readers take for every byte they read; and byte
// reads of decompressed data, with and without the seek-back cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "streams/url_stream.h"
#include "support/deflate_bytes.h"

namespace ondalyre {
namespace {

constexpr size_t kSize = 4 << 20;

const std::vector<unsigned char>& data() {
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> v(kSize);
    for (size_t i = 0; i < kSize; ++i) v[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
    return v;
  }();
  return bytes;
}

const std::string& file_name() {
  static const std::string name = [] {
    std::string path = "/tmp/ondalyre-stream-bench-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0) {
      const ssize_t written = write(fd, data().data(), data().size());
      (void)written;
      close(fd);
    }
    return path;
  }();
  return name;
}

StreamPtr open_kind(bool file) {
  return file ? open_file_stream(file_name().c_str())
              : open_memory_stream(data().data(), kSize, false);
}

void BM_StreamGetc(benchmark::State& state) {
  const bool file = state.range(0) != 0;
  for (auto _ : state) {
    StreamPtr s = open_kind(file);
    unsigned sum = 0;
    int c;
    while ((c = stream_getc(s.get())) >= 0) sum += static_cast<unsigned>(c);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
  state.SetLabel(file ? "file" : "memory");
}

void BM_StreamRead(benchmark::State& state) {
  const bool file = state.range(0) != 0;
  const int block = static_cast<int>(state.range(1));
  std::vector<unsigned char> buffer(static_cast<size_t>(block));
  for (auto _ : state) {
    StreamPtr s = open_kind(file);
    while (stream_read(s.get(), buffer.data(), block) > 0) benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
  state.SetLabel(file ? "file" : "memory");
}

// A stream with a getc slot but no window: the cost of the slot call.
void BM_StreamGetcLimited(benchmark::State& state) {
  for (auto _ : state) {
    StreamPtr s = open_kind(true);
    stream_set_limit(s.get(), kSize / 2);
    unsigned sum = 0;
    int c;
    while ((c = stream_getc(s.get())) >= 0) sum += static_cast<unsigned>(c);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kSize / 2));
}

// Raw deflate data of the benchmark bytes.
const std::vector<unsigned char>& deflated() {
  static const std::vector<unsigned char> bytes = test::deflate_bytes(data().data(), kSize, 6, -15);
  return bytes;
}

// Byte reads of decompressed data (a ".gz" song), directly and through the
// seek-back cache that readers put over streams that cannot seek.
void BM_StreamGetcInflate(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  for (auto _ : state) {
    StreamPtr s = open_inflate_stream(
        open_memory_stream(deflated().data(), static_cast<long>(deflated().size()), false)
            .release(),
        -1, true);
    if (cached) s = open_cache_stream(s.release(), true);
    unsigned sum = 0;
    int c;
    while ((c = stream_getc(s.get())) >= 0) sum += static_cast<unsigned>(c);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
  state.SetLabel(cached ? "inflate+cache" : "inflate");
}

BENCHMARK(BM_StreamGetc)->Arg(0)->Arg(1);
BENCHMARK(BM_StreamGetcInflate)->Arg(0)->Arg(1);
BENCHMARK(BM_StreamRead)->Args({0, 4})->Args({0, 4096})->Args({1, 4})->Args({1, 4096});
BENCHMARK(BM_StreamGetcLimited);

}  // namespace
}  // namespace ondalyre
